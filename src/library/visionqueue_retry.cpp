// The retries of failed analyses: a passing failure puts the asset back into the queue after a growing
// delay, a few times at most; a time-out also has the vision server checked and restarted when it hangs.
#include "library/visionqueue.h"

#include "library/visioninferencecontrol.h"
#include "library/visionretrypolicy.h"
#include "library/visionservercontrol.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/taskhandle.h"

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
    const qint64 attempts = m_visionRetryAttempts.get().value(assetID, 0);
    if (attempts >= maxVisionRetryAttempts) {
        Console::print(QStringLiteral("⚠️ Vision: Max retries reached for ") + assetID.toString());
        startTask(this, [this, assetID] {
            return logVisionDiagnostics(QStringLiteral("max-retries asset=") + assetID.toString());
        });
        return false;
    }
    const qint64 attempt = attempts + 1;
    m_visionRetryAttempts.mutate([&](QHash<Uuid, qint64> &retries) { retries.insert(assetID, attempt); });
    setProcessingState(AssetProcessingState::queued(), assetID);
    m_clock.callAfter(VisionRetryPolicy::delayBeforeRetry(attempt), this,
                      [this, assetID, attempt] { retryVisionAsset(assetID, attempt); });
    return true;
}

void VisionQueue::retryVisionAsset(const Uuid &assetID, qint64 attempt) {
    if (m_visionRetryAttempts.get().value(assetID, 0) != attempt)
        return;
    if (!m_isLibraryOpen() || !m_isAITaggingEnabled()) {
        forgetRetry(assetID);
        return;
    }
    const std::optional<Asset> asset = m_assetWithID(assetID);
    if (!asset || asset->isInTrash) {
        forgetRetry(assetID);
        removeProcessingState(assetID);
        return;
    }
    if (!asset->aiCaption.value_or(QString()).trimmed().isEmpty()) {
        forgetRetry(assetID);
        return;
    }
    if (m_currentlyProcessingAssetID.get() == assetID || m_processingQueue.get().contains(assetID))
        return;
    m_processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.append(assetID); });
    setProcessingState(AssetProcessingState::queued(), assetID);
    startProcessingLoopIfNeeded();
}

void VisionQueue::forgetRetry(const Uuid &assetID) {
    if (m_visionRetryAttempts.get().contains(assetID))
        m_visionRetryAttempts.mutate([&assetID](QHash<Uuid, qint64> &retries) { retries.remove(assetID); });
}

} // namespace tarvel
