/*
 * Carries the public calls of the vision service over to one actor thread, where the private
 * methods ending in "Now" and the small helpers work on the server state without locks. Lookups of
 * models and files read the model store directly and need no hop. When the server process ends,
 * handleServerExit() tells the followers, records the exit for later summaries and, after repeated
 * kills, lowers the launch profile. Shutting down is the one call that acts on the caller's thread
 * first and then on the actor.
 */
#include "services/llamacppservice.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/threadhandoff.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {

// Reduces each catalogue row to what the store needs, its id and its file names, so the store
// itself knows nothing of vision models.
QList<ModelStore::Entry> visionCatalogue() {
    QList<ModelStore::Entry> entries;
    for (const VisionModel &model : VisionModel::availableModels())
        entries.append(ModelStore::Entry{model.id, model.files()});
    return entries;
}

// The texts are matched to the fields by position alone: inserting or swapping a line moves the
// others to the wrong event without a compile error. The numbered placeholders must stay with
// their texts.
LlamaServerTexts visionServerTexts() {
    return LlamaServerTexts{
        QStringLiteral("🚀 Starting llama-server with model: "),
        QStringLiteral("✅ llama-server started on port %1"),
        QStringLiteral("⚠️ Port %1 is held by another program; llama-server listens on port %2"),
        QStringLiteral("🛑 Server startup cancelled"),
        QStringLiteral("🛑 Stopping llama-server (PID: %1)"),
        QStringLiteral("⚠️ Server didn't stop gracefully, force killing..."),
        QStringLiteral("✅ Server stopped"),
        QStringLiteral("ℹ️ llama-server exited (expected): "),
        QStringLiteral("❌ llama-server exited unexpectedly: "),
        QStringLiteral("🧪 llama-server log tail:"),
    };
}

// Matched by position as well; the empty entry holds its field's place and cannot be dropped
// without shifting those after it.
ModelDownloadTexts visionDownloadTexts() {
    return ModelDownloadTexts{
        QStringLiteral("vision"),
        QStringLiteral("Another model download is already in progress"),
        QStringLiteral("ℹ️ Model already downloaded: "),
        QStringLiteral("📥 Downloading: "),
        QStringLiteral("✅ Downloaded: "),
        {},
        QStringLiteral("HTTP error"),
        QStringLiteral("🛑 Vision model download operation cancelled: "),
        QStringLiteral("✅ Model downloaded: "),
        QStringLiteral("🛑 Deleted model is active; stopping server before removal: "),
        QStringLiteral("🗑️ Deleted model: "),
    };
}

constexpr int diagnosticsLineCount = 8;
constexpr int visionCrashTailLineCount = 10;
// Two minutes: a kill older than this no longer counts towards the threshold below.
constexpr qint64 killEscalationWindowMs = 120'000;
constexpr int killEscalationThreshold = 2;
constexpr int sigkill = 9;

} // namespace

// The local static makes the first call create the service, even when several threads arrive
// together.
LlamaCppService &LlamaCppService::shared() {
    // Never destroyed: the application stops the server at quit, and a server it could not stop dies with
    // the application anyway.
    static auto *service = new LlamaCppService(InferenceEnvironment::application());
    return *service;
}

// The order of the members matters here: the store and the supervisor read the environment, and
// the download flow is given both of them, so each must be declared after what it uses. The exit
// handler captures this object, which is why the service cannot be copied or moved.
LlamaCppService::LlamaCppService(InferenceEnvironment environment)
    : m_environment(std::move(environment))
    , m_models(m_environment.visionModelsDirectory(), *m_environment.defaults,
               QStringLiteral("llamaCpp.selectedModelId"), visionCatalogue())
    , m_server(InferenceService::vision, *m_environment.clock, m_environment.applicationSupport,
               m_environment.visionServerPort, visionServerTexts(), recentServerLogLimit,
               visionCrashTailLineCount, [this](const LlamaServerExitNote &note) { handleServerExit(note); })
    , m_downloads(InferenceService::vision, m_models, m_server, m_environment.modelHub, visionDownloadTexts(),
                  ModelDownloadRules{.deletionSelectsFirstLeft = true}) {
    // Creates missing parent directories too, and changes nothing when the directory is already
    // there.
    QDir().mkpath(m_models.modelsDirectory());
}

LlamaCppService::~LlamaCppService() {
    // A start still waiting when the actor stops below then ends as cancelled, not as a failed start.
    m_server.beginShutDown();
    LlamaServerSupervisor::discardProcesses(m_actor);
}

// Gives nothing when no selection is stored or when the stored id is no longer in the catalogue. A
// model whose files were deleted is still returned.
std::optional<VisionModel> LlamaCppService::storedSelectedModel() const {
    const std::optional<QString> stored = m_models.storedSelectedModelId();
    return stored ? VisionModel::find(*stored) : std::nullopt;
}

