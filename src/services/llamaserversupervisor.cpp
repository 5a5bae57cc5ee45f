/*
 * Takes a llama-server from launch to exit for one inference service. A start goes down through
 * startSelectedModel(), which picks the model, and start(), which cleans up after a failure, to
 * launchAndWait(), which spawns the process and waits for its answer. Other calls can run at any
 * co_await, so a start carries its own token and compares it with m_startOperationToken after
 * waiting, while stop() makes it stale by renewing that member. The process reports back through
 * handleOutputLine() and handleTermination(); the latter clears m_process, which is also how a
 * start still waiting learns that its server has ended.
 */
#include "services/llamaserversupervisor.h"

#include "platform/actorexecutor.h"
#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackport.h"
#include "services/serverreadiness.h"

#include <csignal>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// Longer than a readiness wait that times out and the stop that follows it (30 s + 5 s + 0.5 s =
// 35.5 s), so a second caller normally gets the real outcome of the start and not a timeout of its
// own.
constexpr std::chrono::milliseconds concurrentStartLimit = 45s;
constexpr std::chrono::milliseconds concurrentStartPoll = 250ms;
constexpr std::chrono::milliseconds readinessTimeout = 30s;
constexpr std::chrono::milliseconds gracefulStopLimit = 5s;
// At quit both servers stop side by side, and the whole application must end within two seconds.
constexpr std::chrono::milliseconds shutDownStopLimit = 400ms;
constexpr std::chrono::milliseconds stopPoll = 100ms;
constexpr std::chrono::milliseconds afterKillPause = 500ms;
constexpr std::chrono::milliseconds afterStaleServerPause = 500ms;

} // namespace

LlamaServerSupervisor::LlamaServerSupervisor(InferenceService service, Clock &clock, QString supportFolder,
                                             int usualPort, LlamaServerTexts texts, int recentLogLimit,
                                             int crashTailLineCount, ExitObserver onExit)
    : m_service(service)
    , m_clock(clock)
    , m_supportFolder(std::move(supportFolder))
    , m_usualPort(usualPort)
    , m_port(usualPort)
    , m_texts(std::move(texts))
    , m_recentLogLimit(recentLogLimit)
    , m_crashTailLineCount(crashTailLineCount)
    , m_onExit(std::move(onExit)) {}

void LlamaServerSupervisor::discardProcesses(ActorExecutor &actor) {
    try {
        actor
            .post([&actor] {
                // Finds only processes whose parent is the context itself, so `processParent` must
                // be that object for them to be deleted here. Each destructor kills a process that
                // still runs and blocks for up to 2 s.
                if (QObject *context = actor.context())
                    qDeleteAll(context->findChildren<LlamaServerProcess *>(Qt::FindDirectChildrenOnly));
            })
            .waitForFinished();
    } catch (...) {
        // Already stopped: its processes went with it.
    }
}

bool LlamaServerSupervisor::hasRunningProcess() const {
    return m_process && m_process->isRunning();
}

std::optional<qint64> LlamaServerSupervisor::uptimeSeconds() const {
    if (!m_startedAt)
        return std::nullopt;
    // Whole seconds, rounded down: 1999 ms gives 1.
    return m_startedAt->msecsTo(m_clock.now()) / 1000;
}

QStringList LlamaServerSupervisor::newestLogLines(int count) const {
    return newestLines(m_recentLogLines, count);
}

QCoro::Task<VoidResult> LlamaServerSupervisor::startSelectedModel(std::optional<QString> binary,
                                                                  const ModelStore &models,
                                                                  LlamaServerArguments arguments,
                                                                  QStringList announcements,
                                                                  QObject *processParent,
                                                                  CancellationToken token) {
    m_shutDown.throwIfCancelled();
    if (!binary)
        co_return inferenceFailure(m_service, InferenceErrorKind::serverNotFound);
    // `models` is a reference held by a coroutine, so it is read only here, before the first
    // co_await; the caller's object need not live through the start.
    const std::optional<QString> modelId = models.resolveSelectedModelId();
    const std::optional<QString> modelFile = modelId ? models.weightsFilePath(*modelId) : std::nullopt;
    if (!modelId || !modelFile)
        co_return inferenceFailure(m_service, InferenceErrorKind::modelNotDownloaded);
    LlamaServerLaunch launch{*modelId, *modelFile, *binary, std::move(arguments), std::move(announcements)};
    QCoro::Task<VoidResult> starting = start(std::move(launch), processParent, std::move(token));
    const VoidResult outcome = co_await std::move(starting);
    // Only a failure result is wrapped as serverStartFailed. A CancellationError passes through
    // the co_await above unchanged.
    if (!outcome)
        co_return inferenceFailure(m_service, InferenceErrorKind::serverStartFailed, outcome.error());
    co_return success();
}

