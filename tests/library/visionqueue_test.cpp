/*
 * Drives the vision queue through the library manager and checks its order, run counts, state
 * posts, cancelling, pausing and stopping. The VisionQueueTest cases enqueue real assets, let
 * scripted answers arrive on a hand-moved clock and then read the analyses, state history and
 * console lines. The LibraryManagerTest cases put the queue into a chosen condition through
 * VisionQueueTestSeam and check a single call on it, without running an analysis. Work is
 * asynchronous, so a test must settle or advance the clock before it reads results that the loop
 * produces.
 */
#include "visionqueuefixture.h"

#include "library/assetprocessingstate.h"
#include "library/librarynotification.h"
#include "support/visionqueuetestseam.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;
using Answer = ScriptedVisionInference::Answer;

TEST_F(VisionQueueTest, queued_assets_run_in_order_and_the_run_resets_after_the_last) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b")), c = addAsset(QStringLiteral("c"));
    vision.answers = {Answer{analysisResult(QStringLiteral("A"))}, Answer{analysisResult(QStringLiteral("B"))},
                      Answer{analysisResult(QStringLiteral("C"))}};
    QStringList progress;
    // The observer reads the total at the moment the processed count changes, so the list also
    // shows in which order the two are written.
    manager->visionQueue().queueProcessedCount().observe(&observer, [&](qint64 processed) {
        progress.append(QString::number(processed) + u'/' + QString::number(manager->visionQueue().queueTotalAtStart().get()));
    });

    manager->enqueueVisionProcessing({a.id, b.id, c.id});
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 3);
    // The three answers have no delay, so the whole run finishes here without the clock moving.
    settle();

    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "b.png@0", "c.png@0"}));
    // The closing 0/0 requires the total to be reset before the processed count. The other way
    // round, the last entry would read 0/3.
    EXPECT_EQ(progress, QStringList({"1/3", "2/3", "3/3", "0/0"}));
    EXPECT_EQ(consoleLines().count(QStringLiteral("✅ Processing queue completed")), 1);
    // No time has passed, so these states were cleared by the end of the run and not by the
    // two-second clearing of a completed state.
    EXPECT_TRUE(manager->visionQueue().processingStates().get().isEmpty());
    EXPECT_FALSE(manager->visionQueue().isLoopRunning().get());
    EXPECT_EQ(stateHistory(b.id), QStringList({"queued", "processing", "completed", "none"}));
    EXPECT_EQ(manager->assets.get()[1].aiCaption, QStringLiteral("B"));
}

TEST_F(VisionQueueTest, a_state_posts_only_on_change_and_a_completed_state_clears_two_seconds_later) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    manager->visionQueue().setProcessingState(AssetProcessingState::failed(QStringLiteral("x")), a.id);
    manager->visionQueue().setProcessingState(AssetProcessingState::failed(QStringLiteral("x")), a.id);
    manager->visionQueue().setProcessingState(AssetProcessingState::failed(QStringLiteral("y")), a.id);
    // Three calls give two posts: the repeated x changes nothing, while y is a change because the
    // reason is part of the state.
    EXPECT_EQ(stateHistory(a.id), QStringList({"failed: x", "failed: y"}));

    manager->visionQueue().setProcessingState(AssetProcessingState::completed(), a.id);
    manager->visionQueue().setProcessingState(AssetProcessingState::completed(), b.id);
    advance(1s);
    manager->visionQueue().setProcessingPaused(true); // keeps the loop from taking b
    manager->enqueueVisionProcessing({b.id});
    // Both completed states are now two seconds old. The one of a is cleared, but b was queued
    // again after one second, and the late clearing must not wipe that newer state.
    advance(1s);
    EXPECT_EQ(stateHistory(a.id).last(), QStringLiteral("none"));
    EXPECT_EQ(stateHistory(b.id), QStringList({"completed", "queued"}));
}

TEST_F(VisionQueueTest, enqueueing_skips_known_ids_and_cancelling_shrinks_the_run) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b")), c = addAsset(QStringLiteral("c"));
    // Only a has an answer, so the next asset to be analysed hangs, which the later part of the
    // test relies on.
    vision.answers = {Answer{analysisResult(QStringLiteral("A")), 10s}};
    manager->enqueueVisionProcessing({a.id, b.id, c.id});
    settle();
    ASSERT_EQ(manager->visionQueue().currentlyProcessingAssetID().get(), a.id);
    // Drops the events of the first enqueue, so that whatever the log holds after the second one
    // comes from it alone.
    log.clear();

    // Here a is under analysis and b is queued, and b is also given twice. None of them may be
    // added or raise the total.
    manager->enqueueVisionProcessing({a.id, b.id, b.id});
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 3);
    EXPECT_TRUE(orderedEvents().isEmpty()) << "nothing new: no post";

    manager->cancelVisionProcessing(b.id); // queued
    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{c.id});
    manager->cancelVisionProcessing(a.id); // under analysis: its result will be dropped
    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().contains(a.id));
    // Each cancelled asset leaves the total at once, 3 to 2 for b and 2 to 1 for a, although the
    // analysis of a is still going on.
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    EXPECT_FALSE(manager->visionQueue().processingStates().get().contains(a.id));

    // The answer for a arrives now and carries a caption, which must not reach the asset because
    // of the cancel mark.
    advance(10s);
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("🛑 Vision: Processing cancelled for a, skipping update")));
    EXPECT_EQ(manager->assets.get()[0].aiCaption, std::nullopt);
    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "c.png@10"})) << "the loop went on with c";
    // c hangs; cancelling it empties the run, which resets, but c's analysis goes on: its mark stays until
    // the analysis ends, so that its time-out is neither retried nor counted.
    manager->cancelVisionProcessing(c.id);
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_EQ(manager->visionQueue().cancelledAssetIDs().get(), QSet<Uuid>{c.id});
    // The analysis of c ends by its time limit here. With the mark still set, that end goes down
    // as a cancellation: no retry is noted and the processed count of the already reset run stays
    // at 0.
    advance(VisionQueue::perAssetVisionTimeout);
    settle();
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("🛑 Vision: Processing cancelled for c, skipping update")));
    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().isEmpty());
    EXPECT_TRUE(manager->visionQueue().visionRetryAttempts().get().isEmpty());
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 0);
    EXPECT_FALSE(manager->visionQueue().isLoopRunning().get());
}

