/*
 * Checks how the vision queue recovers when work gets stuck: the stall check of a running queue,
 * the recovery it triggers and the watchdog started for a single capture. The scripted inference
 * hangs, fails or answers slowly while the test clock moves, and the expected times follow from
 * the intervals of the checks and the retries. Each entry such as a.png@50 is one analysis with
 * the second at which it began, so the lists show both order and timing.
 */
#include "visionqueuefixture.h"

#include "platform/blockingwait.h"
#include "support/visionqueuetestseam.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;
using Answer = ScriptedVisionInference::Answer;

// Keeps the order and any repeats, so a comparison with a one-element list also proves that a
// message was logged once.
QStringList linesStartingWith(const QStringList &lines, const QString &prefix) {
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

TEST_F(VisionQueueTest, a_hanging_analysis_is_warned_about_after_thirty_seconds_and_requeued_after_forty_five) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    // The script is empty, so a hangs and b stays queued behind it.
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    advance(40s);
    // The figure is the length of the stall when it was reported, not the thirty-second limit. One
    // asset is queued, not two, because a has left the queue for analysis.
    const QString warning = QStringLiteral("⚠️ Vision queue appears stalled for 40s. processed=0/2, queued=1, current=") +
                            a.id.toString() +
                            QStringLiteral(", loopRunning=true, server={running=true,model=test-model}");
    EXPECT_EQ(linesStartingWith(consoleLines(), QStringLiteral("⚠️ Vision queue")), QStringList{warning});

    // The stall is now 50 s old and past the limit of forty-five, so recovery checks the server,
    // puts a back and lets the loop go on.
    advance(10s);
    const QStringList console = consoleLines();
    EXPECT_TRUE(console.contains(QStringLiteral("🛠️ Attempting vision queue recovery after 50s stall...")));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Recovery: vision server health ensured")));
    EXPECT_TRUE(console.contains(QStringLiteral("🔄 Recovery: requeued stalled asset ") + a.id.toString()));
    EXPECT_EQ(vision.healthChecks, QStringList{QStringLiteral("queue-stall-50s")});
    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "a.png@50"})) << "the stalled asset goes first again";
    // The requeued asset went in front of b, so b is still waiting while a has its second
    // analysis.
    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{b.id});

    // Within 20 s of an attempt a second one does nothing.
    blockingWait(manager->visionQueue().recoverVisionQueue(99));
    // No time has passed since the first attempt, so the direct call falls within the pause
    // between attempts and logs nothing.
    EXPECT_EQ(linesStartingWith(consoleLines(), QStringLiteral("🛠️")).size(), 1);
}

// Each stall the watchdog takes back counts as a try, as a time-out would: an analysis that never answers is
// requeued four times, 50 s apart, and fails at its fifth stall, counted as processed; the next asset goes.
TEST_F(VisionQueueTest, an_analysis_that_stalls_every_time_is_requeued_four_times_then_fails_and_the_run_goes_on) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    // The delay of 24 hours outlasts the test, so these answers never arrive and each try ends
    // through recovery. One answer is used up for each try, which leaves the sixth for b.
    for (int attempt = 0; attempt < 5; ++attempt)
        vision.answers.append(Answer{VisionError{VisionError::Kind::other, QStringLiteral("hung")}, 24h});
    vision.answers.append(Answer{analysisResult(QStringLiteral("B")), 20s});
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    // Five stalls of 50 s take until 250 s, when b starts. Its answer needs 20 s, so at 260 s the
    // run is still open with one of two processed.
    advance(260s);

    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "a.png@50", "a.png@100", "a.png@150", "a.png@200", "b.png@250"}));
    const QStringList console = consoleLines();
    EXPECT_EQ(console.filter(QStringLiteral("🔄 Recovery: requeued stalled asset ") + a.id.toString()).size(), 4);
    EXPECT_EQ(console.filter(QStringLiteral("⚠️ Vision: Max retries reached for ") + a.id.toString()).size(), 1);
    QStringList tries;
    for (int attempt = 0; attempt < 5; ++attempt)
        tries << QStringLiteral("queued") << QStringLiteral("processing");
    // The first queued state comes from enqueueing and the other four from the requeues. The fifth
    // stall leads straight to the failure, with no further queued state.
    EXPECT_EQ(stateHistory(a.id), tries + QStringList{"failed: Request timed out"});
    EXPECT_EQ(manager->visionQueue().queueProcessedCount().get(), 1) << "the failed asset counts as processed";
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 2);

    // Carries b to 270 s, where its answer arrives and the run can end.
    advance(20s);
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("✅ Processing queue completed")));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0) << "the run ended";
    EXPECT_EQ(vision.analyses.size(), 6) << "the failed asset is not tried again";
}

TEST_F(VisionQueueTest, a_queue_that_makes_progress_is_never_reported_and_without_a_model_recovery_skips_the_server) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b")), c = addAsset(QStringLiteral("c"));
    // The three analyses take 75 s together, longer than either stall limit, but 25 s each. Every
    // completion has to restart the measuring, or the queue would be reported.
    vision.answers = {Answer{analysisResult(QStringLiteral("A")), 25s}, Answer{analysisResult(QStringLiteral("B")), 25s},
                      Answer{analysisResult(QStringLiteral("C")), 25s}};
    manager->enqueueVisionProcessing({a.id, b.id, c.id});
    settle();
    advance(80s);
    EXPECT_TRUE(linesStartingWith(consoleLines(), QStringLiteral("⚠️ Vision queue")).isEmpty());
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 0);

    // A loop flag left on with work queued and nothing under analysis: the zombie loop is restarted.
    vision.model.reset();
    // While paused, the queue accepts a without starting a loop. The running flag set next
    // therefore stands with no loop behind it.
    manager->visionQueue().setProcessingPaused(true);
    manager->enqueueVisionProcessing({a.id});
    VisionQueueTestSeam::setLoopRunning(manager->visionQueue(), true);
    manager->visionQueue().setProcessingPaused(false);
    blockingWait(manager->visionQueue().recoverVisionQueue(60));
    const QStringList console = consoleLines();
    EXPECT_TRUE(console.contains(QStringLiteral("🔄 Recovery: restarted zombie queue loop")));
    // With no model selected there is no server to look after, so recovery restarts the loop
    // without a health check.
    EXPECT_TRUE(vision.healthChecks.isEmpty());
}

