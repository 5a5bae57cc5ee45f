/*
 * Builds a library store over temporary folders, a library manager on top of it and a window with
 * a modal stack, and closes the library again after each test. A test usually creates a library,
 * opens it through the manager, then finds a confirmation card by its identifier and clicks one of
 * its buttons. Opening and closing are waited for, so the next statement sees their outcome.
 */
#pragma once

#include "app/modalcard.h"
#include "app/modalstack.h"
#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "library/librarymanager.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What the tests of the shell's library commands share: a real library manager and registry over libraries
// in a temporary folder, and a shown window whose modal stack the commands present on.
namespace tarvel::test {

class OpenLibraryShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        store = std::make_unique<LibraryStore>(
            LibraryStore::Folders{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))},
            clock);
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{clock, notifications, database, *store, LibraryServices{}});
        window.resize(1000, 700);
        window.show();
        modals = new ModalStack(&window);
    }

    void TearDown() override {
        // Waits for the close to finish while the store, the database and the temporary folder
        // still exist.
        blockingWait(manager->closeLibrary());
        delete modals;
    }

    // A new library in the temporary folder, listed as the most recent one.
    Library createLibrary(const QString &name) {
        // The name is also the folder's name, so libraries within one test need different names to
        // get separate folders.
        const Result<Library> created = store->createLibrary(name, folderURL(root.filePath(name)), LibraryColor::teal);
        EXPECT_TRUE(created) << created.error().toStdString();
        store->addToRecentLibraries(*created);
        return *created;
    }

    void open(const Library &library) {
        const VoidResult opened = blockingWait(manager->openLibrary(library));
        // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for
        // fatal failures itself.
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }

    static QString folderOf(const Library &library) { return library.path.toLocalFile(); }

    std::optional<Uuid> openID() const {
        const std::optional<Library> current = manager->currentLibrary.get();
        return current ? std::optional<Uuid>(current->id) : std::nullopt;
    }

    // The confirmation card shown under `identifier`, or null.
    ConfirmationModal *shownModal(const QString &identifier) const {
        ModalCard *card = modals->card(identifier);
        // The cast also gives null when the card holds some other kind of content.
        return card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
    }

    static void click(ConfirmationModal *modal, const char *button) {
        ASSERT_NE(modal, nullptr);
        // The button is found by its object name, not by its label.
        auto *target = modal->findChild<TarvelButton *>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Processes events while it waits and returns false after 5000 ms, so callers must check the
    // result.
    static bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

    // Members are destroyed in reverse order: the manager goes before the store, database,
    // notifications and clock it was built with, and the folder goes last.
    QTemporaryDir root;
    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<LibraryManager> manager;
    QWidget window;
    ModalStack *modals = nullptr;
};

} // namespace tarvel::test
