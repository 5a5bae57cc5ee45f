/*
 * Drives the library manager's vision queue from enqueueing to a stored result or a final failure,
 * with inference replaced by a script. A test adds assets, fills vision.answers in the order the
 * analyses will draw them, enqueues, lets pending work run with settle() and then moves time with
 * advance(), so that retry delays and time-outs pass at chosen moments. The outcome is read back
 * from the asset list, the database, the console, the state history and vision.analyses, whose
 * entries join file name and second, as in a.png@2. Answers have to be in place before settle(),
 * which already lets the first analysis run.
 */
#include "visionqueuefixture.h"

#include "platform/blockingwait.h"
#include "platform/taskhandle.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;
using Answer = ScriptedVisionInference::Answer;

TEST_F(VisionQueueTest, a_result_is_applied_saved_embedded_and_printed) {
    const Asset a = addAsset(QStringLiteral("a"));
    VisionAnalysisResult result = analysisResult(QStringLiteral("Ten chars!"));
    result.componentsCore = {"c1", "c2", "c3"};
    result.componentsFree = {"f1", "f2", "f3", "f4"};
    vision.answers = {Answer{result}};
    manager->enqueueVisionProcessing({a.id});
    settle();

    const Asset analysed = manager->assets.get()[0];
    EXPECT_EQ(analysed.aiCaption, QStringLiteral("Ten chars!"));
    EXPECT_EQ(analysed.aiModelId, QStringLiteral("test-model"));
    // Core and free components end up in one tag list: 3 + 4 = 7.
    EXPECT_EQ(analysed.uiElementTags.size(), 7);
    EXPECT_EQ(analysed.embedding, QByteArray::fromHex("0000803f0000003f"));
    EXPECT_EQ(embeddings.cache.value(a.id), analysed.embedding);
    // All seven components reach the embedded text, unlike the console line checked below, which
    // stops at five.
    EXPECT_EQ(embeddings.embeddedTexts,
              QStringList({"Ten chars!. Login. iOS. App. Dark. c1, c2, c3. f1, f2, f3, f4"}));
    // The list and the cache could both be right while the vector was never saved, so the database
    // is asked as well.
    const Result<QList<std::pair<Uuid, QByteArray>>> stored = blockingWait(database.fetchEmbeddings());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (QList<std::pair<Uuid, QByteArray>>{{a.id, *analysed.embedding}}));

    const QStringList console = consoleLines();
    const qsizetype first = console.indexOf(QStringLiteral("✅ Vision: a → Login"));
    // indexOf gives -1 for a missing line; stopping here prints the whole console and keeps mid()
    // from starting at a wrong place.
    ASSERT_GE(first, 0) << console.join(u'\n').toStdString();
    // The four lines must follow one another. The components are cut to the first five, the three
    // core ones and then f1 and f2, and the caption gets its dots even though the whole text is
    // shown.
    EXPECT_EQ(console.mid(first, 4), QStringList({"✅ Vision: a → Login", "   Caption: Ten chars!...",
                                                  "   Platform: iOS, Surface: App",
                                                  "   Components: c1, c2, c3, f1, f2"}));
    EXPECT_TRUE(console.contains(QStringLiteral("📊 Embedded: a")));
}

