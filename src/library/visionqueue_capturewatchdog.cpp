// Captured assets are analysed soon after they arrive: a watchdog per capture puts the asset back into the
// vision queue a few times over the next 77 s while it still lacks a caption, and warms the server up.
#include "library/visionqueue.h"

#include "library/visioninferencecontrol.h"
#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/taskhandle.h"

#include <QPointer>

#include <array>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// The pauses before each check: the checks fall 2, 7, 17, 37 and 77 s after the capture.
constexpr std::array<std::chrono::seconds, 5> captureCheckPauses{2s, 5s, 10s, 20s, 40s};

} // namespace

void VisionQueue::startCaptureProcessingWatchdog(const Uuid &assetID) {
    cancelCaptureProcessingWatchdog(assetID);
    const TrackedTask watchdog{startTask(this, [this, assetID](CancellationToken token) {
        return runCaptureProcessingWatchdog(assetID, token);
    })};
    m_captureProcessingWatchdogs.mutate(
        [&](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.insert(assetID, watchdog); });
}

void VisionQueue::cancelCaptureProcessingWatchdog(const Uuid &assetID) {
    const QHash<Uuid, TrackedTask> watchdogs = m_captureProcessingWatchdogs.get();
    if (!watchdogs.contains(assetID))
        return;
    watchdogs.value(assetID).cancel();
    m_captureProcessingWatchdogs.mutate([&assetID](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.remove(assetID); });
}

QCoro::Task<void> VisionQueue::runCaptureProcessingWatchdog(Uuid assetID, CancellationToken token) {
    QPointer<VisionQueue> self(this);
    startCaptureWarmupIfNeeded();
    for (const std::chrono::seconds pause : captureCheckPauses) {
        if (token.isCancelled())
            break;
        try {
            co_await m_clock.sleep(pause, token);
        } catch (const CancellationError &) {
        }
        if (!self)
            co_return;
        if (token.isCancelled() || !m_isLibraryOpen() || !m_isAITaggingEnabled())
            break;
        const std::optional<Asset> asset = m_assetWithID(assetID);
        if (!asset || asset->isInTrash || !asset->aiCaption.value_or(QString()).trimmed().isEmpty() ||
            !m_services.visionInference->resolveSelectedModelId())
            break;
        // No entry counts as idle.
        const AssetProcessingState state = m_processingStates.get().value(assetID);
        if (state == AssetProcessingState::failed(QStringLiteral("No model downloaded")))
            break;
        if (state.kind() != AssetProcessingState::Kind::queued &&
            state.kind() != AssetProcessingState::Kind::processing)
            enqueueVisionProcessing({assetID});
    }
    // A newer watchdog for the same asset may have replaced this one: its entry is not this one's to remove.
    const QHash<Uuid, TrackedTask> watchdogs = m_captureProcessingWatchdogs.get();
    if (watchdogs.contains(assetID) && watchdogs.value(assetID).handle.token() == token)
        m_captureProcessingWatchdogs.mutate([&assetID](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.remove(assetID); });
}

void VisionQueue::endCaptureWarmup() {
    if (const std::optional<TrackedTask> warmup = m_captureWarmupTask.get())
        warmup->cancel();
    m_captureWarmupTask.set(std::nullopt);
    m_lastCaptureWarmupAttemptAt.set(distantPast());
}

void VisionQueue::startCaptureWarmupIfNeeded() {
    if (!m_services.visionInference->resolveSelectedModelId() || m_captureWarmupTask.get())
        return;
    const QDateTime now = m_clock.now();
    if (m_lastCaptureWarmupAttemptAt.get().msecsTo(now) < std::chrono::milliseconds(captureWarmupMinInterval).count())
        return;
    m_lastCaptureWarmupAttemptAt.set(now);
    m_captureWarmupTask.set(
        TrackedTask{startTask(this, [this](CancellationToken token) { return warmUpVisionServer(token); })});
}

QCoro::Task<void> VisionQueue::warmUpVisionServer(CancellationToken token) {
    QPointer<VisionQueue> self(this);
    const std::optional<VisionError> failed = co_await m_services.visionInference->startServer();
    Q_UNUSED(failed) // the analysis reports a server that does not come up
    if (!self)
        co_return;
    const std::optional<TrackedTask> current = m_captureWarmupTask.get();
    if (current && current->handle.token() == token)
        m_captureWarmupTask.set(std::nullopt);
}

} // namespace tarvel
