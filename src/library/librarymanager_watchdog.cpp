// The vision queue's health watchdog: notices a run that makes no progress, warns, and repairs the loop;
// and the diagnostics dump of the vision server that the failure paths print.
#include "library/librarymanager.h"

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

// Keeps the fraction, so 1500 ms gives 1.5, and turns negative when `to` lies before `from`.
double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return double(from.msecsTo(to)) / 1000.0;
}

// Cuts the fraction off instead of rounding: 95.9 becomes "95".
QString wholeSeconds(double seconds) {
    return QString::number(qint64(seconds));
}

} // namespace

void LibraryManager::startQueueHealthWatchdog() {
    // A task already held makes a second call do nothing, so two watchdogs never run side by side.
    if (queueHealthWatchdogTask.get())
        return;
    // Recorded before the task starts, so the first stall is measured from here and not from an
    // older time.
    recordQueueProgress();
    queueHealthWatchdogTask.set(TrackedTask{
        startTask(this, [this](CancellationToken token) { return runQueueHealthWatchdog(token); })});
}

QCoro::Task<void> LibraryManager::runQueueHealthWatchdog(CancellationToken token) {
    // The manager can be destroyed while this coroutine is suspended, so `self` is tested after
    // each co_await before any member is touched.
    QPointer<LibraryManager> self(this);
    while (!token.isCancelled()) {
        try {
            // Cancelling the token ends the sleep with an exception. It is swallowed because the
            // check below leaves the loop anyway.
            co_await m_clock.sleep(queueWatchdogTick, token);
        } catch (const CancellationError &) {
        }
        if (!self || token.isCancelled())
            co_return;
        if (!currentLibrary.get())
            continue;
        if (isProcessingPaused.get()) {
            recordQueueProgress(); // a pause never counts as a stall
            continue;
        }
        // Idle means no run was counted, no loop is running and no asset is in work. A counted run
        // whose loop has died passes on to the checks below, which is how it gets noticed.
        if (queueTotalAtStart.get() < 1 && !isLoopRunning.get() && !currentlyProcessingAssetID.get())
            continue;
        // Either sign is enough: a changed count, or another asset in work while the count stays
        // the same.
        if (queueProcessedCount.get() != lastQueueProcessedSnapshot.get() ||
            currentlyProcessingAssetID.get() != lastQueueActiveAssetSnapshot.get()) {
            recordQueueProgress();
            continue;
        }
        const double stall = secondsBetween(lastQueueProgressAt.get(), m_clock.now());
        if (stall > double(queueStallWarning.count())) {
            const QString summary = co_await m_services.visionInference->serverStateSummary();
            if (!self || token.isCancelled())
                co_return;
            // Read after the summary arrived, since the current asset may have changed during the
            // wait.
            const std::optional<Uuid> current = currentlyProcessingAssetID.get();
            Console::print(QStringLiteral("⚠️ Vision queue appears stalled for ") + wholeSeconds(stall) +
                           QStringLiteral("s. processed=") + QString::number(queueProcessedCount.get()) +
                           u'/' + QString::number(queueTotalAtStart.get()) + QStringLiteral(", queued=") +
                           QString::number(processingQueue.get().size()) + QStringLiteral(", current=") +
                           (current ? current->toString() : QStringLiteral("nil")) +
                           QStringLiteral(", loopRunning=") +
                           (isLoopRunning.get() ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", server={") + summary + u'}');
        }
        // Tested apart from the warning, on the same measured stall, so one tick can both warn and
        // recover.
        if (stall > double(queueStallRecovery.count())) {
            co_await recoverVisionQueue(stall);
            if (!self)
                co_return;
        }
    }
}

QCoro::Task<void> LibraryManager::recoverVisionQueue(double stallSeconds) {
    QPointer<LibraryManager> self(this);
    const QDateTime now = m_clock.now();
    // Too soon after the last attempt, this returns without recording progress. The stall keeps
    // growing and a later tick tries again.
    if (secondsBetween(lastQueueRecoveryAttemptAt.get(), now) < double(queueRecoveryMinInterval.count()))
        co_return;
    // Set before the first co_await, so an attempt whose health check fails still counts towards
    // the minimum interval.
    lastQueueRecoveryAttemptAt.set(now);
    Console::print(QStringLiteral("🛠️ Attempting vision queue recovery after ") + wholeSeconds(stallSeconds) +
                   QStringLiteral("s stall..."));

    // Without a selected model there is no server to check, but the queue is still repaired below.
    if (m_services.visionInference->resolveSelectedModelId()) {
        const QString reason = QStringLiteral("queue-stall-") + wholeSeconds(stallSeconds) + u's';
        // The result only decides what is printed; a failed check does not stop the repair. A
        // stall of 185.4 seconds gives the reason "queue-stall-185s".
        const std::optional<VisionError> unhealthy =
            co_await m_services.visionInference->ensureServerHealthy(reason, recoveryServerCheckTimeout);
        if (!self)
            co_return;
        if (unhealthy)
            Console::print(QStringLiteral("⚠️ Recovery: failed to ensure vision server health: ") +
                           unhealthy->localizedDescription());
        else
            Console::print(QStringLiteral("✅ Recovery: vision server health ensured"));
    }

    // The queue may have changed during the check: read it afresh.
    const std::optional<Uuid> stalled = currentlyProcessingAssetID.get();
    // Cancelling only asks the old loop to end. The task and the running flag are cleared here as
    // well, so that the start at the end finds no loop in place.
    const auto abandonLoop = [this] {
        if (const std::optional<TrackedTask> loop = processingLoopTask.get())
            loop->cancel();
        processingLoopTask.set(std::nullopt);
        isLoopRunning.set(false);
    };
    if (!stalled) {
        // Nothing in work and nothing waiting: there is no run to restart.
        if (processingQueue.get().isEmpty())
            co_return;
        if (isLoopRunning.get()) {
            abandonLoop();
            Console::print(QStringLiteral("🔄 Recovery: restarted zombie queue loop"));
        } else {
            Console::print(
                QStringLiteral("🔄 Recovery: queue had pending work with no active loop, restarting loop"));
        }
    } else {
        abandonLoop();
        currentlyProcessingAssetID.set(std::nullopt);
        // The stalled asset goes to the front to be taken up again first: with A stalled, [B, C]
        // becomes [A, B, C]. If A is already queued, the list and its state stay as they are,
        // which avoids a duplicate.
        if (!processingQueue.get().contains(*stalled)) {
            processingQueue.mutate([&stalled](QList<Uuid> &queue) { queue.prepend(*stalled); });
            setProcessingState(AssetProcessingState::queued(), *stalled);
        }
        Console::print(QStringLiteral("🔄 Recovery: requeued stalled asset ") + stalled->toString());
    }
    startProcessingLoopIfNeeded();
    // Restarts the stall measurement, so the new loop gets the full time before the next warning.
    recordQueueProgress();
}

// `context` is taken by value so that it lives in the coroutine across both waits.
QCoro::Task<void> LibraryManager::logVisionDiagnostics(QString context) {
    QPointer<LibraryManager> self(this);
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
    // The start index is kept from going below zero: 20 lines start at index 12 and print the last
    // 8, while 5 lines start at 0 and print in full.
    for (const QString &line : lines.mid(std::max<qsizetype>(0, lines.size() - diagnosticsTailLines)))
        Console::print(QStringLiteral("   ") + line);
}

} // namespace tarvel
