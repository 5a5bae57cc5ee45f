#pragma once

#include "library/assetprocessingstate.h"
#include "library/libraryservices.h"
#include "library/trackedtask.h"
#include "library/visionerror.h"
#include "model/asset.h"
#include "platform/cancellationtoken.h"
#include "platform/observable.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvel {

class Clock;
class NotificationCenter;

// The vision-analysis queue of the open library: the assets waiting for the vision model, the loop that
// hands them to the analysis one at a time, each asset's processing state, the run counters the queue
// indicator shows, the delayed retries of failed analyses, the health watchdog that repairs a stalled run,
// and the watchdogs that bring captured assets back until they are analysed.
//
// Owned by the library manager, which does the analysis of one asset and answers the queue's questions
// about the open library. A main-thread object: its state changes only through its operations, and is
// handed out read-only (a const Observable can be read and observed but not set). Its tasks stop when it
// is destroyed.
class VisionQueue final : public QObject {
    Q_OBJECT

public:
    // What the queue works with. All of it outlives the queue.
    struct Dependencies {
        Clock &clock;
        NotificationCenter &notifications;
        // The owner's services, read at each use, so that services wired in later are the ones used.
        const LibraryServices &services;
        // Whether a library is open.
        std::function<bool()> isLibraryOpen;
        // Whether the open library's settings have AI tagging on.
        std::function<bool()> isAITaggingEnabled;
        // The asset with this id as the library's list holds it now.
        std::function<std::optional<Asset>(const Uuid &)> assetWithID;
        // Analyses one asset with the vision model and applies the result; the outcome shows in its
        // processing state. The token is the loop's: an analysis its cancellation interrupts ends quietly.
        std::function<QCoro::Task<void>(Asset, CancellationToken)> analyzeAsset;
        // Keeps with the asset why its analysis failed for good, so that the reason outlives the run (which
        // clears the processing states) and the launch.
        std::function<void(const Uuid &, const VisionError &)> recordFailure;
        // Whether the asset's thumbnails are still to be drawn (LibraryManager::areThumbnailsLeftToDraw).
        std::function<bool(const Uuid &)> awaitsThumbnails;
    };

    explicit VisionQueue(Dependencies dependencies, QObject *parent = nullptr);
    ~VisionQueue() override;

    static constexpr qint64 maxVisionRetryAttempts = 4;
    static constexpr std::chrono::seconds captureWarmupMinInterval{15};
    static constexpr std::chrono::seconds queueWatchdogTick{10};
    static constexpr std::chrono::seconds queueStallWarning{30};
    static constexpr std::chrono::seconds queueStallRecovery{45};
    static constexpr std::chrono::seconds queueRecoveryMinInterval{20};
    static constexpr std::chrono::seconds perAssetVisionTimeout{60};

    // ---- State ----
    const Observable<QHash<Uuid, AssetProcessingState>> &processingStates() const { return m_processingStates; }
    // First in, first out.
    const Observable<QList<Uuid>> &processingQueue() const { return m_processingQueue; }
    const Observable<bool> &isLoopRunning() const { return m_isLoopRunning; }
    const Observable<std::optional<TrackedTask>> &processingLoopTask() const { return m_processingLoopTask; }
    const Observable<bool> &isProcessingPaused() const { return m_isProcessingPaused; }
    const Observable<std::optional<Uuid>> &currentlyProcessingAssetID() const {
        return m_currentlyProcessingAssetID;
    }
    // Assets whose running analysis result is to be discarded.
    const Observable<QSet<Uuid>> &cancelledAssetIDs() const { return m_cancelledAssetIDs; }
    // The retries scheduled so far for each asset that failed and will be tried again.
    const Observable<QHash<Uuid, qint64>> &visionRetryAttempts() const { return m_visionRetryAttempts; }
    // One watchdog per captured asset awaiting analysis.
    const Observable<QHash<Uuid, TrackedTask>> &captureProcessingWatchdogs() const {
        return m_captureProcessingWatchdogs;
    }
    const Observable<QDateTime> &lastCaptureWarmupAttemptAt() const { return m_lastCaptureWarmupAttemptAt; }
    // The size of the current run (the total the queue indicator shows) and how many of it are done.
    const Observable<qint64> &queueTotalAtStart() const { return m_queueTotalAtStart; }
    const Observable<qint64> &queueProcessedCount() const { return m_queueProcessedCount; }
    // The moment the queue was created, at first.
    const Observable<QDateTime> &lastQueueProgressAt() const { return m_lastQueueProgressAt; }

