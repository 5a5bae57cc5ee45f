/*
 * Starts, checks and stops the vision server process. A health check stops and starts a running
 * server that does not answer, and starts one when none runs; a plain start probes an already
 * running server in the same way. While one start is under way, further start and health requests
 * wait for it and share its result.
 */
#include "services/llamacppservice.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackhttp.h"

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// Limits the probe in startNow; ensureHealthyNow probes with its caller's timeout instead.
constexpr std::chrono::milliseconds runningServerProbeTimeout = 3s;

} // namespace

QCoro::Task<VoidResult> LlamaCppService::startNow(CancellationToken token) {
    // Asked before hasRunningProcess: a server still starting may have a process that does not
    // answer yet, and the probe below would then have it stopped halfway.
    if (m_server.isStarting()) {
        const VoidResult shared = co_await waitForStartInProgress(true, token);
        co_return shared;
    }
    if (m_server.hasRunningProcess()) {
        const bool healthy = co_await probeHealth(runningServerProbeTimeout);
        if (healthy) {
            Console::print(QStringLiteral("⚠️ Server already running and healthy"));
            co_return success();
        }
        Console::print(QStringLiteral("⚠️ Server process is running but unhealthy. Restarting..."));
        co_await stopNow();
    }

    const QString profileLine = QStringLiteral("🧪 Vision launch profile: ") + rawValue(m_launchProfile) +
                                QStringLiteral(" (") + description(m_launchProfile) + QLatin1Char(')');
    // Handed over as a function because the model id, file and port are not known here; the start
    // supplies them. It captures this, so the service must live until the start ends.
    const auto arguments = [this](const QString &modelId, const QString &modelFile, int port) {
        return launchArguments(modelId, modelFile, port);
    };
    QCoro::Task<VoidResult> starting = m_server.startSelectedModel(
        serverBinaryPath(), m_models, arguments, {profileLine}, m_actor.context(), std::move(token));
    const VoidResult outcome = co_await std::move(starting);
    // A failed start is told too: the settings then look again for the server program.
    announceServerState(!outcome);
    co_return outcome;
}

QCoro::Task<VoidResult> LlamaCppService::waitForStartInProgress(bool announce, CancellationToken token) {
    if (announce)
        Console::print(QStringLiteral("⏳ Server is already starting, waiting for readiness..."));
    const VoidResult waited = co_await m_server.waitForStartInProgress(std::move(token));
    co_return waited;
}

QStringList LlamaCppService::launchArguments(const QString &modelId, const QString &modelFile, int port) const {
    const VisionServerLaunchSettings settings = launchSettings(m_launchProfile);
    // Each option and its value are separate entries, so a path with spaces stays one argument.
    // The loopback address keeps the server out of reach of other machines.
    QStringList arguments{QStringLiteral("--model"),        modelFile,
                          QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"),         QString::number(port),
                          QStringLiteral("--ctx-size"),     QString::number(settings.contextSize),
                          QStringLiteral("--n-gpu-layers"), QString::number(settings.gpuLayers),
                          QStringLiteral("--threads"),      QString::number(settings.threads),
                          QStringLiteral("--parallel"),     QString::number(settings.parallel)};
    // A model without a projector file is launched without this option.
    if (const std::optional<QString> projector = projectorFilePath(modelId))
        arguments << QStringLiteral("--mmproj") << *projector;
    return arguments;
}

QCoro::Task<VoidResult> LlamaCppService::ensureHealthyNow(QString reason, std::chrono::milliseconds timeout,
                                                          CancellationToken token) {
    // Comes first, so without a selected model the call fails and leaves even a running server
    // alone.
    if (!m_models.resolveSelectedModelId())
        co_return LlamaCppError::fail(LlamaCppError::Kind::modelNotDownloaded);
    if (m_server.isStarting()) {
        const VoidResult shared = co_await waitForStartInProgress(false, token);
        co_return shared;
    }
    if (m_server.hasRunningProcess()) {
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
    // startNow looks at the server's state again, as it may have changed during the waits above; a
    // start begun meanwhile is then joined, not doubled.
    const VoidResult started = co_await startNow(token);
    co_return started;
}

QCoro::Task<bool> LlamaCppService::probeHealth(std::chrono::milliseconds timeout) {
    // Whatever listens on the port while no server of ours runs is not ours to ask.
    if (!m_server.hasRunningProcess())
        co_return false;
    const QUrl endpoint = LoopbackHttp::url(serverPort(), QStringLiteral("/health"));
    const HttpReply reply = co_await LoopbackHttp::get(endpoint, *m_environment.clock, timeout);
    // Only 200 counts as healthy; a 503, for example, gives false, and the callers then restart
    // the server.
    co_return reply.status == 200;
}

QCoro::Task<void> LlamaCppService::stopNow() {
    // The stop is awaited first, so the state is announced once it has finished.
    co_await m_server.stop();
    announceServerState();
}

} // namespace tarvel
