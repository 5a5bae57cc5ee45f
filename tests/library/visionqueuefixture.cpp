/*
 * Supplies the scripted vision and embedding fakes and the fixture that runs a library manager on
 * them. The fakes note what they were asked and answer from fields that the test sets. The fixture
 * plugs them into the manager's services, opens a library and records the state posts for each
 * asset. Time moves through advance, which lets the pending work run after each step, so the
 * recorded seconds are repeatable.
 */
#include "visionqueuefixture.h"

#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"

#include <QCoreApplication>

namespace tarvel::test {

using namespace std::chrono_literals;

QCoro::Task<std::optional<VisionError>> ScriptedVisionInference::startServer() {
    ++serverStarts;
    co_return std::nullopt;
}

// The time limit is ignored. Without a healthFailure set, the empty result reports a healthy
// server.
QCoro::Task<std::optional<VisionError>> ScriptedVisionInference::ensureServerHealthy(QString reason,
                                                                                    std::chrono::milliseconds) {
    healthChecks.append(reason);
    co_return healthFailure;
}

QCoro::Task<VisionInferenceControl::Analysis> ScriptedVisionInference::analyzeImage(QUrl imageFile,
                                                                                   CancellationToken token) {
    // Noted before any waiting, so an analysis that hangs or is cancelled is listed too. The time
    // is in whole seconds since start: a retry two seconds in reads a.png@2.
    analyses.append(imageFile.fileName() + u'@' + QString::number(start.secsTo(m_clock.now())));
    const Answer answer = answers.isEmpty() ? Answer{VisionError{VisionError::Kind::other, QStringLiteral("hung")}, 24h}
                                            : answers.takeFirst();
    // An answer without delay returns without suspending, so a whole run can pass in one settle.
    if (answer.delay > 0ms) {
        try {
            co_await m_clock.sleep(answer.delay, token);
        } catch (const CancellationError &) {
            // Cancelling comes back as an ordinary error instead of an exception, so the queue has
            // to know for itself that it cancelled the analysis.
            co_return VisionError{VisionError::Kind::other, QStringLiteral("cancelled")};
        }
    }
    co_return answer.outcome;
}

QCoro::Task<QString> ScriptedVisionInference::serverStateSummary() {
    co_return QStringLiteral("running=true,model=test-model");
}

QCoro::Task<QStringList> ScriptedVisionInference::recentServerLogLines() {
    co_return serverLogLines;
}

QCoro::Task<Result<QList<float>>> FakeEmbeddingSearch::embedText(QString text) {
    // The text is noted before the failure is looked at, so refused requests are counted as well.
    embeddedTexts.append(text);
    if (failure)
        co_return Result<QList<float>>::failure(*failure);
    co_return QList<float>{1.0f, 0.5f};
}

QCoro::Task<void> FakeEmbeddingSearch::cacheEmbedding(Uuid assetID, QByteArray vector) {
    // A second vector for the same asset replaces the first, so the count is one of assets and not
    // of calls.
    cache.insert(assetID, vector);
    co_return;
}

QCoro::Task<void> FakeEmbeddingSearch::forgetEmbedding(Uuid assetID) {
    cache.remove(assetID);
    co_return;
}

QCoro::Task<bool> FakeEmbeddingSearch::isServerRunning() {
    co_return running;
}

QCoro::Task<qsizetype> FakeEmbeddingSearch::cachedEmbeddingCount() {
    co_return cache.size();
}

QCoro::Task<Result<QList<EmbeddingSearchControl::Match>>> FakeEmbeddingSearch::semanticSearch(QString query,
                                                                                             qsizetype limit,
                                                                                             float threshold) {
    // The threshold is written with up to six significant digits, so 0.3f reads 0.3 and not its
    // longer float value.
    searches.append(query + u'|' + QString::number(limit) + u'|' + QString::number(threshold));
    if (failure)
        co_return Result<QList<Match>>::failure(*failure);
    co_return matches;
}

// A complete result in which the caption alone varies, so tests can tell by it which answer
// reached which asset.
VisionAnalysisResult analysisResult(const QString &caption) {
    VisionAnalysisResult result;
    result.platform = QStringLiteral("iOS");
    result.surface = QStringLiteral("App");
    result.screenType = QStringLiteral("Login");
    result.colorScheme = QStringLiteral("Dark");
    result.navPattern = QStringLiteral("None");
    result.componentsCore = {QStringLiteral("Button"), QStringLiteral("Text Field")};
    result.caption = caption;
    result.confidence = QStringLiteral("high");
    result.processingTimeSeconds = 1.5;
    return result;
}

namespace {

// A missing state is told apart from an idle one: the first reads none, the second idle.
QString stateText(const std::optional<AssetProcessingState> &state) {
    if (!state)
        return QStringLiteral("none");
    switch (state->kind()) {
    case AssetProcessingState::Kind::idle:
        return QStringLiteral("idle");
    case AssetProcessingState::Kind::queued:
        return QStringLiteral("queued");
    case AssetProcessingState::Kind::processing:
        return QStringLiteral("processing");
    case AssetProcessingState::Kind::completed:
        return QStringLiteral("completed");
    case AssetProcessingState::Kind::failed:
        return QStringLiteral("failed: ") + state->failureReason();
    }
    return {};
}

} // namespace

VisionQueueTest::VisionQueueTest() {
    LibraryServices services = recording.services();
    services.visionInference = &vision;
    services.embeddingSearch = &embeddings;
    manager = std::make_unique<LibraryManager>(
        LibraryManager::Dependencies{clock, notifications, database, *store, services});
    // The text comes from the states the queue holds when the post arrives, not from the post
    // itself. A removed state is no longer in the map and is recorded as none.
    notifications.observe(LibraryNotification::assetProcessingStateChanged, &observer,
                          [this](const Notification &posted) {
                              const QVariant id = posted.userInfo.value(QStringLiteral("assetID"));
                              if (!id.isValid())
                                  return;
                              const Uuid assetID = id.value<Uuid>();
                              const QHash<Uuid, AssetProcessingState> states = manager->visionQueue().processingStates().get();
                              m_stateHistory[assetID].append(stateText(
                                  states.contains(assetID) ? std::optional(states.value(assetID)) : std::nullopt));
                          });
    vision.start = clock.now();
    const VoidResult opened = open(makeLibrary(QStringLiteral("Queue")));
    EXPECT_TRUE(opened) << opened.error().toStdString();
    // Lets the work started by opening the library finish before the console is cleared, so that a
    // test sees no lines from the set-up.
    settle();
    m_console.clear();
}

// The fakes are members of this class and go before the inherited manager, which still holds
// pointers to them. Closing and settling here ends its work while they exist.
VisionQueueTest::~VisionQueueTest() {
    close();
    settle();
}

// The name sets the file name, so a becomes a.png in the recorded analyses. No image file is
// written. Assets keep the order of the calls in the manager's list, which lets tests find them by
// index.
Asset VisionQueueTest::addAsset(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.filePath = QStringLiteral("2024/01/") + name + QStringLiteral(".png");
    asset.dateAdded = asset.dateModified = clock.now();
    const VoidResult inserted = blockingWait(database.insertAsset(asset));
    EXPECT_TRUE(inserted) << inserted.error().toStdString();
    manager->assets.mutate([&asset](AssetList &list) { list.append(asset); });
    return asset;
}

void VisionQueueTest::settle() {
    // The event loop and the database can each hand work to the other, so the two take turns. The
    // rounds are fixed: a chain of steps needing more than twenty would be left unfinished.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        blockingWait(database.currentDatabaseURL());
    }
}

void VisionQueueTest::advance(std::chrono::milliseconds span) {
    while (span > 0ms) {
        // A single jump would let work that falls due on the way start at the end of the span.
        // With steps, a retry due after 2 s starts at 2 even when the test advances by 80 s. The
        // last step takes the remainder, so 1500 ms becomes 1 s and 500 ms.
        const std::chrono::milliseconds step = std::min<std::chrono::milliseconds>(span, 1s);
        clock.advance(step);
        settle();
        span -= step;
    }
}

QStringList VisionQueueTest::stateHistory(const Uuid &assetID) const {
    // An asset without any post gives an empty list.
    return m_stateHistory.value(assetID);
}

QStringList VisionQueueTest::consoleLines() {
    return m_console.lines();
}

} // namespace tarvel::test
