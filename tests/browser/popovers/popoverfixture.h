#pragma once

#include "library/openlibraryfixture.h"

#include <QPushButton>
#include <QWidget>

namespace tarvel {
class PopoverFrame;
}

namespace tarvel::test {

// What the popover tests share: a real library manager with an open library in a temporary folder, a
// manual clock, and a window with a toolbar-like button to anchor popovers to.
class PopoverTest : public OpenLibraryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Tag addTag(const QString &name, TagColor color = TagColor::blue);
    Folder addFolder(const QString &name);
    // Tells `widget` that the pointer rests on it.
    static void hover(QWidget &widget);
    // Checks what the window shows of the open popover: every row's background carries its token (the
    // overlay surface, the hover fill under the pointer, the accent of an accent row) and no label is cut
    // off. The picture around the popover is saved as "<name>" for a person to look at.
    void checkLook(PopoverFrame &frame, const QString &name);
    // The same in the light and then the dark appearance, as "<name>-light" and "<name>-dark".
    void checkLookInLightAndDark(PopoverFrame &frame, const QString &name);

    QWidget window;
    QPushButton *anchor = nullptr;
    QWidget *elsewhere = nullptr; // a plain area of the window, outside every popover
};

} // namespace tarvel::test
