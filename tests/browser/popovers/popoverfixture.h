#pragma once

#include "library/librarymanager.h"
#include "model/library.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/librarystore.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel {
class PopoverFrame;
}

namespace tarvel::test {

// What the popover tests share: a real library manager with an open library in a temporary folder, a
// manual clock, and a window with a toolbar-like button to anchor popovers to.
class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Tag addTag(const QString &name, TagColor color = TagColor::blue);
    Folder addFolder(const QString &name);
    // Lets queued events and the database writes run.
    void settle();
    // Tells `widget` that the pointer rests on it.
    static void hover(QWidget &widget);
    // Saves what the window shows around the popover, for looking at it.
    void savePicture(PopoverFrame &frame, const QString &name);

    QTemporaryDir root;
    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
    Library library;
    QWidget window;
    QPushButton *anchor = nullptr;
    QWidget *elsewhere = nullptr; // a plain area of the window, outside every popover
};

} // namespace tarvel::test