std::optional<QString> LlamaCppService::modelFilePath(const QString &modelId) const {
    return m_models.weightsFilePath(modelId);
}

// Gives a path only when the model is in the catalogue, has a projector, counts as downloaded and
// the file is on disk at this moment. A model without a projector therefore looks the same to the
// caller as an unknown one.
std::optional<QString> LlamaCppService::projectorFilePath(const QString &modelId) const {
    const std::optional<VisionModel> model = VisionModel::find(modelId);
    if (!model || !model->projectorFile || !m_models.isModelDownloaded(modelId))
        return std::nullopt;
    const QString path = m_models.filePath(modelId, *model->projectorFile);
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> LlamaCppService::serverBinaryPath() const {
    return m_environment.locateServer();
}

// Only the entry from other threads: code already on the actor, such as prestartNow() and
// analyzeNow(), awaits startNow() directly.
QCoro::Task<VoidResult> LlamaCppService::startServer(CancellationToken token) {
    return m_actor.call(&LlamaCppService::startNow, this, std::move(token));
}

QCoro::Task<VoidResult> LlamaCppService::ensureServerHealthy(QString reason,
                                                             std::chrono::milliseconds timeout,
                                                             CancellationToken token) {
    return m_actor.call(&LlamaCppService::ensureHealthyNow, this, std::move(reason), timeout,
                        std::move(token));
}

QCoro::Task<bool> LlamaCppService::isServerHealthy(std::chrono::milliseconds timeout) {
    return m_actor.call(&LlamaCppService::probeHealth, this, timeout);
}

QCoro::Task<void> LlamaCppService::stopServer() {
    return m_actor.call(&LlamaCppService::stopNow, this);
}

QCoro::Task<void> LlamaCppService::shutDown() {
    m_server.beginShutDown(); // at once: the stop below may wait behind the actor's current step
    // Queued like any other call, so it ends the process only after the step the actor is busy
    // with, which the line above has already told to give up.
    return m_actor.call([this] { return m_server.shutDown(); });
}

// The selection is checked on the caller's thread, so without a usable model nothing is queued at
// all.
QCoro::Task<void> LlamaCppService::prestartVisionServer() {
    if (!m_models.resolveSelectedModelId())
        co_return;
    // Not awaited: the caller goes on while the server loads its model.
    m_actor.post(&LlamaCppService::prestartNow, this);
}

QCoro::Task<void> LlamaCppService::prestartNow() {
    // Checked on the actor rather than before posting, because another call may have started the
    // server while this one waited in the queue.
    if (m_server.isStarting() || m_server.hasRunningProcess())
        co_return;
    // No caller is left to cancel this start.
    const CancellationToken neverCancelled;
    const VoidResult started = co_await startNow(neverCancelled);
    // Nobody awaits this task, so a printed line is the only trace of a failure.
    if (!started)
        Console::print(QStringLiteral("⚠️ Vision server prestart failed: ") + started.error());
}

QCoro::Task<QString> LlamaCppService::serverStateSummary() {
    return m_actor.call([this] { return stateSummary(); });
}

QCoro::Task<QStringList> LlamaCppService::recentServerLogLines(int count) {
    return m_actor.call([this, count] { return m_server.newestLogLines(count); });
}

// The label is copied into the closure, which may run after this function has returned.
QCoro::Task<void> LlamaCppService::logServerDiagnostics(QString label) {
    return m_actor.call([this, label] { printDiagnostics(label); });
}

QCoro::Task<VisionServerLaunchProfile> LlamaCppService::launchProfile() {
    return m_actor.call([this] { return m_launchProfile; });
}

QCoro::Task<bool> LlamaCppService::isServerRunning() {
    return m_actor.call([this] { return m_server.hasRunningProcess(); });
}

// Only registers the handler: the current state is not reported, so a caller that needs it at once
// asks isServerRunning(). The guarded pointer lets the entry outlive its context without calling
// into it.
QCoro::Task<void> LlamaCppService::followServerState(QObject *context,
                                                     std::function<void(bool running)> handler) {
    return m_actor.call([this, guard = QPointer<QObject>(context), handler = std::move(handler)] {
        m_serverStateFollowers.append({guard, handler});
    });
}

// Compares with the state last announced, not with the last event: a restart that ends as it
// began, seen only afterwards, tells nobody. With `always` the followers hear the state even when
// it is the same.
void LlamaCppService::announceServerState(bool always) {
    const bool running = m_server.hasRunningProcess();
    if (running == m_announcedRunning && !always)
        return;
    m_announcedRunning = running;
    // Entries whose context has gone are dropped here, so the list shrinks only when there is
    // something to announce.
    m_serverStateFollowers.removeIf([](const ServerStateFollower &follower) { return !follower.context; });
    for (const ServerStateFollower &follower : std::as_const(m_serverStateFollowers)) {
        // The handler runs later on the relay's thread, and the context may be destroyed while the
        // call waits, hence the second check there. The state is captured by value, so each call
        // reports the change it was queued for.
        invokeQueued(&m_followerRelay, [context = follower.context, handler = follower.handler, running] {
            if (context)
                handler(running);
        });
    }
}

QCoro::Task<LlamaCppService::Analysis> LlamaCppService::analyzeImage(QString filePath, CancellationToken token) {
    return m_actor.call(&LlamaCppService::analyzeNow, this, std::move(filePath), std::move(token));
}

QCoro::Task<Result<QString>> LlamaCppService::runPrompt(QString prompt, QString filePath, CancellationToken token) {
    return m_actor.call(&LlamaCppService::runPromptNow, this, std::move(prompt), std::move(filePath),
                        std::move(token));
}

// All values go into one arg() call, which replaces the placeholders in a single pass, so a
// percent sign inside a value is not taken for a placeholder. An uptime of 42 seconds reads "42s";
// without one it reads "none".
QString LlamaCppService::stateSummary() const {
    const std::optional<qint64> uptime = m_server.uptimeSeconds();
    return QStringLiteral("running=%1,starting=%2,pid=%3,model=%4,profile=%5,uptime=%6,lastExit=%7")
        .arg(m_server.hasRunningProcess() ? QStringLiteral("true") : QStringLiteral("false"),
             m_server.isStarting() ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(m_server.pid()), m_server.currentModelId().value_or(QStringLiteral("nil")),
             rawValue(m_launchProfile),
             uptime ? QString::number(*uptime) + QLatin1Char('s') : QStringLiteral("none"),
             m_lastServerExitSummary.value_or(QStringLiteral("none")));
}

void LlamaCppService::printDiagnostics(const QString &label) const {
    Console::print(QStringLiteral("🧪 ") + label + QStringLiteral(": ") + stateSummary());
    const QStringList lines = m_server.newestLogLines(diagnosticsLineCount);
    if (lines.isEmpty())
        return;
    Console::print(QStringLiteral("🧪 Recent llama-server logs:"));
    for (const QString &line : lines)
        Console::print(QStringLiteral("   ") + line);
}

// Called for each exit the supervisor reports. The followers are told and the summary stored
// before the early return, because a requested stop changes the running state as much as a crash
// does.
void LlamaCppService::handleServerExit(const LlamaServerExitNote &note) {
    announceServerState();
    const ServerExit &exit = note.exit;
    m_lastServerExitSummary = QStringLiteral("pid=%1,reason=%2,status=%3,expected=%4")
                                  .arg(exit.pid)
                                  .arg(exit.reasonText())
                                  .arg(exit.status)
                                  .arg(note.expected ? QStringLiteral("true") : QStringLiteral("false"));
    // A stop that was asked for is no crash: it prints no report and does not count towards the
    // crash-loop guard.
    if (note.expected)
        return;
    if (note.uptimeSeconds)
        Console::print(QStringLiteral("🧪 llama-server uptime before crash: %1s").arg(*note.uptimeSeconds));
    if (m_lastVisionRequestContext)
        Console::print(QStringLiteral("🧪 Last vision request: ") + *m_lastVisionRequestContext);
    applyCrashLoopGuard(exit);
}

void LlamaCppService::applyCrashLoopGuard(const ServerExit &exit) {
    // Only kills count: the system ends a server that runs out of memory with signal 9, and a smaller
    // launch profile is what helps then.
    if (!exit.bySignal || exit.status != sigkill)
        return;
    const QDateTime now = m_environment.clock->now();
    // Added before the old entries are removed, so the list always holds at least this kill. With
    // kills at 0 s and 100 s both remain and the threshold of 2 is met; with kills at 0 s and 130
    // s the first is dropped and one remains.
    m_unexpectedKillTimestamps.append(now);
    m_unexpectedKillTimestamps.removeIf(
        [&now](const QDateTime &kill) { return kill.msecsTo(now) > killEscalationWindowMs; });
    if (m_unexpectedKillTimestamps.size() < killEscalationThreshold)
        return;
    const VisionServerLaunchProfile previous = m_launchProfile;
    // There is no smaller profile to move to, so the guard only says that it stays.
    if (previous == VisionServerLaunchProfile::failsafe) {
        Console::print(QStringLiteral("🛡️ Vision crash-loop guard: staying on failsafe profile (") +
                       description(previous) + QLatin1Char(')'));
        return;
    }
    // Takes effect at the next launch, as the process it concerns has already ended. The kills
    // stay in the list, so another one soon after steps down again: after kills at 0 s and 100 s,
    // one at 150 s still finds the kill at 100 s.
    m_launchProfile = steppedDown(previous);
    Console::print(QStringLiteral("🛡️ Vision crash-loop guard: switching launch profile ") +
                   rawValue(previous) + QStringLiteral(" → ") + rawValue(m_launchProfile) +
                   QStringLiteral(" (") + description(m_launchProfile) + QLatin1Char(')'));
}

} // namespace tarvel
