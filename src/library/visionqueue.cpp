// The vision-analysis queue: per-asset processing states, the queue operations (enqueue, cancel, stop,
// pause, resume), the run counters and the loop that hands queued assets to the analysis one at a time.
#include "library/visionqueue.h"

#include "library/librarynotification.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/taskhandle.h"

#include <QPointer>

#include <algorithm>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// How long a completed state stays visible before it is cleared.
constexpr std::chrono::seconds completedStateLifetime = 2s;

} // namespace

VisionQueue::VisionQueue(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_clock(dependencies.clock)
    , m_notifications(dependencies.notifications)
    , m_services(dependencies.services)
    , m_isLibraryOpen(std::move(dependencies.isLibraryOpen))
    , m_isAITaggingEnabled(std::move(dependencies.isAITaggingEnabled))
    , m_assetWithID(std::move(dependencies.assetWithID))
    , m_analyzeAsset(std::move(dependencies.analyzeAsset))
    , m_recordFailure(std::move(dependencies.recordFailure))
    , m_awaitsThumbnails(std::move(dependencies.awaitsThumbnails))
    , m_lastQueueProgressAt(dependencies.clock.now()) {}

VisionQueue::~VisionQueue() = default;

QDateTime VisionQueue::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void VisionQueue::setProcessingState(const AssetProcessingState &state, const Uuid &assetID) {
    const QHash<Uuid, AssetProcessingState> states = m_processingStates.get();
    const auto old = states.constFind(assetID);
    const bool changed = old == states.cend() || *old != state;
    m_processingStates.mutate(
        [&](QHash<Uuid, AssetProcessingState> &stored) { stored.insert(assetID, state); });
    if (state.kind() == AssetProcessingState::Kind::completed) {
        m_clock.callAfter(completedStateLifetime, this, [this, assetID] {
            if (m_processingStates.get().value(assetID).kind() == AssetProcessingState::Kind::completed)
                removeProcessingState(assetID);
        });
    }
    if (changed)
        postAssetProcessingStateChanged(assetID);
}

void VisionQueue::removeProcessingState(const Uuid &assetID) {
    if (!m_processingStates.get().contains(assetID))
        return;
    m_processingStates.mutate(
        [&assetID](QHash<Uuid, AssetProcessingState> &states) { states.remove(assetID); });
    postAssetProcessingStateChanged(assetID);
}

void VisionQueue::clearAllProcessingStates() {
    const QList<Uuid> former = m_processingStates.get().keys();
    m_processingStates.set({});
    for (const Uuid &assetID : former)
        postAssetProcessingStateChanged(assetID);
}

void VisionQueue::postAssetProcessingStateChanged(const Uuid &assetID) {
    m_notifications.post(LibraryNotification::assetProcessingStateChanged, nullptr,
                         {{QStringLiteral("assetID"), QVariant::fromValue(assetID)}});
}

void VisionQueue::enqueueVisionProcessing(const QList<Uuid> &assetIDs) {
    QList<Uuid> kept;
    for (const Uuid &assetID : assetIDs) {
        if (m_awaitsThumbnails(assetID)) {
            m_waitingForThumbnails.insert(assetID);
            continue;
        }
        if (!m_processingQueue.get().contains(assetID) && m_currentlyProcessingAssetID.get() != assetID &&
            !kept.contains(assetID))
            kept.append(assetID);
    }
    if (kept.isEmpty())
        return;
    if (m_queueTotalAtStart.get() <= 0) {
        m_queueProcessedCount.set(0);
        m_queueTotalAtStart.set(0);
        forgetCancellationsButInFlight();
    }
    m_queueTotalAtStart.set(m_queueTotalAtStart.get() + kept.size());
    for (const Uuid &assetID : kept) {
        m_processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.append(assetID); });
        setProcessingState(AssetProcessingState::queued(), assetID);
    }
    startQueueHealthWatchdog();
    recordQueueProgress();
    startProcessingLoopIfNeeded();
}

void VisionQueue::thumbnailDrawingEnded(const Uuid &assetID) {
    if (m_waitingForThumbnails.remove(assetID))
        enqueueVisionProcessing({assetID});
}

void VisionQueue::cancelVisionProcessing(const Uuid &assetID) {
    // Waiting for its thumbnails, the asset is in no run.
    if (m_waitingForThumbnails.remove(assetID))
        return;
    if (m_processingQueue.get().contains(assetID)) {
        m_processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.removeAll(assetID); });
    } else if (m_retriesWaiting.remove(assetID)) {
        // Waiting for its retry, the asset is in the run but not counted yet, as a queued one.
    } else if (m_currentlyProcessingAssetID.get() == assetID) {
        // The running analysis cannot be stopped; its result is dropped when it arrives.
        m_cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.insert(assetID); });
    } else {
        m_queueProcessedCount.set(std::max<qint64>(0, m_queueProcessedCount.get() - 1));
    }
    m_queueTotalAtStart.set(std::max<qint64>(0, m_queueTotalAtStart.get() - 1));
    // A retry or a capture watchdog would bring the asset back into the queue it was just taken out of.
    forgetRetry(assetID);
    cancelCaptureProcessingWatchdog(assetID);
    removeProcessingState(assetID);
    if (m_queueTotalAtStart.get() < 1)
        resetQueueRun();
}

