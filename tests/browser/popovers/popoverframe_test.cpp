/*
 * Drives a PopoverFrame in an 800 by 600 window and checks where its panel lies, what closes it
 * and which widget still gets the input that did. Tests share a fixture with an anchor button and
 * a widget that counts its input: they present the frame on the anchor, act on it, then read the
 * geometry, the counters or the dismissed signal. Expected rectangles are in window coordinates,
 * because the panel is a child of the window while shown.
 */
#include "browser/popovers/popoverframe.h"

#include "design/shadowstackview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// Counts the key presses and mouse presses that reach it.
class RecordingWidget final : public QWidget {
public:
    using QWidget::QWidget;
    int keys = 0;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

class PopoverFrameTest : public ::testing::Test {
protected:
    PopoverFrameTest() {
        window.resize(800, 600);
        // The window owns both children and deletes them with itself, so the fixture keeps bare
        // pointers.
        anchor = new QPushButton(QStringLiteral("Tags"), &window);
        anchor->setGeometry(100, 20, 80, 32);
        target = new RecordingWidget(&window);
        target->setGeometry(500, 400, 200, 150);
        target->setFocusPolicy(Qt::StrongFocus);
        frame.setBodyHeight(200);
        window.show();
    }

    QWidget window;
    QPushButton *anchor = nullptr;
    RecordingWidget *target = nullptr;
    // Declared after the window so that it is destroyed first: a window destroyed with the panel
    // still its child would delete the panel too.
    PopoverFrame frame{DropdownPanel::Elevation::large, DropdownTopCorrection::never};
};

TEST_F(PopoverFrameTest, opens_below_its_anchor_with_a_forty_pixel_shadow_margin) {
    frame.present(anchor);
    ASSERT_TRUE(frame.isShown());
    EXPECT_TRUE(frame.panel().isVisible());
    EXPECT_EQ(frame.panel().parentWidget(), &window);
    // The body starts at the anchor's left edge, 4 pixels below its bottom: 20 + 32 + 4 = 56.
    EXPECT_EQ(frame.panel().bodyGeometry(), QRect(100, 56, 215, 200));
    // The body grown by 40 on each side: 100 - 40 = 60, 56 - 40 = 16, 215 + 80 = 295, 200 + 80 =
    // 280.
    EXPECT_EQ(frame.panel().geometry(), QRect(60, 16, 295, 280));
}

TEST_F(PopoverFrameTest, escape_closes_it_and_goes_no_further) {
    target->setFocus();
    QSignalSpy dismissed(&frame, &PopoverFrame::dismissed);
    frame.present(anchor);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(frame.isShown());
    EXPECT_FALSE(frame.panel().isVisible());
    EXPECT_EQ(dismissed.count(), 1);
    // The key was sent to target itself, so 0 means it was taken before the widget's handler ran.
    EXPECT_EQ(target->keys, 0);

    QTest::keyClick(target, Qt::Key_Escape); // the second one reaches the window below
    EXPECT_EQ(target->keys, 1);
}

TEST_F(PopoverFrameTest, a_left_or_right_press_outside_closes_it_and_still_lands) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        frame.present(anchor);
        // The counter runs on through both rounds, so each press is measured against the count
        // before it.
        const int before = target->presses;
        QTest::mousePress(target, button, {}, QPoint(20, 20));
        EXPECT_FALSE(frame.isShown()) << int(button);
        EXPECT_EQ(target->presses, before + 1) << int(button);
        QTest::mouseRelease(target, button, {}, QPoint(20, 20));
    }
}

TEST_F(PopoverFrameTest, a_press_on_the_body_keeps_it_open_and_one_in_the_shadow_margin_lands_below) {
    auto *below = new RecordingWidget(&window); // in the margin left of the body (which begins at x 100)
    // Spans x 64 to 93, inside the margin's 60 to 99. The window is already shown, so this late
    // child needs its own show().
    below->setGeometry(64, 70, 30, 30);
    below->show();
    frame.present(anchor);
    // Clicks go to the window, which finds the widget under the pointer as it does for the user's.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(110, 70));
    EXPECT_TRUE(frame.isShown());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(80, 85));
    EXPECT_FALSE(frame.isShown());
    EXPECT_EQ(below->presses, 1);
}

TEST_F(PopoverFrameTest, its_shadow_lies_just_below_the_panel_while_it_is_shown) {
    frame.present(anchor);
    QWidget *shadow = frame.panel().shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), frame.panel().geometry());
    // Qt keeps sibling widgets in this list from bottom to top, so neighbouring indexes mean
    // neighbouring layers.
    const QObjectList siblings = window.children();
    EXPECT_EQ(siblings.indexOf(shadow) + 1, siblings.indexOf(&frame.panel())) << "stacked right under the panel";
    EXPECT_EQ(window.childAt(QPoint(80, 85)), nullptr) << "the margin takes no pointer";
    frame.dismiss();
    EXPECT_FALSE(shadow->isVisible());
}

TEST_F(PopoverFrameTest, a_click_on_its_anchor_closes_it_without_reaching_the_anchor) {
    QSignalSpy clicked(anchor, &QPushButton::clicked);
    frame.present(anchor);
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_FALSE(frame.isShown());
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(anchor, Qt::LeftButton); // closed: the anchor works as usual
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(PopoverFrameTest, keeps_the_anchor_position_from_when_it_was_shown) {
    frame.present(anchor);
    anchor->move(400, 300);
    frame.setBodyHeight(260); // grows away from the old anchor position
    EXPECT_EQ(frame.panel().bodyGeometry(), QRect(100, 56, 215, 260));
    delete anchor; // rebuilt by its owner: the popover stays where it is
    anchor = nullptr;
    // Forces a new layout with the anchor gone, which has to work from the remembered position.
    frame.setBodyHeight(200);
    EXPECT_EQ(frame.panel().bodyGeometry(), QRect(100, 56, 215, 200));
    EXPECT_TRUE(frame.isShown());
}

TEST_F(PopoverFrameTest, presenting_twice_then_closing_closes_once_and_it_opens_again) {
    QSignalSpy dismissed(&frame, &PopoverFrame::dismissed);
    frame.present(anchor);
    frame.present(anchor);
    frame.dismiss();
    frame.dismiss();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(frame.panel().parentWidget(), nullptr);

    frame.present(anchor);
    // One Escape must add exactly one signal, even after the doubled present() above.
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(PopoverFrameTest, stays_inside_the_window_when_the_anchor_is_near_its_right_edge) {
    anchor->move(760, 20);
    frame.present(anchor);
    // Aligned with the anchor, the body would run from 760 to 975; it is moved left until 4 pixels
    // remain at the window's edge.
    EXPECT_EQ(frame.panel().bodyGeometry(), QRect(800 - 215 - 4, 56, 215, 200));
}

} // namespace
} // namespace tarvel::test
