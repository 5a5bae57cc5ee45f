/*
 * Checks the timing of the sidebar's slide and fade, first as plain functions of the elapsed time,
 * then as a running transition on a manual clock. The slide takes 250 ms in either direction; when
 * showing, the fade goes on until 320 ms, so the pane settles before the transition finishes.
 */
#include "shell/sidebartransition.h"
#include "platform/manualclock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvel;
using std::chrono::milliseconds;

namespace {

// The values fit 2t² up to the middle and 1 − 2(1 − t)² after it: 0.25 gives 2 × 0.0625 = 0.125,
// and 0.75 gives 1 − 0.125 = 0.875. Input above 1 is held at 1.
TEST(SidebarTransition, eases_in_and_out) {
    EXPECT_DOUBLE_EQ(SidebarTransition::ease(0), 0);
    EXPECT_DOUBLE_EQ(SidebarTransition::ease(0.25), 0.125);
    EXPECT_DOUBLE_EQ(SidebarTransition::ease(0.5), 0.5);
    EXPECT_DOUBLE_EQ(SidebarTransition::ease(0.75), 0.875);
    EXPECT_DOUBLE_EQ(SidebarTransition::ease(1.7), 1) << "a late tick lands exactly on the end";
}

TEST(SidebarTransition, hiding_slides_the_toggle_from_16_to_86_and_fades_the_sidebar_out) {
    // 125 of 250 ms is halfway, where the easing gives 0.5: 16 + 70 × 0.5 = 51.
    const SidebarFrame mid = SidebarTransition::frameAt(false, milliseconds(125));
    EXPECT_DOUBLE_EQ(mid.toggleInset, 51);
    EXPECT_DOUBLE_EQ(mid.widthFraction, 0.5);
    EXPECT_FALSE(mid.finished);

    const SidebarFrame end = SidebarTransition::frameAt(false, milliseconds(400));
    EXPECT_DOUBLE_EQ(end.toggleInset, 86);
    EXPECT_DOUBLE_EQ(end.widthFraction, 0);
    EXPECT_DOUBLE_EQ(end.opacity, 0);
    EXPECT_TRUE(end.finished);
}

TEST(SidebarTransition, showing_keeps_the_sidebar_transparent_for_120_ms_then_fades_it_in_by_320_ms) {
    EXPECT_DOUBLE_EQ(SidebarTransition::frameAt(true, milliseconds(0)).toggleInset, 86);
    EXPECT_DOUBLE_EQ(SidebarTransition::frameAt(true, milliseconds(125)).toggleInset, 51);
    EXPECT_DOUBLE_EQ(SidebarTransition::frameAt(true, milliseconds(100)).opacity, 0);
    // The fade runs from 120 to 320 ms, so 220 is its middle: (220 − 120) / 200 = 0.5.
    EXPECT_DOUBLE_EQ(SidebarTransition::frameAt(true, milliseconds(220)).opacity, 0.5);

    const SidebarFrame settled = SidebarTransition::frameAt(true, milliseconds(250));
    EXPECT_TRUE(settled.paneSettled);
    EXPECT_DOUBLE_EQ(settled.toggleInset, 16);
    EXPECT_FALSE(settled.finished) << "still fading in";

    const SidebarFrame end = SidebarTransition::frameAt(true, milliseconds(320));
    EXPECT_DOUBLE_EQ(end.opacity, 1);
    EXPECT_TRUE(end.finished);
}

TEST(SidebarTransition, ticks_on_the_clock_until_the_end_and_a_second_toggle_starts_over) {
    ManualClock clock;
    SidebarTransition transition(clock);
    std::vector<SidebarFrame> frames;
    // The first frame arrives within the call to start, before the clock has moved.
    transition.start(false, [&](const SidebarFrame &frame) { frames.push_back(frame); });
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_DOUBLE_EQ(frames.front().toggleInset, 16);

    clock.advance(milliseconds(128));
    EXPECT_TRUE(transition.isRunning());
    EXPECT_GT(frames.size(), 5u);
    EXPECT_LT(frames.back().toggleInset, 86);

    // Reversed midway: the new slide starts from the collapsed end, not from where the old one got to.
    frames.clear();
    transition.start(true, [&](const SidebarFrame &frame) { frames.push_back(frame); });
    EXPECT_DOUBLE_EQ(frames.front().toggleInset, 86);
    clock.advance(milliseconds(1000));
    EXPECT_FALSE(transition.isRunning());
    EXPECT_TRUE(frames.back().finished);
    EXPECT_DOUBLE_EQ(frames.back().toggleInset, 16);
    // A finished transition leaves no timer waiting on the clock, and neither does the one that
    // was replaced midway.
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
