// The vision-analysis queue of the library manager: per-asset processing states, the queue operations
// (enqueue, cancel, stop, resume), the run counters and the loop that analyses queued assets one at a time.
#include "library/librarymanager.h"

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

// Compares with the stored state before writing, so setting the same state twice notifies
// observers once. An asset seen for the first time counts as changed, whatever its state.
void LibraryManager::setProcessingState(const AssetProcessingState &state, const Uuid &assetID) {
    const QHash<Uuid, AssetProcessingState> states = processingStates.get();
    const auto old = states.constFind(assetID);
    const bool changed = old == states.cend() || *old != state;
    processingStates.mutate(
        [&](QHash<Uuid, AssetProcessingState> &stored) { stored.insert(assetID, state); });
    if (state.kind() == AssetProcessingState::Kind::completed) {
        m_clock.callAfter(completedStateLifetime, this, [this, assetID] {
            // The state is read again when the timer fires: an asset queued anew within the two
            // seconds is left alone, and one already removed reads as a default state, which is
            // not completed.
            if (processingStates.get().value(assetID).kind() == AssetProcessingState::Kind::completed)
                removeProcessingState(assetID);
        });
    }
    if (changed)
        postAssetProcessingStateChanged(assetID);
}

void LibraryManager::removeProcessingState(const Uuid &assetID) {
    if (!processingStates.get().contains(assetID))
        return;
    processingStates.mutate(
        [&assetID](QHash<Uuid, AssetProcessingState> &states) { states.remove(assetID); });
    // Posted after the entry is gone, so an observer that reads the states in response finds none
    // for this asset.
    postAssetProcessingStateChanged(assetID);
}

void LibraryManager::clearAllProcessingStates() {
    // The IDs are taken first because the next line drops them; the map is already empty when the
    // first notification goes out.
    const QList<Uuid> former = processingStates.get().keys();
    processingStates.set({});
    for (const Uuid &assetID : former)
        postAssetProcessingStateChanged(assetID);
}

// Carries the asset's ID. Stopping and resuming post the same notification without one, so
// observers must handle both forms.
void LibraryManager::postAssetProcessingStateChanged(const Uuid &assetID) {
    m_notifications.post(LibraryNotification::assetProcessingStateChanged, nullptr,
                         {{QStringLiteral("assetID"), QVariant::fromValue(assetID)}});
}

// Takes only assets that are neither waiting nor running, each once. With A waiting and B running,
// a call with A, B, C, C keeps just C and raises the total by 1.
void LibraryManager::enqueueVisionProcessing(const QList<Uuid> &assetIDs) {
    QList<Uuid> kept;
    for (const Uuid &assetID : assetIDs) {
        if (!processingQueue.get().contains(assetID) && currentlyProcessingAssetID.get() != assetID &&
            !kept.contains(assetID))
            kept.append(assetID);
    }
    if (kept.isEmpty())
        return;
    // A total of zero means no run is under way, so the counters start afresh. Otherwise the new
    // assets join the current run: 2 of 5 done plus 3 new ones becomes 2 of 8.
    if (queueTotalAtStart.get() <= 0) {
        queueProcessedCount.set(0);
        queueTotalAtStart.set(0);
        cancelledAssetIDs.set({});
    }
    queueTotalAtStart.set(queueTotalAtStart.get() + kept.size());
    for (const Uuid &assetID : kept) {
        processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.append(assetID); });
        setProcessingState(AssetProcessingState::queued(), assetID);
    }
    startQueueHealthWatchdog();
    recordQueueProgress();
    // Does nothing while a loop runs; that loop reads the queue again on every round and so
    // reaches the new assets itself.
    startProcessingLoopIfNeeded();
}

// Takes one asset out of the run, whether it is waiting, being analysed or neither. The total
// drops by one in each case, so the loop must not lower it again for a cancelled asset.
void LibraryManager::cancelVisionProcessing(const Uuid &assetID) {
    if (processingQueue.get().contains(assetID)) {
        processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.removeAll(assetID); });
    } else if (currentlyProcessingAssetID.get() == assetID) {
        // The running analysis cannot be stopped; its result is dropped when it arrives.
        cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.insert(assetID); });
    } else {
        // An asset neither waiting nor running is treated as already counted, so both counters go
        // down: 3 of 5 becomes 2 of 4.
        queueProcessedCount.set(std::max<qint64>(0, queueProcessedCount.get() - 1));
    }
    queueTotalAtStart.set(std::max<qint64>(0, queueTotalAtStart.get() - 1));
    // A retry or a capture watchdog would bring the asset back into the queue it was just taken out of.
    forgetRetry(assetID);
    cancelCaptureProcessingWatchdog(assetID);
    removeProcessingState(assetID);
    if (queueTotalAtStart.get() < 1)
        resetQueueRun();
}

void LibraryManager::stopVisionQueue(bool disableAutoQueue) {
    processingQueue.set({});
    // A pause left set would keep the next enqueue from starting a loop.
    isProcessingPaused.set(false);
    if (const std::optional<TrackedTask> loop = processingLoopTask.get())
        loop->cancel();
    processingLoopTask.set(std::nullopt);
    // Forgetting the task and clearing the flag lets a new loop start at once, even while the old
    // one still awaits its analysis. The old one finds its token cancelled afterwards and leaves
    // the shared state alone.
    isLoopRunning.set(false);
    // A stopped queue stays stopped: no delayed retry and no capture watchdog may fill it again.
    visionRetryAttempts.set({});
    for (const TrackedTask &watchdog : captureProcessingWatchdogs.get())
        watchdog.cancel();
    captureProcessingWatchdogs.set({});
    resetQueueRun();
    if (disableAutoQueue)
        setAutoProcessUntaggedOnLibraryOpen(false);
    m_notifications.post(LibraryNotification::assetProcessingStateChanged);
}