TEST_F(VisionQueueTest, server_errors_are_retried_after_two_four_eight_and_sixteen_seconds_then_fail) {
    const Asset a = addAsset(QStringLiteral("a"));
    const VisionError serverError = VisionError::answered(500, QStringLiteral("Analysis failed: HTTP 500 Internal"));
    // One first try and four retries: five refusals use up the whole allowance.
    for (int attempt = 0; attempt < 5; ++attempt)
        vision.answers.append(Answer{serverError});
    manager->enqueueVisionProcessing({a.id});
    settle();
    // Stops 100 ms short of the first two-second delay.
    advance(1900ms);
    EXPECT_EQ(vision.analyses.size(), 1) << "not before its delay";
    // Brings the time to 30.9 s, just past the last retry. Each delay counts from the failure
    // before it, so the tries fall at 0, 2, 2 + 4 = 6, 6 + 8 = 14 and 14 + 16 = 30 s.
    advance(29s);

    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "a.png@2", "a.png@6", "a.png@14", "a.png@30"}));
    const QStringList console = consoleLines();
    EXPECT_EQ(console.count(QStringLiteral("⚠️ Vision: Failed to analyze a: Analysis failed: HTTP 500 Internal")), 5);
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Vision: Max retries reached for ") + a.id.toString()));
    EXPECT_TRUE(console.contains(QStringLiteral("🧪 Vision diagnostics (non-retryable-failure asset=") +
                                 a.id.toString() + QStringLiteral("): server={running=true,model=test-model}")));
    EXPECT_TRUE(stateHistory(a.id).contains(QStringLiteral("failed: Analysis failed: HTTP 500 Internal")));
    // The final failure also removes the asset's count of tries, so none is left to weigh on a
    // later enqueue.
    EXPECT_FALSE(manager->visionQueue().visionRetryAttempts().get().contains(a.id));
}

// Two assets the server refuses every time: the run holds both while their retries wait, counts each as
// done once its tries are used up, and ends once, with both counted. Each failure's reason outlives the run,
// kept with the asset in the list and in the database, until an analysis of it succeeds.
TEST_F(VisionQueueTest, assets_refused_every_time_are_counted_in_their_run_and_their_reasons_kept_after_it) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    const VisionError serverError = VisionError::answered(500, QStringLiteral("Analysis failed: HTTP 500: refused"));
    // Two assets with five tries each need ten answers. All are the same refusal, so it does not
    // matter which asset draws which.
    for (int attempt = 0; attempt < 10; ++attempt)
        vision.answers.append(Answer{serverError});
    const VisionQueue &queue = manager->visionQueue();
    QStringList progress;
    // Reads both values whichever of them changed, so a step is the processed/total pair at that
    // moment. A pair equal to the last one is skipped, which leaves just the real transitions to
    // compare.
    const auto record = [&] {
        const QString step = QString::number(queue.queueProcessedCount().get()) + u'/' +
                             QString::number(queue.queueTotalAtStart().get());
        if (progress.isEmpty() || progress.last() != step)
            progress.append(step);
    };
    QObject watcher;
    queue.queueProcessedCount().observe(&watcher, [&](qint64) { record(); });
    queue.queueTotalAtStart().observe(&watcher, [&](qint64) { record(); });
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    // Longer than the 30 s that the retries of one asset take, as the two assets' retries overlap.
    advance(40s);

    EXPECT_EQ(vision.analyses.size(), 10);
    // Both failures are counted before anything is reset. The 2/0 step shows the order of the
    // reset: the total is cleared first, and the observers run before the processed count follows.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("0/2"), QStringLiteral("1/2"), QStringLiteral("2/2"),
                                     QStringLiteral("2/0"), QStringLiteral("0/0")}))
        << "the run ended before its failures were counted";
    const AnalysisFailure kept{serverError.message, AnalysisFailure::Cause::model,
                               QStringLiteral("test-model")};
    const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
    ASSERT_TRUE(stored) << stored.error().toStdString();
    // A named copy whose address the loop can take, so that the list in memory and the one read
    // from the database get the same checks.
    const AssetList listed = manager->assets.get();
    for (const AssetList *list : {&listed, &*stored}) {
        ASSERT_EQ(list->size(), 2);
        for (const Asset &asset : *list)
            EXPECT_EQ(asset.analysisFailure, kept) << asset.name.toStdString();
    }
    // Each asset's tries end within its own retry delays, the other's tries between them.
    EXPECT_EQ(vision.analyses.mid(0, 4), (QStringList{"a.png@0", "b.png@0", "b.png@2", "a.png@2"}));

    // The finished run does not bar a new enqueue of the same asset. Its success clears the reason
    // kept with a, while b, which was not analysed again, keeps its own.
    vision.answers = {Answer{analysisResult(QStringLiteral("At last"))}};
    manager->enqueueVisionProcessing({a.id});
    settle();
    EXPECT_EQ(manager->assets.get()[0].analysisFailure, std::nullopt);
    EXPECT_EQ(manager->assets.get()[1].analysisFailure, kept);
}