QCoro::Task<VoidResult> LlamaServerSupervisor::start(LlamaServerLaunch launch, QObject *processParent,
                                                     CancellationToken token) {
    // A fresh token per start: an older start that is still waiting finds a different one at its
    // next check and ends with CancellationError.
    const QUuid startToken = QUuid::createUuid();
    m_startOperationToken = startToken;
    m_isStarting = true;
    VoidResult outcome = success();
    // C++ allows no co_await inside a catch handler, so the handler only notes the cancellation;
    // the stop and the rethrow come after it.
    bool cancelled = false;
    try {
        outcome = co_await launchAndWait(std::move(launch), processParent, startToken, token);
    } catch (const CancellationError &) {
        // Neither a stop nor the caller ended the wait: the server did, by exiting before it answered.
        // That is a failure the user must read, not an abandoned start.
        const bool serverEnded = m_startOperationToken == startToken && !token.isCancelled() && !isShuttingDown();
        if (serverEnded)
            outcome = VoidResult::failure(endedBeforeReadyText());
        else
            cancelled = true;
    }
    if (cancelled || !outcome)
        co_await stop(); // also renews the token
    // Lowered only after the stop above has finished. Were it lowered earlier,
    // waitForStartInProgress() could find no start under way and a process still running, and
    // report success for a server about to die.
    m_isStarting = false;
    if (cancelled) {
        Console::print(m_texts.startupCancelled);
        throw CancellationError();
    }
    co_return outcome;
}

void LlamaServerSupervisor::checkStartStillCurrent(const QUuid &startToken,
                                                   const CancellationToken &token) const {
    // The token differs after a stop or a newer start; the other two conditions cover a caller
    // that gave up and the shut-down. Call this after every wait in a start, since any of them may
    // have happened meanwhile.
    if (m_startOperationToken != startToken || token.isCancelled() || isShuttingDown())
        throw CancellationError();
}

QCoro::Task<VoidResult> LlamaServerSupervisor::launchAndWait(LlamaServerLaunch launch, QObject *processParent,
                                                             QUuid startToken, CancellationToken token) {
    // Must come before takePort(): a server left by an earlier run would still hold the usual port
    // and be mistaken for another program's.
    co_await clearStaleServer();
    checkStartStillCurrent(startToken, token);
    const int port = takePort();
    Console::print(m_texts.starting + launch.modelId);
    for (const QString &line : std::as_const(launch.announcements))
        Console::print(line);

    // Nothing was awaited since the last check, but beginShutDown() may be called from another
    // thread, so this is the last look before a process exists.
    checkStartStillCurrent(startToken, token);
    // `processParent` owns the process, and m_process merely observes it. Both callbacks capture
    // `this`, so the supervisor has to outlive the process.
    auto *process = new LlamaServerProcess([this](const QString &line) { handleOutputLine(line); },
                                           [this](const ServerExit &exit) { handleTermination(exit); },
                                           processParent);
    const VoidResult launched = process->start(launch.binary, launch.arguments(launch.modelId, launch.modelFile, port));
    if (!launched) {
        delete process;
        co_return launched;
    }
    // Set before the next check can throw, so that the stop() in start() finds this process, and
    // written to the record so that a later run can find it too.
    m_process = process;
    m_currentModelId = launch.modelId;
    m_startedAt = m_clock.now();
    record().write(process->pid(), launch.binary);

    checkStartStillCurrent(startToken, token);
    // Built in statements of their own: GCC 12 released the captures of lambdas built inside an awaited
    // expression twice.
    std::function<void()> throwIfStale = [this, startToken, token] { checkStartStillCurrent(startToken, token); };
    // Looks at m_process rather than the local pointer, which dangles once the process has deleted
    // itself.
    std::function<bool()> isProcessRunning = [this] { return hasRunningProcess(); };
    QCoro::Task<Readiness> answering = waitUntilServerAnswers(m_clock, port, readinessTimeout,
                                                              std::move(throwIfStale),
                                                              std::move(isProcessRunning), token);
    const Readiness readiness = co_await std::move(answering);
    // Only the text travels up: startSelectedModel() reports it under serverStartFailed, not under
    // timeout. The process still runs here, and start() stops it.
    if (readiness == Readiness::timedOut)
        co_return VoidResult::failure(inferenceErrorMessage(m_service, InferenceErrorKind::timeout));
    checkStartStillCurrent(startToken, token);
    Console::print(m_texts.started.arg(port));
    co_return success();
}