    // ---- Processing states ----
    // Stores the asset's state, posting "assetProcessingStateChanged" when it changed; a completed state is
    // cleared again 2 s later unless it changed meanwhile.
    void setProcessingState(const AssetProcessingState &state, const Uuid &assetID);
    // Removes the asset's processing state, posting "assetProcessingStateChanged" for it when it had one.
    void removeProcessingState(const Uuid &assetID);

    // ---- Queue control ----
    // Queues the assets not queued or under analysis yet, at the back, and starts the loop. An asset whose
    // thumbnails are still to be drawn waits for them outside the queue: its analysis reads them, and would
    // otherwise draw the drawing once more beside their drawing.
    void enqueueVisionProcessing(const QList<Uuid> &assetIDs);
    // The drawing of the asset's thumbnails ended, drawn or not: its analysis, if it waited, is queued.
    void thumbnailDrawingEnded(const Uuid &assetID);
    // Withdraws the asset: a queued asset leaves the queue, a running analysis of it is discarded when it
    // ends, and its processing state goes.
    void cancelVisionProcessing(const Uuid &assetID);
    // Empties the queue, ends the loop and the run, and drops pending retries, capture watchdogs and the
    // analyses waiting for thumbnails.
    // Posts nothing: the caller announces the stop.
    void stopVisionQueue();
    // The user's pause: the loop takes no further asset while it holds; the asset under analysis finishes.
    // Only changes the flag; the caller announces it.
    void setProcessingPaused(bool paused);
    // Clears the pause, posts "assetProcessingStateChanged" without userInfo and restarts the loop when
    // assets wait.
    void resumeVisionQueue();
    // Ends the current run: both counters 0, no cancelled ids (but that of an analysis still awaited), no
    // asset under analysis, no states, the health watchdog cancelled.
    void resetQueueRun();

    // ---- Health watchdog ----
    // Repairs a stalled queue (at most once every 20 s): checks the vision server, then restarts the loop
    // or puts the stalled asset back at the front.
    QCoro::Task<void> recoverVisionQueue(double stallSeconds);
    // Prints the vision server's state and its last output lines, headed by `context`.
    QCoro::Task<void> logVisionDiagnostics(QString context);

    // ---- Retries ----
    // Schedules a retry of a failed analysis when the error is passing and attempts remain (the asset is
    // then queued again and true comes back); false when the failure is final.
    bool handleVisionFailure(const Uuid &assetID, const VisionError &error);
    // Drops the asset's retry count, so that a retry already scheduled does nothing.
    void forgetRetry(const Uuid &assetID);
    // Ends the asset's analysis as failed with the error's description, its retry count dropped, and has the
    // failure recorded with the asset; when no retry could mend the failure, its capture watchdog ends too.
    void failVisionAsset(const Uuid &assetID, const VisionError &error);

    // ---- Captured assets ----
    // Re-queues a captured asset a few times over the next 77 s while it still lacks a caption, and warms
    // the vision server up. Ended early by the asset's completion, removal or lasting failure.
    void startCaptureProcessingWatchdog(const Uuid &assetID);
    void cancelCaptureProcessingWatchdog(const Uuid &assetID);
    // Cancels a warm-up under way and forgets the last one, so that the next library's first capture warms
    // the server at once.
    void endCaptureWarmup();

private:
    // The time of the "distant past": a warm-up or recovery attempted then never holds a later one back.
    static QDateTime distantPast();