// The kind of error decides: an invalid response goes straight from processing to failed, where a
// 500 answer or a time-out is given retries.
TEST_F(VisionQueueTest, a_lasting_error_fails_at_once_with_the_server_tail_printed) {
    const Asset a = addAsset(QStringLiteral("a"));
    vision.answers = {Answer{VisionError{VisionError::Kind::invalidResponse, QStringLiteral("Invalid model response: not JSON")}}};
    for (int line = 1; line <= 12; ++line)
        vision.serverLogLines.append(QStringLiteral("line %1").arg(line));
    manager->enqueueVisionProcessing({a.id});
    settle();

    const QStringList console = consoleLines();
    const qsizetype tail = console.indexOf(QStringLiteral("🧪 Vision server tail:"));
    // At least 1 and not 0, because the line before the tail is read next.
    ASSERT_GE(tail, 1);
    EXPECT_TRUE(console[tail - 1].startsWith(QStringLiteral("🧪 Vision diagnostics (non-retryable-failure")));
    EXPECT_EQ(console.mid(tail + 1, 8).first(), QStringLiteral("   line 5"));
    EXPECT_EQ(console.mid(tail + 1, 8).last(), QStringLiteral("   line 12"));
    EXPECT_EQ(stateHistory(a.id).mid(0, 3),
              QStringList({"queued", "processing", "failed: Invalid model response: not JSON"}));
    // Well past the two seconds of a first retry, so a second request would have shown up by now.
    advance(20s);
    EXPECT_EQ(vision.analyses.size(), 1);
}

// Approaches the limit from both sides. The one scripted answer takes 59 s and reaches the first
// call a second before the limit; the second call finds no answer left and stays pending until
// 59.9 + 0.1 = 60 s.
TEST_F(VisionQueueTest, an_analysis_answering_within_sixty_seconds_wins_and_a_silent_one_times_out) {
    vision.answers = {Answer{analysisResult(QStringLiteral("in time")), 59s}};
    // Started as a task, so that the test can move time while the call is pending.
    const auto analyse = [this] {
        return startTask(&observer, [this] {
            return manager->analyzeWithTimeout(QUrl::fromLocalFile(QStringLiteral("/x.png")), CancellationToken());
        });
    };
    const auto inTime = analyse();
    settle();
    advance(59s);
    // Checked before the result is waited for, so a call that is still pending fails the test here
    // instead of being waited on.
    ASSERT_FALSE(inTime.isRunning());
    const VisionInferenceControl::Analysis answered = blockingWait(inTime.result());
    ASSERT_TRUE(std::holds_alternative<VisionAnalysisResult>(answered));
    EXPECT_EQ(std::get<VisionAnalysisResult>(answered).caption, QStringLiteral("in time"));

    const auto silent = analyse();
    settle();
    advance(59900ms);
    EXPECT_TRUE(silent.isRunning());
    advance(100ms);
    ASSERT_FALSE(silent.isRunning());
    const VisionInferenceControl::Analysis timedOut = blockingWait(silent.result());
    ASSERT_TRUE(std::holds_alternative<VisionError>(timedOut));
    EXPECT_EQ(std::get<VisionError>(timedOut).localizedDescription(), QStringLiteral("Request timed out"));
}

TEST_F(VisionQueueTest, a_time_out_checks_the_server_and_is_retried_after_two_seconds) {
    const Asset a = addAsset(QStringLiteral("a"));
    vision.answers = {Answer{VisionError::timedOut()}, Answer{analysisResult(QStringLiteral("A"))}};
    manager->enqueueVisionProcessing({a.id});
    settle();
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("⚠️ Vision: Failed to analyze a: Request timed out")));
    // The check is made when the time-out is handled, before the retry delay has passed. Its
    // reason carries the first eight characters of the asset's id.
    EXPECT_EQ(vision.healthChecks, QStringList{QStringLiteral("retry-timeout-") + a.id.toString().left(8)});
    advance(2s);
    EXPECT_EQ(vision.analyses, QStringList({"a.png@0", "a.png@2"}));
    EXPECT_EQ(manager->assets.get()[0].aiCaption, QStringLiteral("A"));
}