int LlamaServerSupervisor::takePort() {
    // Our own server of an earlier run was stopped through its record just before: whatever still listens
    // on the usual port is another program's, which must never receive our requests.
    if (isLoopbackPortFree(m_usualPort)) {
        // The usual port is tried afresh at each start, so a service that had to move, say to
        // 40123, returns once its usual port is free.
        m_port = m_usualPort;
    } else if (const int free = anyFreeLoopbackPort()) {
        m_port = free;
        Console::print(m_texts.portTaken.arg(m_usualPort).arg(free));
    }
    return m_port;
}

QCoro::Task<void> LlamaServerSupervisor::clearStaleServer() {
    const bool stopped = co_await record().stopLiveServer(m_clock);
    if (!stopped)
        co_return;
    Console::print(QStringLiteral("🧹 Cleaned up orphan processes on port %1").arg(m_usualPort));
    // Takes no token, so a cancelled start sits out this half second and ends at the check that
    // follows in launchAndWait().
    co_await m_clock.sleep(afterStaleServerPause);
}

QCoro::Task<VoidResult> LlamaServerSupervisor::waitForStartInProgress(CancellationToken token) {
    const QDateTime since = m_clock.now();
    for (;;) {
        // A running process alone is not enough: during a start it runs before it can answer.
        if (!m_isStarting && hasRunningProcess())
            co_return success();
        if (!m_isStarting)
            co_return inferenceFailure(m_service, InferenceErrorKind::serverStartFailed,
                                       QStringLiteral("Server startup did not complete"));
        // Looked at after the outcome, so a start that ended during the last pause still counts.
        // Exactly 45,000 ms is not over the limit, so one more 250 ms pause follows. A timeout
        // ends only this wait; the start goes on.
        if (since.msecsTo(m_clock.now()) > concurrentStartLimit.count())
            co_return inferenceFailure(m_service, InferenceErrorKind::timeout);
        token.throwIfCancelled();
        co_await m_clock.sleep(concurrentStartPoll, token);
    }
}

QCoro::Task<void> LlamaServerSupervisor::stop() {
    // Renewed before anything else, even when no process runs yet, so a start that is still
    // clearing a stale server does not go on to launch one.
    m_startOperationToken = QUuid::createUuid();
    // A guarded copy, because during the waits below the process may delete itself and m_process
    // may come to name a newer one.
    const QPointer<LlamaServerProcess> process = m_process;
    if (!process || !process->isRunning()) {
        // The record stays: with no process of ours running it may still name a server an earlier run
        // left behind, which the next start stops.
        if (process)
            process->detachOutput();
        m_process = nullptr;
        m_currentModelId.reset();
        co_return;
    }
    const qint64 pid = process->pid();
    Console::print(m_texts.stopping.arg(pid));
    // Noted before the signal is sent, so that handleTermination() finds the pid however quickly
    // the process ends. It is a set because an older process may still be stopping while a newer
    // one is stopped as well.
    m_expectedTerminationPIDs.insert(pid);
    process->terminate();
    // With the pause after a kill, a stop waits roughly 5.5 s at most, or 0.9 s (400 ms + 500 ms)
    // at quit.
    const std::chrono::milliseconds graceLimit = isShuttingDown() ? shutDownStopLimit : gracefulStopLimit;
    const bool exited = co_await process->waitForExit(m_clock, graceLimit, stopPoll);
    if (!exited) {
        Console::print(m_texts.forceKilling);
        ::kill(pid_t(pid), SIGKILL);
        // A killed process is gone within moments; the pause only lets its exit be reported.
        co_await process->waitForExit(m_clock, afterKillPause, stopPoll);
    }
    Console::print(m_texts.stopped);
    // A start that ran while this stop waited may have launched a newer process: that one stays.
    if (!m_process || m_process == process)
        clearProcessFields();
}

