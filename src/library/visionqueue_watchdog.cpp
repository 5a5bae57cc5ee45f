// The vision queue's health watchdog: notices a run that makes no progress, warns, and repairs the loop;
// and the diagnostics dump of the vision server that the failure paths print.
#include "library/visionqueue.h"

#include "library/visioninferencecontrol.h"
#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/taskhandle.h"

#include <QPointer>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// How long the vision server may take to answer the recovery's health check.
constexpr std::chrono::milliseconds recoveryServerCheckTimeout = 2500ms;
// How many of the server's last output lines the diagnostics print.
constexpr qsizetype diagnosticsTailLines = 8;

// Negative when `to` lies before `from`; the milliseconds are kept as a fraction, so 2500 ms gives
// 2.5.
double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return double(from.msecsTo(to)) / 1000.0;
}

// Cuts the fraction off instead of rounding: 93.7 is printed as "93".
QString wholeSeconds(double seconds) {
    return QString::number(qint64(seconds));
}

} // namespace

void VisionQueue::startQueueHealthWatchdog() {
    // The stored handle marks the watchdog as started, so a second call does not set another one
    // ticking beside it.
    if (m_queueHealthWatchdogTask.get())
        return;
    // Progress is recorded before the first tick, so that a stall is measured from this start and
    // not from an older time.
    recordQueueProgress();
    m_queueHealthWatchdogTask.set(TrackedTask{
        startTask(this, [this](CancellationToken token) { return runQueueHealthWatchdog(token); })});
}

QCoro::Task<void> VisionQueue::runQueueHealthWatchdog(CancellationToken token) {
    // The queue may be destroyed while this coroutine is suspended, so `self` is tested after each
    // wait before any member is touched.
    QPointer<VisionQueue> self(this);
    while (!token.isCancelled()) {
        try {
            co_await m_clock.sleep(queueWatchdogTick, token);
        } catch (const CancellationError &) {
        }
        // A cancelled sleep throws, the empty handler swallows it, and the coroutine ends here.
        if (!self || token.isCancelled())
            co_return;
        if (!m_isLibraryOpen())
            continue;
        if (m_isProcessingPaused.get()) {
            recordQueueProgress(); // a pause never counts as a stall
            continue;
        }
        // No run, no loop and no current asset: the queue is idle, and time that passes in this
        // state is no stall.
        if (m_queueTotalAtStart.get() < 1 && !m_isLoopRunning.get() && !m_currentlyProcessingAssetID.get())
            continue;
        // Progress means that the processed count or the current asset differs from the last
        // snapshot. One asset that stays current with an unchanged count is what lets the stall
        // grow.
        if (m_queueProcessedCount.get() != m_lastQueueProcessedSnapshot.get() ||
            m_currentlyProcessingAssetID.get() != m_lastQueueActiveAssetSnapshot.get()) {
            recordQueueProgress();
            continue;
        }
        const double stall = secondsBetween(m_lastQueueProgressAt.get(), m_clock.now());
        // Nothing here resets the stall, so the warning comes again at each tick until progress is
        // recorded. Recovery has a threshold of its own, tested below against the same measured
        // value.
        if (stall > double(queueStallWarning.count())) {
            const QString summary = co_await m_services.visionInference->serverStateSummary();
            if (!self || token.isCancelled())
                co_return;
            // Read after the wait for the summary, so the printed state is that of the moment of
            // printing.
            const std::optional<Uuid> current = m_currentlyProcessingAssetID.get();
            Console::print(QStringLiteral("⚠️ Vision queue appears stalled for ") + wholeSeconds(stall) +
                           QStringLiteral("s. processed=") + QString::number(m_queueProcessedCount.get()) +
                           u'/' + QString::number(m_queueTotalAtStart.get()) + QStringLiteral(", queued=") +
                           QString::number(m_processingQueue.get().size()) + QStringLiteral(", current=") +
                           (current ? current->toString() : QStringLiteral("nil")) +
                           QStringLiteral(", loopRunning=") +
                           (m_isLoopRunning.get() ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", server={") + summary + u'}');
        }
        if (stall > double(queueStallRecovery.count())) {
            co_await recoverVisionQueue(stall);
            // Only the object's life matters here; a cancelled token ends the loop at its
            // condition.
            if (!self)
                co_return;
        }
    }
}