TEST_F(VisionQueueTest, cancelling_an_asset_neither_queued_nor_running_lowers_both_counts_but_not_below_zero) {
    const Asset a = addAsset(QStringLiteral("a"));
    // Nothing was enqueued, so both counts start at zero and lowering them has to stop there.
    manager->cancelVisionProcessing(a.id);
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 0);
}

TEST_F(VisionQueueTest, pausing_lets_the_running_analysis_finish_and_resuming_goes_on_with_the_same_run) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    vision.answers = {Answer{analysisResult(QStringLiteral("A")), 5s}, Answer{analysisResult(QStringLiteral("B"))}};
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    // The analysis of a has five seconds to go. The pause keeps the loop from taking b afterwards
    // but does not cut a short.
    manager->visionQueue().setProcessingPaused(true);
    advance(5s);
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 1);
    // The total stays at 2 because b still belongs to the run. A reset here would make the resumed
    // run start from zero.
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 2);
    EXPECT_FALSE(manager->visionQueue().isLoopRunning().get());
    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{b.id});

    advance(120s);
    EXPECT_FALSE(consoleLines().join(u'\n').contains(QStringLiteral("stalled"))) << "a pause is no stall";
    manager->resumeVisionQueue();
    settle();
    // The clock reads 5 s when a ends and 125 s after the pause, so b starts at 125, on resuming
    // and not before.
    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "b.png@125"}));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
}

TEST_F(VisionQueueTest, a_stop_ends_the_analysis_without_failing_it_and_an_older_loop_leaves_a_newer_one_alone) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    // The script is empty, so a hangs until the stop cancels it.
    manager->enqueueVisionProcessing({a.id});
    settle();
    ASSERT_EQ(manager->visionQueue().currentlyProcessingAssetID().get(), a.id);

    manager->stopVisionQueue(false);
    manager->enqueueVisionProcessing({b.id}); // a new loop starts before the stopped one has ended
    settle();

    // Both loops have had their turn by now. The stopped one, on ending, must not clear the
    // running flag, the task or the current asset, since these belong to the loop that took b.
    EXPECT_TRUE(manager->visionQueue().isLoopRunning().get());
    EXPECT_TRUE(manager->visionQueue().processingLoopTask().get().has_value());
    EXPECT_EQ(manager->visionQueue().currentlyProcessingAssetID().get(), b.id);
    EXPECT_EQ(stateHistory(a.id), QStringList({"queued", "processing", "none"}));
    const QString console = consoleLines().join(u'\n');
    // The cancelled analysis comes back as an error, so the loop has to tell a stop from a real
    // failure. A stopped run is not reported as completed either.
    EXPECT_FALSE(console.contains(QStringLiteral("Failed to analyze")));
    EXPECT_FALSE(console.contains(QStringLiteral("Processing queue completed")));
}

TEST_F(VisionQueueTest, a_stop_drops_pending_retries_so_the_queue_stays_stopped) {
    const Asset a = addAsset(QStringLiteral("a"));
    vision.answers = {Answer{VisionError{VisionError::Kind::serverNotRunning, QStringLiteral("llama-server is not running")}}};
    manager->enqueueVisionProcessing({a.id});
    settle();
    // The first failure has been counted and its retry is waiting on the clock, which is the
    // situation the stop has to deal with.
    ASSERT_EQ(manager->visionQueue().visionRetryAttempts().get().value(a.id), 1);
    manager->stopVisionQueue(true);
    // The first retry would come two seconds after the failure, so three seconds are enough to
    // show it as a second analysis had it survived.
    advance(3s);
    EXPECT_EQ(vision.analyses, QStringList({"a.png@0"}));
    EXPECT_FALSE(manager->librarySettings.get().autoProcessUntaggedOnLibraryOpen);
}