    // Empties the states, posting once for each asset that had one.
    void clearAllProcessingStates();
    // Forgets the cancellations of the run, but that of the analysis the loop still awaits: the end of a run
    // does not end that analysis, and its answer, a result or a failure, must still be dropped.
    void forgetCancellationsButInFlight();
    void postAssetProcessingStateChanged(const Uuid &assetID);
    // Notes the run's progress now, for the health watchdog.
    void recordQueueProgress();
    // Starts the loop unless it runs, the queue is empty or paused, or no library is open.
    void startProcessingLoopIfNeeded();
    QCoro::Task<void> runVisionProcessingLoop(CancellationToken token);
    // Ends the run once nothing is queued and no retry waits for its delay, unless the queue is paused.
    void completeRunIfQueueEmpty();
    // A retry that waited for its delay is not wanted any more: its asset leaves the run, which may end.
    void leaveRunWithDroppedRetry();
    // Starts the run's health watchdog unless one runs.
    void startQueueHealthWatchdog();
    QCoro::Task<void> runQueueHealthWatchdog(CancellationToken token);
    // Puts the asset back at the front of the queue after its retry delay, unless a newer failure, a
    // completion, a stop or the asset's removal made the retry pointless.
    void retryVisionAsset(const Uuid &assetID, qint64 attempt);
    // Counts one more try of the asset's analysis: the new count, or none (after the max-retries line and
    // the diagnostics) when the tries are used up.
    std::optional<qint64> takeRetry(const Uuid &assetID);
    // The recovery's part for the asset whose analysis stalled: a failed try, after which it goes back to
    // the front of the queue, or, with its tries used up, is failed and counted.
    void retryOrFailStalledAsset(const Uuid &assetID);
    QCoro::Task<void> runCaptureProcessingWatchdog(Uuid assetID, CancellationToken token);
    // Starts the vision server in the background, at most once every 15 s.
    void startCaptureWarmupIfNeeded();
    QCoro::Task<void> warmUpVisionServer(CancellationToken token);

    // Tests arrange a state that would take a long run to reach (a run 120 assets long, a loop flag left
    // on) through tests/support/visionqueuetestseam.h.
    friend class VisionQueueTestSeam;

    Clock &m_clock;
    NotificationCenter &m_notifications;
    const LibraryServices &m_services;
    std::function<bool()> m_isLibraryOpen;
    std::function<bool()> m_isAITaggingEnabled;
    std::function<std::optional<Asset>(const Uuid &)> m_assetWithID;
    std::function<QCoro::Task<void>(Asset, CancellationToken)> m_analyzeAsset;
    std::function<void(const Uuid &, const VisionError &)> m_recordFailure;
    std::function<bool(const Uuid &)> m_awaitsThumbnails;

    Observable<QHash<Uuid, AssetProcessingState>> m_processingStates;
    Observable<QList<Uuid>> m_processingQueue;
    // The assets whose analysis waits for their thumbnails' drawing, outside the queue and its run.
    QSet<Uuid> m_waitingForThumbnails;
    Observable<bool> m_isLoopRunning{false};
    Observable<std::optional<TrackedTask>> m_processingLoopTask;
    Observable<bool> m_isProcessingPaused{false};
    Observable<std::optional<Uuid>> m_currentlyProcessingAssetID;
    Observable<QSet<Uuid>> m_cancelledAssetIDs;
    // The asset whose analysis the loop with this token awaits: the asset under analysis may be withdrawn
    // (a cancel of the run's last asset ends the run) while the analysis goes on.
    struct AnalysisInFlight {
        Uuid assetID;
        CancellationToken loop;
    };
    std::optional<AnalysisInFlight> m_analysisInFlight;
    Observable<QHash<Uuid, qint64>> m_visionRetryAttempts;
    // The retries whose delay runs, by asset: the attempt each delay ends in. Their assets still belong to
    // the run, which does not end before they are analysed or dropped.
    QHash<Uuid, qint64> m_retriesWaiting;
    Observable<QHash<Uuid, TrackedTask>> m_captureProcessingWatchdogs;
    Observable<std::optional<TrackedTask>> m_captureWarmupTask;
    Observable<QDateTime> m_lastCaptureWarmupAttemptAt{distantPast()};
    Observable<qint64> m_queueTotalAtStart{0};
    Observable<qint64> m_queueProcessedCount{0};
    Observable<std::optional<TrackedTask>> m_queueHealthWatchdogTask;
    Observable<QDateTime> m_lastQueueProgressAt;
    Observable<qint64> m_lastQueueProcessedSnapshot{0};
    Observable<std::optional<Uuid>> m_lastQueueActiveAssetSnapshot;
    Observable<QDateTime> m_lastQueueRecoveryAttemptAt{distantPast()};
};

} // namespace tarvel