void VisionQueue::stopVisionQueue() {
    m_processingQueue.set({});
    m_waitingForThumbnails.clear();
    m_isProcessingPaused.set(false);
    if (const std::optional<TrackedTask> loop = m_processingLoopTask.get())
        loop->cancel();
    m_processingLoopTask.set(std::nullopt);
    m_isLoopRunning.set(false);
    // A stopped queue stays stopped: no delayed retry and no capture watchdog may fill it again.
    m_visionRetryAttempts.set({});
    m_retriesWaiting.clear();
    for (const TrackedTask &watchdog : m_captureProcessingWatchdogs.get())
        watchdog.cancel();
    m_captureProcessingWatchdogs.set({});
    resetQueueRun();
}

void VisionQueue::setProcessingPaused(bool paused) {
    m_isProcessingPaused.set(paused);
}

void VisionQueue::resumeVisionQueue() {
    m_isProcessingPaused.set(false);
    m_notifications.post(LibraryNotification::assetProcessingStateChanged);
    startQueueHealthWatchdog();
    recordQueueProgress();
    startProcessingLoopIfNeeded();
}

void VisionQueue::resetQueueRun() {
    m_queueTotalAtStart.set(0);
    m_queueProcessedCount.set(0);
    forgetCancellationsButInFlight();
    m_currentlyProcessingAssetID.set(std::nullopt);
    clearAllProcessingStates();
    if (const std::optional<TrackedTask> watchdog = m_queueHealthWatchdogTask.get())
        watchdog->cancel();
    m_queueHealthWatchdogTask.set(std::nullopt);
}

void VisionQueue::forgetCancellationsButInFlight() {
    QSet<Uuid> kept;
    if (m_analysisInFlight && m_cancelledAssetIDs.get().contains(m_analysisInFlight->assetID))
        kept.insert(m_analysisInFlight->assetID);
    m_cancelledAssetIDs.set(kept);
}

void VisionQueue::recordQueueProgress() {
    m_lastQueueProgressAt.set(m_clock.now());
    m_lastQueueProcessedSnapshot.set(m_queueProcessedCount.get());
    m_lastQueueActiveAssetSnapshot.set(m_currentlyProcessingAssetID.get());
}

void VisionQueue::startProcessingLoopIfNeeded() {
    if (m_isLoopRunning.get() || m_processingQueue.get().isEmpty() || m_isProcessingPaused.get() ||
        !m_isLibraryOpen())
        return;
    m_isLoopRunning.set(true);
    startQueueHealthWatchdog();
    m_processingLoopTask.set(TrackedTask{
        startTask(this, [this](CancellationToken token) { return runVisionProcessingLoop(token); })});
}

QCoro::Task<void> VisionQueue::runVisionProcessingLoop(CancellationToken token) {
    QPointer<VisionQueue> self(this);
    while (!m_processingQueue.get().isEmpty()) {
        if (m_isProcessingPaused.get() || !m_isLibraryOpen() || token.isCancelled())
            break;
        const Uuid assetID = m_processingQueue.get().first();
        m_processingQueue.mutate([](QList<Uuid> &queue) { queue.removeFirst(); });

        if (m_cancelledAssetIDs.get().contains(assetID)) {
            m_cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.remove(assetID); });
            removeProcessingState(assetID);
            continue;
        }
        const std::optional<Asset> asset = m_assetWithID(assetID);
        if (!asset) {
            removeProcessingState(assetID);
            m_queueTotalAtStart.set(std::max<qint64>(0, m_queueTotalAtStart.get() - 1));
            continue;
        }

        m_currentlyProcessingAssetID.set(assetID);
        setProcessingState(AssetProcessingState::processing(), assetID);
        recordQueueProgress();
        m_analysisInFlight = AnalysisInFlight{assetID, token};
        co_await m_analyzeAsset(*asset, token);
        if (!self)
            co_return;
        if (m_analysisInFlight && m_analysisInFlight->loop == token)
            m_analysisInFlight.reset();
        if (token.isCancelled())
            break; // a stop or a recovery took over the queue; this loop keeps no books
        m_currentlyProcessingAssetID.set(std::nullopt);
        if (m_cancelledAssetIDs.get().contains(assetID)) {
            m_cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.remove(assetID); });
            removeProcessingState(assetID);
            continue;
        }
        if (!m_isLibraryOpen())
            break;

        // No entry counts as idle.
        const AssetProcessingState::Kind kind = m_processingStates.get().value(assetID).kind();
        if (kind == AssetProcessingState::Kind::queued)
            continue; // a retry is scheduled; the asset is counted when it comes back
        m_queueProcessedCount.set(m_queueProcessedCount.get() + 1);
        if (kind != AssetProcessingState::Kind::completed && kind != AssetProcessingState::Kind::failed)
            setProcessingState(AssetProcessingState::completed(), assetID);
        recordQueueProgress();
    }

    // A stop or a recovery may have started a newer loop meanwhile: its flags are not this loop's to clear.
    const std::optional<TrackedTask> current = m_processingLoopTask.get();
    if (current && current->handle.token() == token) {
        m_isLoopRunning.set(false);
        m_processingLoopTask.set(std::nullopt);
    }
    if (!token.isCancelled())
        completeRunIfQueueEmpty();
}

void VisionQueue::completeRunIfQueueEmpty() {
    // An asset whose retry waits is still to be counted: ending the run now would hide the indicator while
    // it is analysed again, and its lasting failure would count in no run.
    if (!m_processingQueue.get().isEmpty() || !m_retriesWaiting.isEmpty() || m_isProcessingPaused.get())
        return;
    resetQueueRun();
    Console::print(QStringLiteral("✅ Processing queue completed"));
}

} // namespace tarvel