QCoro::Task<void> VisionQueue::recoverVisionQueue(double stallSeconds) {
    QPointer<VisionQueue> self(this);
    const QDateTime now = m_clock.now();
    // Too soon after the last attempt: leaving without recording progress keeps the stall growing,
    // so a later tick asks again.
    if (secondsBetween(m_lastQueueRecoveryAttemptAt.get(), now) < double(queueRecoveryMinInterval.count()))
        co_return;
    // Set before the health check, so an attempt counts towards the interval from its start,
    // whatever its outcome.
    m_lastQueueRecoveryAttemptAt.set(now);
    Console::print(QStringLiteral("🛠️ Attempting vision queue recovery after ") + wholeSeconds(stallSeconds) +
                   QStringLiteral("s stall..."));

    // Without a resolved model the server check is skipped, but the queue itself is still repaired
    // below.
    if (m_services.visionInference->resolveSelectedModelId()) {
        const QString reason = QStringLiteral("queue-stall-") + wholeSeconds(stallSeconds) + u's';
        const std::optional<VisionError> unhealthy =
            co_await m_services.visionInference->ensureServerHealthy(reason, recoveryServerCheckTimeout);
        if (!self)
            co_return;
        // The outcome is only printed: an unhealthy server does not keep the loop from being
        // restarted.
        if (unhealthy)
            Console::print(QStringLiteral("⚠️ Recovery: failed to ensure vision server health: ") +
                           unhealthy->localizedDescription());
        else
            Console::print(QStringLiteral("✅ Recovery: vision server health ensured"));
    }

    // The queue may have changed during the check: read it afresh.
    const std::optional<Uuid> stalled = m_currentlyProcessingAssetID.get();
    // Cancelling only asks the old loop to end. The handle and the flag are cleared at once,
    // without waiting for it, so that the queue no longer counts as running when the restart below
    // is asked for.
    const auto abandonLoop = [this] {
        if (const std::optional<TrackedTask> loop = m_processingLoopTask.get())
            loop->cancel();
        m_processingLoopTask.set(std::nullopt);
        m_isLoopRunning.set(false);
    };
    if (!stalled) {
        // Nothing is queued or under analysis, so a loop would find no work, as when the run's
        // remaining assets are still waiting out their retry delays.
        if (m_processingQueue.get().isEmpty())
            co_return;
        if (m_isLoopRunning.get()) {
            abandonLoop();
            Console::print(QStringLiteral("🔄 Recovery: restarted zombie queue loop"));
        } else {
            Console::print(
                QStringLiteral("🔄 Recovery: queue had pending work with no active loop, restarting loop"));
        }
    } else {
        // The order matters: the old loop is given up and the current asset cleared before the
        // asset is handed on. It then either goes to the front of the queue without a delay, or,
        // with its tries used up, is marked failed and counted as processed.
        abandonLoop();
        m_currentlyProcessingAssetID.set(std::nullopt);
        retryOrFailStalledAsset(*stalled);
    }
    startProcessingLoopIfNeeded();
    // Starts the stall measurement afresh, so the repaired queue gets the full time before the
    // next warning or recovery.
    recordQueueProgress();
    // A stalled asset that failed for good may have been the last of the run.
    if (!m_isLoopRunning.get())
        completeRunIfQueueEmpty();
}

QCoro::Task<void> VisionQueue::logVisionDiagnostics(QString context) {
    // The queue may go away during either server call, so each is followed by its own check.
    QPointer<VisionQueue> self(this);
    const QString summary = co_await m_services.visionInference->serverStateSummary();
    if (!self)
        co_return;
    const QStringList lines = co_await m_services.visionInference->recentServerLogLines();
    if (!self)
        co_return;
    Console::print(QStringLiteral("🧪 Vision diagnostics (") + context + QStringLiteral("): server={") + summary +
                   u'}');
    if (lines.isEmpty())
        co_return;
    Console::print(QStringLiteral("🧪 Vision server tail:"));
    // Prints the end of the log: of 20 lines the last 8, from index 12. With 5 lines the start
    // would be -3, which is raised to 0, so all 5 are printed.
    for (const QString &line : lines.mid(std::max<qsizetype>(0, lines.size() - diagnosticsTailLines)))
        Console::print(QStringLiteral("   ") + line);
}

} // namespace tarvel