TEST_F(LibraryManagerTest, cancelling_a_queued_asset_removes_every_occurrence) {
    const Uuid queued = Uuid::create();
    const Uuid other = Uuid::create();
    VisionQueue &queue = manager->visionQueue();
    // The same id is placed in the queue twice, which enqueueing would refuse, hence the seam.
    VisionQueueTestSeam::setQueued(queue, {queued, other, queued});
    VisionQueueTestSeam::setStates(queue, {{queued, AssetProcessingState::queued()}});
    VisionQueueTestSeam::setRun(queue, 3);

    manager->cancelVisionProcessing(queued);

    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{other});
    // The total goes from 3 to 2: it falls by one for the cancelled asset, not by one for each
    // entry removed.
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 2);
    EXPECT_TRUE(manager->visionQueue().processingStates().get().isEmpty());
    EXPECT_EQ(postsOf(LibraryNotification::assetProcessingStateChanged), 1);
}

TEST_F(LibraryManagerTest, cancelling_the_asset_under_analysis_discards_its_result) {
    const Uuid running = Uuid::create();
    // Marks an asset as being analysed without starting a loop, so that the outcome depends on the
    // cancel call alone.
    VisionQueueTestSeam::setAssetUnderAnalysis(manager->visionQueue(), running);
    VisionQueueTestSeam::setRun(manager->visionQueue(), 2);

    manager->cancelVisionProcessing(running);

    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().contains(running));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    // No processing state, so nothing to announce.
    EXPECT_EQ(postsOf(LibraryNotification::assetProcessingStateChanged), 0);
}

TEST_F(LibraryManagerTest, cancelling_the_last_asset_of_a_run_ends_the_run) {
    const Uuid finished = Uuid::create();
    VisionQueueTestSeam::setRun(manager->visionQueue(), 1, 1);
    // The mark belongs to another id, so its absence afterwards shows that the end of the run
    // clears the whole set. Nothing is under analysis, so no mark has to be kept for a result
    // still to come.
    VisionQueueTestSeam::setCancelled(manager->visionQueue(), {Uuid::create()});

    // The asset is neither queued nor running, so both counts fall from 1 to 0. A total of 0 then
    // ends the run.
    manager->cancelVisionProcessing(finished);

    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 0);
    EXPECT_TRUE(manager->visionQueue().cancelledAssetIDs().get().isEmpty());
}

TEST_F(LibraryManagerTest, removing_a_processing_state_announces_the_asset) {
    const Uuid asset = Uuid::create();
    manager->visionQueue().setProcessingState(AssetProcessingState::failed(QStringLiteral("timeout")), asset);
    QVariantMap userInfo;
    // Observing starts after the failed state was set, so the captured post can only come from the
    // removal.
    notifications.observe(LibraryNotification::assetProcessingStateChanged, &observer,
                          [&userInfo](const Notification &posted) { userInfo = posted.userInfo; });

    manager->visionQueue().removeProcessingState(asset);

    EXPECT_EQ(userInfo.value(QStringLiteral("assetID")).value<Uuid>(), asset);
}

TEST_F(LibraryManagerTest, stopping_the_vision_queue_resets_it_and_can_turn_auto_queue_off) {
    // The setting is stored with the library, so one has to be open for the update and for reading
    // it back at the end.
    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Queue"))));
    LibrarySettings settings;
    settings.autoProcessUntaggedOnLibraryOpen = true;
    ASSERT_TRUE(manager->updateLibrarySettings(settings).ok());
    VisionQueue &queue = manager->visionQueue();
    VisionQueueTestSeam::setQueued(queue, {Uuid::create()});
    // Gives each part of the queue a value other than its resting one, so that the checks below
    // can tell a reset from a value that was never set.
    queue.setProcessingPaused(true);
    VisionQueueTestSeam::setLoopRunning(queue, true);
    VisionQueueTestSeam::setRun(queue, 4);

    manager->stopVisionQueue(true);

    EXPECT_TRUE(manager->visionQueue().processingQueue().get().isEmpty());
    EXPECT_FALSE(manager->visionQueue().isProcessingPaused().get());
    EXPECT_FALSE(manager->visionQueue().isLoopRunning().get());
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);
    EXPECT_FALSE(manager->librarySettings.get().autoProcessUntaggedOnLibraryOpen);
    // Reads the settings from the library again, since turning the flag off in memory alone would
    // bring it back at the next opening.
    EXPECT_FALSE(LibraryStore::loadSettings(*manager->currentLibrary.get()).autoProcessUntaggedOnLibraryOpen);
}

TEST(AssetProcessingState, failures_are_equal_only_with_the_same_reason) {
    EXPECT_EQ(AssetProcessingState::failed(QStringLiteral("a")),
              AssetProcessingState::failed(QStringLiteral("a")));
    EXPECT_NE(AssetProcessingState::failed(QStringLiteral("a")),
              AssetProcessingState::failed(QStringLiteral("b")));
    // States without a reason differ by their kind, and a default-constructed state equals the
    // idle one.
    EXPECT_NE(AssetProcessingState::idle(), AssetProcessingState::queued());
    EXPECT_EQ(AssetProcessingState(), AssetProcessingState::idle());
}

} // namespace
} // namespace tarvel::test