// One failure, given to every analysis of the case, and the analyses it should lead to. The name
// becomes part of the test's name.
struct CaptureFailureCase {
    const char *name;
    VisionError error;
    QStringList analyses; // in 80 s
};

class CaptureWatchdogFailureTest : public VisionQueueTest,
                                   public ::testing::WithParamInterface<CaptureFailureCase> {};

// The watchdog checks at 2, 7, 17, 37 and 77 s. A passing failure is retried 2, 4, 8 and 16 s after each
// try, the asset staying queued in its run meanwhile; a check that finds it neither queued nor under
// analysis (its retries used up) queues it again. A failure no retry can mend ends the watchdog at its first
// check.
TEST_P(CaptureWatchdogFailureTest, a_failed_capture_is_queued_again_only_when_a_retry_could_mend_it) {
    const Asset a = addAsset(QStringLiteral("a"));
    // Sixteen answers are more than the twelve analyses of the longest case. With too few, a later
    // analysis would hang instead of failing and the times would shift.
    for (int attempt = 0; attempt < 16; ++attempt)
        vision.answers.append(Answer{GetParam().error});
    manager->enqueueVisionProcessing({a.id});
    manager->visionQueue().startCaptureProcessingWatchdog(a.id);
    settle();
    // Runs past the last check at 77 s, so the watchdog should have removed itself in all cases.
    advance(80s);
    EXPECT_EQ(vision.analyses, GetParam().analyses);
    EXPECT_FALSE(manager->visionQueue().captureProcessingWatchdogs().get().contains(a.id));
    EXPECT_EQ(vision.serverStarts, 1) << "the warm-up";
}

// For the server error, the retries after 0 s fall at 2, 6, 14 and 30 s. The check at 37 s finds
// them used up and starts a new round at 37, 39, 43, 51 and 67 s. The check at 77 s starts
// another, whose first retry at 79 s is the last within the 80 s. The other two failures are
// final, so their single analysis stands alone.
INSTANTIATE_TEST_SUITE_P(
    Failures, CaptureWatchdogFailureTest,
    ::testing::Values(
        CaptureFailureCase{
            "server_error",
            VisionError::answered(503, QStringLiteral("Analysis failed: HTTP 503: busy")),
            {"a.png@0", "a.png@2", "a.png@6", "a.png@14", "a.png@30", "a.png@37", "a.png@39", "a.png@43",
             "a.png@51", "a.png@67", "a.png@77", "a.png@79"}},
        CaptureFailureCase{
            "refused_image",
            VisionError::answered(400, QStringLiteral("Analysis failed: HTTP 400: Failed to load image or audio file")),
            {"a.png@0"}},
        CaptureFailureCase{"invalid_answer",
                           VisionError{VisionError::Kind::invalidResponse, QStringLiteral("bad")},
                           {"a.png@0"}}),
    [](const ::testing::TestParamInfo<CaptureFailureCase> &info) { return std::string(info.param.name); });

TEST_F(VisionQueueTest, a_capture_analysed_at_once_is_never_queued_again) {
    const Asset a = addAsset(QStringLiteral("a"));
    vision.answers = {Answer{analysisResult(QStringLiteral("A"))}};
    manager->enqueueVisionProcessing({a.id});
    manager->visionQueue().startCaptureProcessingWatchdog(a.id);
    settle();
    EXPECT_FALSE(manager->visionQueue().captureProcessingWatchdogs().get().contains(a.id)) << "cancelled by the completion";
    // Covers the times of all the checks, so a watchdog that lived on would have had its chance to
    // queue the asset again.
    advance(80s);
    EXPECT_EQ(vision.analyses.size(), 1);
}

TEST_F(VisionQueueTest, a_replaced_capture_watchdog_leaves_its_successor_and_warm_ups_are_fifteen_seconds_apart) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b")), c = addAsset(QStringLiteral("c"));
    manager->visionQueue().setProcessingPaused(true); // the assets stay queued: nothing to re-queue
    manager->enqueueVisionProcessing({a.id, b.id, c.id});
    manager->visionQueue().startCaptureProcessingWatchdog(a.id);
    settle();
    advance(5s);
    // Replaces the watchdog of a while the first is still waiting. Both use the same asset id as
    // their key, so the older one must not remove that entry when it ends.
    manager->visionQueue().startCaptureProcessingWatchdog(a.id);
    manager->visionQueue().startCaptureProcessingWatchdog(b.id);
    settle();
    EXPECT_TRUE(manager->visionQueue().captureProcessingWatchdogs().get().contains(a.id))
        << "the older watchdog ended without removing its successor";
    // The starts at 5 s came too soon after the warm-up at 0 s, so neither caused another.
    EXPECT_EQ(vision.serverStarts, 1);
    // The clock now reads 20 s, more than fifteen after the only warm-up, so the next watchdog
    // warms the server up again.
    advance(15s);
    manager->visionQueue().startCaptureProcessingWatchdog(c.id);
    settle();
    EXPECT_EQ(vision.serverStarts, 2);
}

} // namespace
} // namespace tarvel::test
