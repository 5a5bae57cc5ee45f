// Captured assets are analysed soon after they arrive: a watchdog per capture puts the asset back into the
// vision queue a few times over the next 77 s while it still lacks a caption, and warms the server up.
#include "library/librarymanager.h"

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

QCoro::Task<void> warmUpVisionServer(QPointer<LibraryManager> manager, VisionInferenceControl *inference,
                                     CancellationToken token) {
    const std::optional<VisionError> failed = co_await inference->startServer();
    Q_UNUSED(failed) // the analysis reports a server that does not come up
    if (!manager)
        co_return;
    const std::optional<TrackedTask> current = manager->captureWarmupTask.get();
    if (current && current->handle.token() == token)
        manager->captureWarmupTask.set(std::nullopt);
}

} // namespace

void LibraryManager::startCaptureProcessingWatchdog(const Uuid &assetID) {
    cancelCaptureProcessingWatchdog(assetID);
    const TrackedTask watchdog{startTask(this, [this, assetID](CancellationToken token) {
        return runCaptureProcessingWatchdog(assetID, token);
    })};
    captureProcessingWatchdogs.mutate(
        [&](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.insert(assetID, watchdog); });
}

void LibraryManager::cancelCaptureProcessingWatchdog(const Uuid &assetID) {
    const QHash<Uuid, TrackedTask> watchdogs = captureProcessingWatchdogs.get();
    if (!watchdogs.contains(assetID))
        return;
    watchdogs.value(assetID).cancel();
    captureProcessingWatchdogs.mutate([&assetID](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.remove(assetID); });
}

QCoro::Task<void> LibraryManager::runCaptureProcessingWatchdog(Uuid assetID, CancellationToken token) {
    QPointer<LibraryManager> self(this);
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
        if (token.isCancelled() || !currentLibrary.get() || !librarySettings.get().enableAITagging)
            break;
        const std::optional<Asset> asset = assetWithID(assetID);
        if (!asset || asset->isInTrash || !asset->aiCaption.value_or(QString()).trimmed().isEmpty() ||
            !m_services.visionInference->resolveSelectedModelId())
            break;
        // No entry counts as idle.
        const AssetProcessingState state = processingStates.get().value(assetID);
        if (state == AssetProcessingState::failed(QStringLiteral("No model downloaded")))
            break;
        if (state.kind() != AssetProcessingState::Kind::queued &&
            state.kind() != AssetProcessingState::Kind::processing)
            enqueueVisionProcessing({assetID});
    }
    // A newer watchdog for the same asset may have replaced this one: its entry is not this one's to remove.
    const QHash<Uuid, TrackedTask> watchdogs = captureProcessingWatchdogs.get();
    if (watchdogs.contains(assetID) && watchdogs.value(assetID).handle.token() == token)
        captureProcessingWatchdogs.mutate([&assetID](QHash<Uuid, TrackedTask> &watchdogs) { watchdogs.remove(assetID); });
}

void LibraryManager::startCaptureWarmupIfNeeded() {
    if (!m_services.visionInference->resolveSelectedModelId() || captureWarmupTask.get())
        return;
    const QDateTime now = m_clock.now();
    if (lastCaptureWarmupAttemptAt.get().msecsTo(now) < std::chrono::milliseconds(captureWarmupMinInterval).count())
        return;
    lastCaptureWarmupAttemptAt.set(now);
    captureWarmupTask.set(TrackedTask{startTask(
        this, [self = QPointer<LibraryManager>(this), inference = m_services.visionInference](CancellationToken token) {
            return warmUpVisionServer(self, inference, token);
        })});
}

} // namespace tarvel
