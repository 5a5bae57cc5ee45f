#include "services/llamacppservice.h"

#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackhttp.h"
#include "services/serverreadiness.h"

#include <csignal>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds runningServerProbeTimeout = 3s;
constexpr std::chrono::milliseconds concurrentStartLimit = 45s;
constexpr std::chrono::milliseconds concurrentStartPoll = 250ms;
constexpr std::chrono::milliseconds readinessTimeout = 30s;
constexpr std::chrono::milliseconds gracefulStopLimit = 5s;
constexpr std::chrono::milliseconds stopPoll = 100ms;
constexpr std::chrono::milliseconds afterKillPause = 500ms;
constexpr std::chrono::milliseconds afterStaleServerPause = 500ms;

} // namespace

QCoro::Task<VoidResult> LlamaCppService::startNow(CancellationToken token) {
    if (m_isServerStarting) {
        const VoidResult shared = co_await waitForStartInProgress(true, token);
        co_return shared;
    }
    if (hasRunningProcess()) {
        const bool healthy = co_await probeHealth(runningServerProbeTimeout);
        if (healthy) {
            Console::print(QStringLiteral("⚠️ Server already running and healthy"));
            co_return success();
        }
        Console::print(QStringLiteral("⚠️ Server process is running but unhealthy. Restarting..."));
        co_await stopNow();
    }

    const std::optional<QString> binary = serverBinaryPath();
    if (!binary)
        co_return LlamaCppError::fail(LlamaCppError::Kind::serverNotFound);
    const std::optional<QString> modelId = m_models.resolveSelectedModelId();
    const std::optional<QString> modelFile = modelId ? modelFilePath(*modelId) : std::nullopt;
    if (!modelId || !modelFile)
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotDownloaded);

    const QUuid startToken = QUuid::createUuid();
    m_serverStartOperationToken = startToken;
    m_isServerStarting = true;
    VoidResult outcome = success();
    bool cancelled = false;
    try {
        outcome = co_await launchAndWait(*modelId, *modelFile, *binary, startToken, token);
    } catch (const CancellationError &) {
        cancelled = true;
    }
    if (cancelled || !outcome)
        co_await stopNow(); // also renews the token
    m_isServerStarting = false;
    if (cancelled) {
        Console::print(QStringLiteral("🛑 Server startup cancelled"));
        throw CancellationError();
    }
    if (!outcome)
        co_return LlamaCppError::fail(LlamaCppError::Kind::serverStartFailed, outcome.error());
    co_return success();
}

QCoro::Task<VoidResult> LlamaCppService::waitForStartInProgress(bool announce, CancellationToken token) {
    if (announce)
        Console::print(QStringLiteral("⏳ Server is already starting, waiting for readiness..."));
    Clock &clock = *m_environment.clock;
    const QDateTime since = clock.now();
    for (;;) {
        if (!m_isServerStarting) {
            if (hasRunningProcess())
                co_return success();
            co_return LlamaCppError::fail(LlamaCppError::Kind::serverStartFailed,
                                          QStringLiteral("Server startup did not complete"));
        }
        if (since.msecsTo(clock.now()) > concurrentStartLimit.count())
            co_return LlamaCppError::fail(LlamaCppError::Kind::timeout);
        token.throwIfCancelled();
        co_await clock.sleep(concurrentStartPoll, token);
    }
}

QStringList LlamaCppService::launchArguments(const QString &modelId, const QString &modelFile) const {
    const VisionServerLaunchSettings settings = launchSettings(m_launchProfile);
    QStringList arguments{QStringLiteral("--model"),        modelFile,
                          QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"),         QString::number(serverPort()),
                          QStringLiteral("--ctx-size"),     QString::number(settings.contextSize),
                          QStringLiteral("--n-gpu-layers"), QString::number(settings.gpuLayers),
                          QStringLiteral("--threads"),      QString::number(settings.threads),
                          QStringLiteral("--parallel"),     QString::number(settings.parallel)};
    if (const std::optional<QString> projector = projectorFilePath(modelId))
        arguments << QStringLiteral("--mmproj") << *projector;
    return arguments;
}

void LlamaCppService::checkStartStillCurrent(const QUuid &startToken, const CancellationToken &token) const {
    if (m_serverStartOperationToken != startToken || token.isCancelled())
        throw CancellationError();
}