TEST_F(VisionQueueTest, without_a_model_the_asset_fails_without_a_request) {
    const Asset a = addAsset(QStringLiteral("a"));
    // No answer is scripted, since without a model the queue gives up before it makes a request.
    vision.model.reset();
    manager->enqueueVisionProcessing({a.id});
    settle();
    EXPECT_TRUE(vision.analyses.isEmpty());
    EXPECT_TRUE(stateHistory(a.id).contains(QStringLiteral("failed: No model downloaded")));
    EXPECT_TRUE(consoleLines().contains(QStringLiteral("🤖 Vision: No model downloaded, skipping")));
}

// The analyses run one after the other and take a second each, so a's answer arrives at 1 s and
// b's at 2 s. Each asset is therefore changed while its own request is under way.
TEST_F(VisionQueueTest, a_result_for_an_asset_trashed_or_deleted_meanwhile_is_dropped) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    vision.answers = {Answer{analysisResult(QStringLiteral("A")), 1s}, Answer{analysisResult(QStringLiteral("B")), 1s}};
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    manager->assets.mutate([](AssetList &list) { list[0].isInTrash = true; });
    advance(1s);
    manager->assets.mutate([](AssetList &list) { list.removeLast(); });
    advance(1s);

    const QStringList console = consoleLines();
    EXPECT_TRUE(console.contains(QStringLiteral("🤖 Vision: Asset a was trashed during analysis, skipping update")));
    EXPECT_TRUE(console.contains(QStringLiteral("🤖 Vision: Asset b was deleted during analysis, skipping update")));
    EXPECT_EQ(manager->assets.get()[0].aiCaption, std::nullopt);
}

// Both first tries time out and leave retries waiting for the 2 s mark. By then neither asset
// needs one, so the queue has to go by the asset's state when the retry comes due, not by the
// state at enqueueing.
TEST_F(VisionQueueTest, a_retry_that_comes_due_after_the_asset_was_trashed_or_captioned_is_dropped) {
    const Asset a = addAsset(QStringLiteral("a")), b = addAsset(QStringLiteral("b"));
    vision.answers = {Answer{VisionError::timedOut()}, Answer{VisionError::timedOut()}};
    manager->enqueueVisionProcessing({a.id, b.id});
    settle();
    manager->assets.mutate([](AssetList &list) {
        list[0].isInTrash = true;
        list[1].aiCaption = QStringLiteral("done elsewhere");
    });
    advance(3s);
    // Still just the two first tries after 3 s, and the dropped retries leave no count behind
    // either.
    EXPECT_EQ(vision.analyses.size(), 2);
    EXPECT_TRUE(manager->visionQueue().visionRetryAttempts().get().isEmpty());
}

TEST_F(VisionQueueTest, with_ai_tagging_off_every_failure_is_final) {
    const Asset a = addAsset(QStringLiteral("a"));
    LibrarySettings settings = manager->librarySettings.get();
    settings.enableAITagging = false;
    // Asserted, because with the old settings still in force the rest would test a different case.
    ASSERT_TRUE(manager->updateLibrarySettings(settings).ok());
    vision.answers = {Answer{VisionError{VisionError::Kind::serverNotRunning, QStringLiteral("llama-server is not running")}}};
    manager->enqueueVisionProcessing({a.id});
    settle();
    // No advance() comes before this check: the failure is recorded without a retry delay having
    // to pass.
    EXPECT_TRUE(stateHistory(a.id).contains(QStringLiteral("failed: llama-server is not running")));
}

} // namespace
} // namespace tarvel::test
