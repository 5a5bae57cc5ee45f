// Copy in the window, through its Edit menu's shortcut: the window never waits for a picture to be decoded;
// the clipboard is filled once it is, and a drawing that cannot be drawn is told in the window.
#include "browser/grid/assetgridcontentview.h"
#include "browserwindowfixture.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QTest>

namespace tarvel::test {
namespace {

class WindowCopyTest : public BrowserWindowTest {
protected:
    // The window shown and active, `asset` selected in its grid, the grid focused.
    void showWithSelected(const Asset &asset) {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid().setSelection({asset.id});
        grid().contentView().setFocus();
        QCoreApplication::processEvents();
    }

    static QKeySequence copyKeys() { return QKeySequence(Qt::CTRL | Qt::Key_C); }
};

TEST_F(WindowCopyTest, ctrl_c_on_a_drawing_leaves_the_window_free_and_fills_the_clipboard_once_it_is_drawn) {
    const Asset drawing =
        addDrawing(QStringLiteral("logo"), "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 20'>"
                                           "<rect width='100%' height='100%' fill='#ff0000'/></svg>");
    ASSERT_NO_FATAL_FAILURE(showWithSelected(drawing));
    // The key press returns before the drawing process has even started: a drawing drawn in the key press
    // would be on the clipboard already. (Holding the pool's threads instead hung the window, whose own
    // scaling of large pictures waits for those threads.)
    press(copyKeys());
    EXPECT_EQ(desktop.copies, 0) << "the drawing was drawn while the window waited";
    ASSERT_TRUE(waitUntil([this] { return desktop.copies == 1; }));
    EXPECT_EQ(desktop.copiedFiles, QList<QUrl>{*manager->assetFileURL(drawing)});
    EXPECT_EQ(desktop.copiedImage.size(), QSize(40, 20));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(WindowCopyTest, ctrl_c_on_a_drawing_that_cannot_be_drawn_says_so_and_copies_nothing) {
    const Asset drawing = addDrawing(QStringLiteral("torn"), "<svg xmlns='http://www.w3.org/2000/svg'><rect");
    ASSERT_NO_FATAL_FAILURE(showWithSelected(drawing));

    press(copyKeys());

    ASSERT_TRUE(waitUntil([this] { return !prompts.errors.isEmpty(); }));
    EXPECT_EQ(prompts.errors,
              QStringList{QStringLiteral(
                  "CopyFailed | Couldn't Copy | “torn” could not be drawn, so nothing was copied.")});
    EXPECT_EQ(desktop.copies, 0);
}

} // namespace
} // namespace tarvel::test