QCoro::Task<void> LlamaServerSupervisor::shutDown() {
    // Comes first because stop() reads this state to choose the short grace limit, and because no
    // new start may slip in while it waits.
    beginShutDown();
    co_await stop();
}

LlamaServerSupervisor::RequestToken LlamaServerSupervisor::requestToken(const CancellationToken &callerToken,
                                                                        QObject *context) const {
    return RequestToken(callerToken, m_shutDown, context);
}

// Either source cancels the same request token. The lambdas hold a copy of m_token, which is
// declared before the registrations and therefore already exists when they are made.
LlamaServerSupervisor::RequestToken::RequestToken(const CancellationToken &callerToken,
                                                  const CancellationToken &shutDown, QObject *context)
    : m_byCaller(callerToken.onCancel(context, [token = m_token] { token.cancel(); }))
    , m_byShutDown(shutDown.onCancel(context, [token = m_token] { token.cancel(); })) {
    // Checked after registering, so a cancellation that came before or between the two
    // registrations is not missed.
    if (callerToken.isCancelled() || shutDown.isCancelled())
        m_token.cancel();
}

// Detaches first, so late output of the dropped process stays out of the log ring. The ring itself
// is kept, because endedBeforeReadyText() and the crash tail read it after this.
void LlamaServerSupervisor::clearProcessFields() {
    if (m_process)
        m_process->detachOutput();
    m_process = nullptr;
    m_currentModelId.reset();
    m_startedAt.reset();
    record().remove();
}

void LlamaServerSupervisor::handleOutputLine(const QString &line) {
    appendToRing(m_recentLogLines, line, m_recentLogLimit);
}

QString LlamaServerSupervisor::endedBeforeReadyText() const {
    QString text = QStringLiteral("the server ended before it was ready (%1)").arg(m_lastExitDetails);
    const QStringList lastLine = newestLines(m_recentLogLines, 1);
    // Cuts the prefix off: "[stderr] [pid:42] text" splits at "] " into "[stderr", "[pid:42" and
    // "text", and everything from field 2 on is kept, including any later "] " in the text.
    if (!lastLine.isEmpty())
        text += QStringLiteral("; its last output: ") + lastLine.first().section(QStringLiteral("] "), 2);
    return text;
}

void LlamaServerSupervisor::handleTermination(const ServerExit &exit) {
    // Removes the pid as it asks, so a later process that is given the same number is not taken
    // for one we stopped.
    const bool expected = m_expectedTerminationPIDs.remove(exit.pid);
    // Read before clearProcessFields() resets m_startedAt, after which there would be no uptime to
    // report.
    const std::optional<qint64> uptime = uptimeSeconds();
    // The exit of an older process leaves the current one alone.
    if (m_process && m_process->pid() == exit.pid)
        clearProcessFields();

    const QString details =
        QStringLiteral("pid=%1, reason=%2, status=%3").arg(exit.pid).arg(exit.reasonText()).arg(exit.status);
    // Kept for endedBeforeReadyText(), which a start waiting for this server calls once it notices
    // that the process is gone.
    m_lastExitDetails = details;
    Console::print((expected ? m_texts.exitedAsExpected : m_texts.exitedUnexpectedly) + details);
    if (m_onExit)
        m_onExit(LlamaServerExitNote{exit, expected, uptime});
    if (expected)
        return;
    const QStringList tail = newestLines(m_recentLogLines, m_crashTailLineCount);
    if (tail.isEmpty())
        return;
    Console::print(m_texts.logTail);
    for (const QString &line : tail)
        Console::print(QStringLiteral("   ") + line);
}

} // namespace tarvel