QCoro::Task<VoidResult> LlamaCppService::launchAndWait(QString modelId, QString modelFile, QString binary,
                                                       QUuid startToken, CancellationToken token) {
    co_await clearStaleServer();
    Console::print(QStringLiteral("🚀 Starting llama-server with model: ") + modelId);
    Console::print(QStringLiteral("🧪 Vision launch profile: ") + rawValue(m_launchProfile) +
                   QStringLiteral(" (") + description(m_launchProfile) + QLatin1Char(')'));
    const QStringList arguments = launchArguments(modelId, modelFile);

    checkStartStillCurrent(startToken, token);
    auto *process = new LlamaServerProcess([this](const QString &line) { handleServerOutputLine(line); },
                                           [this](const ServerExit &exit) { handleServerTermination(exit); },
                                           m_actor.context());
    const VoidResult launched = process->start(binary, arguments);
    if (!launched) {
        delete process;
        co_return launched;
    }
    m_serverProcess = process;
    m_currentModelId = modelId;
    m_serverStartedAt = m_environment.clock->now();
    serverRecord().write(process->pid(), binary);

    checkStartStillCurrent(startToken, token);
    // Built in statements of their own: GCC 12 released the captures of lambdas built inside an awaited
    // expression twice.
    std::function<void()> throwIfStale = [this, startToken, token] { checkStartStillCurrent(startToken, token); };
    std::function<bool()> isProcessRunning = [this] { return hasRunningProcess(); };
    QCoro::Task<Readiness> answering = waitUntilServerAnswers(*m_environment.clock, serverPort(), readinessTimeout,
                                                              std::move(throwIfStale),
                                                              std::move(isProcessRunning), token);
    const Readiness readiness = co_await std::move(answering);
    if (readiness == Readiness::timedOut)
        co_return LlamaCppError::fail(LlamaCppError::Kind::timeout);
    checkStartStillCurrent(startToken, token);
    Console::print(QStringLiteral("✅ llama-server started on port %1").arg(serverPort()));
    co_return success();
}

QCoro::Task<void> LlamaCppService::clearStaleServer() {
    const bool stopped = co_await serverRecord().stopLiveServer(*m_environment.clock);
    if (!stopped)
        co_return;
    Console::print(QStringLiteral("🧹 Cleaned up orphan processes on port %1").arg(serverPort()));
    co_await m_environment.clock->sleep(afterStaleServerPause);
}

QCoro::Task<VoidResult> LlamaCppService::ensureHealthyNow(QString reason, std::chrono::milliseconds timeout,
                                                          CancellationToken token) {
    if (!m_models.resolveSelectedModelId())
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotDownloaded);
    if (m_isServerStarting) {
        const VoidResult shared = co_await waitForStartInProgress(false, token);
        co_return shared;
    }
    if (hasRunningProcess()) {
        const bool healthy = co_await probeHealth(timeout);
        if (healthy)
            co_return success();
        Console::print(QStringLiteral("⚠️ Vision health check (") + reason +
                       QStringLiteral("): server unresponsive, restarting..."));
        co_await stopNow();
    } else {
        Console::print(QStringLiteral("🩺 Vision health check (") + reason +
                       QStringLiteral("): server not running, starting..."));
    }
    const VoidResult started = co_await startNow(token);
    co_return started;
}

QCoro::Task<bool> LlamaCppService::probeHealth(std::chrono::milliseconds timeout) {
    const QUrl endpoint = LoopbackHttp::url(serverPort(), QStringLiteral("/health"));
    const HttpReply reply = co_await LoopbackHttp::get(endpoint, *m_environment.clock, timeout);
    co_return reply.status == 200;
}

QCoro::Task<void> LlamaCppService::stopNow() {
    m_serverStartOperationToken = QUuid::createUuid();
    const QPointer<LlamaServerProcess> process = m_serverProcess;
    if (!process || !process->isRunning()) {
        if (process)
            process->detachOutput();
        m_serverProcess = nullptr;
        m_currentModelId.reset();
        co_return;
    }
    const qint64 pid = process->pid();
    Console::print(QStringLiteral("🛑 Stopping llama-server (PID: %1)").arg(pid));
    m_expectedTerminationPIDs.insert(pid);
    process->terminate();
    const bool exited = co_await process->waitForExit(*m_environment.clock, gracefulStopLimit, stopPoll);
    if (!exited) {
        Console::print(QStringLiteral("⚠️ Server didn't stop gracefully, force killing..."));
        ::kill(pid_t(pid), SIGKILL);
        co_await m_environment.clock->sleep(afterKillPause);
    }
    Console::print(QStringLiteral("✅ Server stopped"));
    // A start that ran while this stop waited may have launched a newer process: that one stays.
    if (!m_serverProcess || m_serverProcess == process)
        clearProcessFields();
}

} // namespace tarvel
