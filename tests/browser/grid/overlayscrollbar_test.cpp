// The grid's overlay scroller: shown while scrolling or held by the pointer, faded out a moment later.
#include "browser/grid/overlayscrollbar.h"

#include "platform/manualclock.h"
#include "support/manualanimationclock.h"

#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {
namespace {

// Drives the scroll bar through its whole cycle of appearing, waiting and fading without real time
// passing. Two clocks are kept apart: `clock` runs the delay before hiding, and `animations` runs
// the fade itself. A test therefore advances the delay first and then finishes the fade before it
// reads the opacity.
struct OverlayScrollBarTest : ::testing::Test {
    OverlayScrollBarTest() {
        parent->resize(300, 400);
        bar->setGeometry(300 - OverlayScrollBar::barWidth, 0, OverlayScrollBar::barWidth, 400);
        bar->setRange(0, 2000);
        // The page equals the bar's height of 400, and with a range up to 2000 this stands for
        // content 2400 high.
        bar->setPageStep(400);
        parent->show();
    }

    void finishFade() { animations.advance(std::chrono::milliseconds(OverlayScrollBar::fadeMs)); }

    void hover(bool inside) {
        if (inside) {
            // Sent synchronously, so the event can live on the stack and the bar has handled it
            // when the helper returns.
            QEnterEvent enter(QPointF(4, 10), QPointF(4, 10), QPointF(4, 10));
            QCoreApplication::sendEvent(bar, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(bar, &leave);
        }
    }

    test::ManualAnimationClock animations;
    ManualClock clock;
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    // Uses both `clock` and `parent`, so it must be declared after them.
    OverlayScrollBar *bar = new OverlayScrollBar(clock, parent.get());
};

TEST_F(OverlayScrollBarTest, is_hidden_until_the_content_scrolls_and_fades_out_after_the_delay) {
    EXPECT_EQ(bar->opacity(), 0);
    bar->setValue(300);
    finishFade();
    EXPECT_EQ(bar->opacity(), 1);
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs - 100));
    bar->setValue(400); // a further step starts the delay again
    // Nearly two delays have passed since the first step, but only the delay less 100 ms since the
    // second, so the bar still shows; the next 100 ms complete it.
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs - 100));
    finishFade();
    EXPECT_EQ(bar->opacity(), 1);
    clock.advance(std::chrono::milliseconds(100));
    finishFade();
    EXPECT_EQ(bar->opacity(), 0);
}

TEST_F(OverlayScrollBarTest, the_pointer_over_it_keeps_it_shown_until_it_leaves) {
    hover(true);
    finishFade();
    EXPECT_EQ(bar->opacity(), 1);
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs * 3));
    // Scrolling under the pointer must not start a delay that hides the bar while it is still
    // held.
    bar->setValue(100);
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs * 3));
    finishFade();
    EXPECT_EQ(bar->opacity(), 1);
    hover(false);
    // The delay counts from the moment the pointer leaves; the time spent hovering does not
    // shorten it.
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs));
    finishFade();
    EXPECT_EQ(bar->opacity(), 0);
}

} // namespace
} // namespace tarvel::test