void LibraryManager::resumeVisionQueue() {
    // Must come before the loop is started, which is refused while paused. A loop still finishing
    // its asset simply carries on.
    isProcessingPaused.set(false);
    m_notifications.post(LibraryNotification::assetProcessingStateChanged);
    startQueueHealthWatchdog();
    recordQueueProgress();
    startProcessingLoopIfNeeded();
}

// Ends the bookkeeping of a run but touches neither the queue nor the loop task; a caller that
// wants those gone clears them itself, as stopping does.
void LibraryManager::resetQueueRun() {
    queueTotalAtStart.set(0);
    queueProcessedCount.set(0);
    cancelledAssetIDs.set({});
    currentlyProcessingAssetID.set(std::nullopt);
    clearAllProcessingStates();
    if (const std::optional<TrackedTask> watchdog = queueHealthWatchdogTask.get())
        watchdog->cancel();
    queueHealthWatchdogTask.set(std::nullopt);
}

// Call it after the counter or the current asset has changed, or the snapshot keeps the old
// values.
void LibraryManager::recordQueueProgress() {
    lastQueueProgressAt.set(m_clock.now());
    lastQueueProcessedSnapshot.set(queueProcessedCount.get());
    lastQueueActiveAssetSnapshot.set(currentlyProcessingAssetID.get());
}

void LibraryManager::startProcessingLoopIfNeeded() {
    if (isLoopRunning.get() || processingQueue.get().isEmpty() || isProcessingPaused.get() ||
        !currentLibrary.get())
        return;
    // Set before the task is created, so a call arriving during the loop's first steps does not
    // start a second one.
    isLoopRunning.set(true);
    startQueueHealthWatchdog();
    processingLoopTask.set(TrackedTask{
        startTask(this, [this](CancellationToken token) { return runVisionProcessingLoop(token); })});
}

// Returns a copy, so the loop can hold the asset across its suspension even if the list changes
// meanwhile.
std::optional<Asset> LibraryManager::assetWithID(const Uuid &assetID) const {
    const QList<Asset> &list = assets.get();
    const auto found = std::find_if(list.cbegin(), list.cend(),
                                    [&assetID](const Asset &asset) { return asset.id == assetID; });
    if (found == list.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> LibraryManager::runVisionProcessingLoop(CancellationToken token) {
    // The manager may be destroyed while the analysis is awaited; no member may be touched after
    // that until this pointer has been checked.
    QPointer<LibraryManager> self(this);
    while (!processingQueue.get().isEmpty()) {
        // Leaving here keeps the remaining IDs in the queue, ready for a later loop.
        if (isProcessingPaused.get() || !currentLibrary.get() || token.isCancelled())
            break;
        const Uuid assetID = processingQueue.get().first();
        processingQueue.mutate([](QList<Uuid> &queue) { queue.removeFirst(); });

        if (cancelledAssetIDs.get().contains(assetID)) {
            cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.remove(assetID); });
            removeProcessingState(assetID);
            continue;
        }
        const std::optional<Asset> asset = assetWithID(assetID);
        if (!asset) {
            removeProcessingState(assetID);
            // The asset left the library while waiting. Lowering the total lets the run still add
            // up: 2 of 5 becomes 2 of 4.
            queueTotalAtStart.set(std::max<qint64>(0, queueTotalAtStart.get() - 1));
            continue;
        }

        currentlyProcessingAssetID.set(assetID);
        setProcessingState(AssetProcessingState::processing(), assetID);
        recordQueueProgress();
        co_await processVisionAsset(*asset, token);
        if (!self)
            co_return;
        if (token.isCancelled())
            break; // a stop or a recovery took over the queue; this loop keeps no books
        // Only after the token check: a newer loop may have set its own current asset by then.
        currentlyProcessingAssetID.set(std::nullopt);
        if (cancelledAssetIDs.get().contains(assetID)) {
            cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.remove(assetID); });
            removeProcessingState(assetID);
            continue;
        }
        if (!currentLibrary.get())
            break;

        // No entry counts as idle.
        const AssetProcessingState::Kind kind = processingStates.get().value(assetID).kind();
        if (kind == AssetProcessingState::Kind::queued)
            continue; // a retry is scheduled; the asset is counted when it comes back
        queueProcessedCount.set(queueProcessedCount.get() + 1);
        // A failed asset counts as processed and keeps its state; one left idle or processing is
        // marked completed.
        if (kind != AssetProcessingState::Kind::completed && kind != AssetProcessingState::Kind::failed)
            setProcessingState(AssetProcessingState::completed(), assetID);
        recordQueueProgress();
    }

    // A stop or a recovery may have started a newer loop meanwhile: its flags are not this loop's to clear.
    const std::optional<TrackedTask> current = processingLoopTask.get();
    if (current && current->handle.token() == token) {
        isLoopRunning.set(false);
        processingLoopTask.set(std::nullopt);
    }
    // Skipped when paused, cancelled or left with waiting assets, since the run is then not over
    // or belongs to another loop.
    if (processingQueue.get().isEmpty() && !isProcessingPaused.get() && !token.isCancelled()) {
        resetQueueRun();
        Console::print(QStringLiteral("✅ Processing queue completed"));
    }
}

} // namespace tarvel
