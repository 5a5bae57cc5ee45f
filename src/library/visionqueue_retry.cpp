// The retries of failed analyses: a passing failure puts the asset back into the queue after a growing
// delay, a few times at most; a time-out also has the vision server checked and restarted when it hangs. An
// analysis that stalled counts as a try too.
#include "library/visionqueue.h"

#include "library/visioninferencecontrol.h"
#include "library/visionretrypolicy.h"
#include "library/visionservercontrol.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/taskhandle.h"

#include <algorithm>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// The vision server check after a time-out: how long a healthy server may take to answer.
constexpr std::chrono::milliseconds serverCheckTimeout = 2500ms;

QCoro::Task<void> checkServerAfterTimeout(VisionInferenceControl *inference, VisionServerControl *server,
                                          QString reason) {
    const std::optional<VisionError> unhealthy = co_await inference->ensureServerHealthy(reason, serverCheckTimeout);
    if (unhealthy)
        co_await server->stopServer();
}

} // namespace

bool VisionQueue::handleVisionFailure(const Uuid &assetID, const VisionError &error) {
    if (!m_isAITaggingEnabled())
        return false;
    if (!VisionRetryPolicy::isWorthRetrying(error))
        return false;
    if (error.kind == VisionError::Kind::timeout) {
        // A request that hung may mean a wedged server: check it and restart it when it does not answer.
        startMainThreadTask([inference = m_services.visionInference, server = m_services.visionServer,
                             reason = QStringLiteral("retry-timeout-") + assetID.toString().left(8)] {
            return checkServerAfterTimeout(inference, server, reason);
        });
    }
    const std::optional<qint64> attempt = takeRetry(assetID);
    if (!attempt)
        return false;
    setProcessingState(AssetProcessingState::queued(), assetID);
    m_retriesWaiting.insert(assetID, *attempt);
    m_clock.callAfter(VisionRetryPolicy::delayBeforeRetry(*attempt), this,
                      [this, assetID, attempt = *attempt] { retryVisionAsset(assetID, attempt); });
    return true;
}

std::optional<qint64> VisionQueue::takeRetry(const Uuid &assetID) {
    const qint64 attempts = m_visionRetryAttempts.get().value(assetID, 0);
    if (attempts >= maxVisionRetryAttempts) {
        Console::print(QStringLiteral("⚠️ Vision: Max retries reached for ") + assetID.toString());
        startTask(this, [this, assetID] {
            return logVisionDiagnostics(QStringLiteral("max-retries asset=") + assetID.toString());
        });
        return std::nullopt;
    }
    const qint64 attempt = attempts + 1;
    m_visionRetryAttempts.mutate([&](QHash<Uuid, qint64> &retries) { retries.insert(assetID, attempt); });
    return attempt;
}

void VisionQueue::retryOrFailStalledAsset(const Uuid &assetID) {
    // The stall counts as a failed try, as the analysis' own time-out would: an asset that stalls every
    // time (a model slower than the watchdog allows, or a server whose one slot another request holds)
    // fails after as many tries as any other failure, and the queue goes on without it.
    const VisionError timedOut = VisionError::timedOut();
    const std::optional<Asset> asset = m_assetWithID(assetID);
    Console::print(QStringLiteral("⚠️ Vision: Failed to analyze ") +
                   (asset ? asset->name : assetID.toString()) + QStringLiteral(": ") +
                   timedOut.localizedDescription());
    if (takeRetry(assetID)) {
        if (!m_processingQueue.get().contains(assetID)) {
            m_processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.prepend(assetID); });
            setProcessingState(AssetProcessingState::queued(), assetID);
        }
        Console::print(QStringLiteral("🔄 Recovery: requeued stalled asset ") + assetID.toString());
        return;
    }
    failVisionAsset(assetID, timedOut);
    m_queueProcessedCount.set(m_queueProcessedCount.get() + 1);
}

void VisionQueue::retryVisionAsset(const Uuid &assetID, qint64 attempt) {
    // A newer failure's delay, or none (a stop, a cancel), holds the asset's place in the run now.
    const bool heldRunPlace = m_retriesWaiting.value(assetID, 0) == attempt;
    if (heldRunPlace)
        m_retriesWaiting.remove(assetID);
    const auto drop = [this, heldRunPlace] {
        if (heldRunPlace)
            leaveRunWithDroppedRetry();
    };
    if (m_visionRetryAttempts.get().value(assetID, 0) != attempt) {
        drop();
        return;
    }
    if (!m_isLibraryOpen() || !m_isAITaggingEnabled()) {
        forgetRetry(assetID);
        drop();
        return;
    }
    const std::optional<Asset> asset = m_assetWithID(assetID);
    if (!asset || asset->isInTrash) {
        forgetRetry(assetID);
        removeProcessingState(assetID);
        drop();
        return;
    }
    if (!asset->aiCaption.value_or(QString()).trimmed().isEmpty()) {
        forgetRetry(assetID);
        drop();
        return;
    }
    // Queued again meanwhile, the asset counts in the run as that entry.
    if (m_currentlyProcessingAssetID.get() == assetID || m_processingQueue.get().contains(assetID)) {
        drop();
        return;
    }
    // Next in line rather than behind the whole queue: an asset's tries end within its retry delays, so
    // that a run of hundreds counts its failures as they come instead of after four passes over all.
    m_processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.prepend(assetID); });
    setProcessingState(AssetProcessingState::queued(), assetID);
    recordQueueProgress();
    startProcessingLoopIfNeeded();
}

void VisionQueue::leaveRunWithDroppedRetry() {
    m_queueTotalAtStart.set(std::max<qint64>(0, m_queueTotalAtStart.get() - 1));
    if (!m_isLoopRunning.get())
        completeRunIfQueueEmpty();
}

void VisionQueue::forgetRetry(const Uuid &assetID) {
    if (m_visionRetryAttempts.get().contains(assetID))
        m_visionRetryAttempts.mutate([&assetID](QHash<Uuid, qint64> &retries) { retries.remove(assetID); });
}

void VisionQueue::failVisionAsset(const Uuid &assetID, const VisionError &error) {
    forgetRetry(assetID);
    // A capture's watchdog would queue the asset again at each check, and a failure no retry can mend (a
    // refused image, an invalid answer, no model) would only come again: one refusal was seen analysed six
    // times in 80 s. The state itself cannot stop the watchdog, since the end of the run clears it.
    if (!VisionRetryPolicy::isWorthRetrying(error))
        cancelCaptureProcessingWatchdog(assetID);
    m_recordFailure(assetID, error);
    setProcessingState(AssetProcessingState::failed(error.localizedDescription()), assetID);
}

} // namespace tarvel
