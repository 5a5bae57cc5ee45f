/*
 * Checks a panel that shows the progress of a thumbnail regeneration by polling the shared app
 * state every 100 ms. Each look copies the progress and the status, and a look that finds no
 * regeneration running is the last. Time moves only through the manual clock, so the tests can
 * stop just before a look.
 */
#include "shell/thumbnailprogresspanel.h"
#include "platform/manualclock.h"
#include "settings/appstate.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// The panel is held by pointer so that a test can destroy it while the clock and the state live
// on. It is declared last, as it refers to both.
struct ThumbnailProgressPanelTest : ::testing::Test {
    ManualClock clock;
    AppState state;
    std::unique_ptr<ThumbnailProgressPanel> panel = std::make_unique<ThumbnailProgressPanel>(state, clock);
};

TEST_F(ThumbnailProgressPanelTest, shows_its_title_and_preparing_until_the_first_look) {
    EXPECT_EQ(panel->title(), QStringLiteral("Regenerating Thumbnails"));
    EXPECT_EQ(panel->status(), QStringLiteral("Preparing..."));
    EXPECT_EQ(panel->progress(), 0.0);
    EXPECT_TRUE(panel->isPolling());

    state.isRegeneratingThumbnails.set(true);
    state.regenerationProgress.set(0.4);
    state.regenerationStatus.set(QStringLiteral("Regenerating 4 of 10..."));
    // One millisecond short of the first look: the state has changed, but the panel must still
    // show its opening text.
    clock.advance(99ms);
    EXPECT_EQ(panel->status(), QStringLiteral("Preparing...")) << "it looks ten times a second, not on change";
    clock.advance(1ms);
    EXPECT_EQ(panel->status(), QStringLiteral("Regenerating 4 of 10..."));
    EXPECT_DOUBLE_EQ(panel->progress(), 0.4);
}

TEST_F(ThumbnailProgressPanelTest, follows_the_regeneration_and_stops_at_its_end_with_the_final_texts) {
    state.isRegeneratingThumbnails.set(true);
    for (int done = 1; done <= 3; ++done) {
        // Quarters: 0.25, 0.5 and 0.75, each picked up by exactly one look.
        state.regenerationProgress.set(done / 4.0);
        state.regenerationStatus.set(QStringLiteral("Regenerating %1 of 4...").arg(done));
        clock.advance(100ms);
        EXPECT_DOUBLE_EQ(panel->progress(), done / 4.0);
        EXPECT_EQ(panel->status(), QStringLiteral("Regenerating %1 of 4...").arg(done));
        EXPECT_TRUE(panel->isPolling());
    }

    state.regenerationProgress.set(1.0);
    state.regenerationStatus.set(QStringLiteral("Done"));
    // The final texts are in place before the flag is cleared, and the look that sees it cleared
    // still copies them. That is how "Done" gets shown although polling ends there.
    state.isRegeneratingThumbnails.set(false);
    clock.advance(100ms);
    EXPECT_DOUBLE_EQ(panel->progress(), 1.0);
    EXPECT_EQ(panel->status(), QStringLiteral("Done"));
    EXPECT_FALSE(panel->isPolling());
    EXPECT_EQ(clock.pendingCount(), 0);

    state.regenerationStatus.set(QStringLiteral("Later"));
    clock.advance(1s);
    EXPECT_EQ(panel->status(), QStringLiteral("Done")) << "no look after the end";
}

TEST_F(ThumbnailProgressPanelTest, a_regeneration_not_yet_running_at_the_first_look_stops_the_polling) {
    state.regenerationStatus.set(QStringLiteral("Preparing..."));
    clock.advance(100ms);
    EXPECT_FALSE(panel->isPolling());
    EXPECT_EQ(panel->status(), QStringLiteral("Preparing..."));

    // Too late: the look at 100 ms found the flag off and ended the polling. The 500 ms that
    // follow would have held five more looks.
    state.isRegeneratingThumbnails.set(true);
    state.regenerationStatus.set(QStringLiteral("Regenerating 1 of 2..."));
    clock.advance(500ms);
    EXPECT_EQ(panel->status(), QStringLiteral("Preparing...")) << "it keeps its last texts";
}

TEST_F(ThumbnailProgressPanelTest, releasing_the_panel_while_it_polls_stops_the_timer) {
    state.isRegeneratingThumbnails.set(true);
    clock.advance(100ms);
    // While the panel polls, exactly one timer is waiting, so zero after the reset means that this
    // one was cancelled.
    ASSERT_EQ(clock.pendingCount(), 1);
    panel.reset();
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(1s); // nothing runs on the released panel
}

} // namespace
