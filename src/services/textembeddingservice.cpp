#include "services/textembeddingservice.h"

#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackhttp.h"
#include "services/serverreadiness.h"
#include "services/staleserverrecord.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds readinessTimeout = 30s;
constexpr std::chrono::milliseconds requestTimeout = 30s;
constexpr std::chrono::milliseconds concurrentStartLimit = 45s;
constexpr std::chrono::milliseconds concurrentStartPoll = 250ms;
constexpr std::chrono::milliseconds gracefulStopLimit = 5s;
constexpr std::chrono::milliseconds stopPoll = 100ms;
constexpr std::chrono::milliseconds afterKillPause = 500ms;
constexpr std::chrono::milliseconds afterStaleServerPause = 500ms;
constexpr int crashTailLineCount = 8;

QList<ModelStore::Entry> embeddingCatalogue() {
    QList<ModelStore::Entry> entries;
    for (const EmbeddingModel &model : EmbeddingModel::availableModels())
        entries.append(ModelStore::Entry{model.id, {model.modelFile}});
    return entries;
}

} // namespace

TextEmbeddingService &TextEmbeddingService::shared() {
    // Never destroyed, like the vision service; its server dies with the application.
    static auto *service = new TextEmbeddingService(InferenceEnvironment::application());
    return *service;
}

TextEmbeddingService::TextEmbeddingService(InferenceEnvironment environment)
    : m_environment(std::move(environment))
    , m_models(m_environment.embeddingModelsDirectory(), *m_environment.defaults,
               QStringLiteral("textEmbedding.selectedModelId"), embeddingCatalogue()) {
    QDir().mkpath(m_models.modelsDirectory());
}

TextEmbeddingService::~TextEmbeddingService() {
    // The processes go before the thread that owns them.
    try {
        m_actor
            .post([this] {
                if (QObject *context = m_actor.context())
                    qDeleteAll(context->findChildren<LlamaServerProcess *>(Qt::FindDirectChildrenOnly));
            })
            .waitForFinished();
    } catch (...) {
        // Already stopped: its processes went with it.
    }
}

std::optional<QString> TextEmbeddingService::modelFilePath(const QString &modelId) const {
    const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId);
    if (!model || !m_models.isModelDownloaded(modelId))
        return std::nullopt;
    return m_models.filePath(modelId, model->modelFile);
}

QCoro::Task<Result<EmbeddingVector>> TextEmbeddingService::embedText(QString text, CancellationToken token) {
    return m_actor.call(&TextEmbeddingService::embedNow, this, std::move(text), std::move(token));
}

QCoro::Task<VoidResult> TextEmbeddingService::startServer(CancellationToken token) {
    return m_actor.call(&TextEmbeddingService::startNow, this, std::move(token));
}

QCoro::Task<void> TextEmbeddingService::stopServer() {
    return m_actor.call(&TextEmbeddingService::stopNow, this);
}

QCoro::Task<bool> TextEmbeddingService::isServerRunning() {
    return m_actor.call([this] { return hasRunningProcess(); });
}

QCoro::Task<QStringList> TextEmbeddingService::recentServerLogLines(int count) {
    return m_actor.call([this, count] { return newestLines(m_recentServerLogLines, count); });
}

bool TextEmbeddingService::hasRunningProcess() const {
    return m_serverProcess && m_serverProcess->isRunning();
}

void TextEmbeddingService::checkStartStillCurrent(const QUuid &startToken,
                                                  const CancellationToken &token) const {
    if (m_serverStartOperationToken != startToken || token.isCancelled())
        throw CancellationError();
}

QCoro::Task<VoidResult> TextEmbeddingService::startNow(CancellationToken token) {
    if (hasRunningProcess()) {
        Console::print(QStringLiteral("⚠️ Embedding server already running"));
        co_return success();
    }
    if (m_isServerStarting) {
        Console::print(QStringLiteral("⚠️ Embedding server is already starting"));
        co_return success();
    }
    const std::optional<QString> binary = m_environment.locateServer();
    if (!binary)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::serverNotFound);
    const std::optional<QString> modelId = m_models.resolveSelectedModelId();
    const std::optional<QString> modelFile = modelId ? modelFilePath(*modelId) : std::nullopt;
    if (!modelId || !modelFile)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::modelNotDownloaded);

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
        co_await stopNow();
    m_isServerStarting = false;
    if (cancelled) {
        Console::print(QStringLiteral("🛑 Embedding server startup cancelled"));
        throw CancellationError();
    }
    if (!outcome)
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::serverStartFailed, outcome.error());
    co_return success();
}

QCoro::Task<VoidResult> TextEmbeddingService::launchAndWait(QString modelId, QString modelFile,
                                                            QString binary, QUuid startToken,
                                                            CancellationToken token) {
    const StaleServerRecord record(m_environment.applicationSupport, serverPort());
    const bool staleStopped = co_await record.stopLiveServer(*m_environment.clock);
    if (staleStopped) {
        Console::print(QStringLiteral("🧹 Cleaned up orphan processes on port %1").arg(serverPort()));
        co_await m_environment.clock->sleep(afterStaleServerPause);
    }
    Console::print(QStringLiteral("🚀 Starting embedding server with model: ") + modelId);
    const QStringList arguments{QStringLiteral("--model"),        modelFile,
                                QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
                                QStringLiteral("--port"),         QString::number(serverPort()),
                                QStringLiteral("--ctx-size"),     QStringLiteral("2048"),
                                QStringLiteral("--n-gpu-layers"), QStringLiteral("999"),
                                QStringLiteral("--threads"),      QStringLiteral("2"),
                                QStringLiteral("--embedding")};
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
    record.write(process->pid(), binary);
    if (const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId))
        m_embeddingDimension = model->embeddingDimension;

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
        co_return TextEmbeddingError::fail(TextEmbeddingError::Kind::timeout);
    checkStartStillCurrent(startToken, token);
    Console::print(QStringLiteral("✅ Embedding server started on port %1").arg(serverPort()));
    co_return success();
}

QCoro::Task<void> TextEmbeddingService::stopNow() {
    m_serverStartOperationToken = QUuid::createUuid();
    const QPointer<LlamaServerProcess> process = m_serverProcess;
    const auto clearFields = [this] {
        if (m_serverProcess)
            m_serverProcess->detachOutput();
        m_serverProcess = nullptr;
        m_currentModelId.reset();
        StaleServerRecord(m_environment.applicationSupport, serverPort()).remove();
    };
    if (!process || !process->isRunning()) {
        clearFields();
        co_return;
    }
    const qint64 pid = process->pid();
    Console::print(QStringLiteral("🛑 Stopping embedding server (PID: %1)").arg(pid));
    m_expectedTerminationPIDs.insert(pid);
    process->terminate();
    const bool exited = co_await process->waitForExit(*m_environment.clock, gracefulStopLimit, stopPoll);
    if (!exited) {
        Console::print(QStringLiteral("⚠️ Embedding server didn't stop gracefully, force killing..."));
        ::kill(pid_t(pid), SIGKILL);
        co_await m_environment.clock->sleep(afterKillPause);
    }
    Console::print(QStringLiteral("✅ Embedding server stopped"));
    // A start that ran while this stop waited may have launched a newer process: that one stays.
    if (!m_serverProcess || m_serverProcess == process)
        clearFields();
}

void TextEmbeddingService::handleServerOutputLine(const QString &line) {
    appendToRing(m_recentServerLogLines, line, recentServerLogLimit);
}

void TextEmbeddingService::handleServerTermination(const ServerExit &exit) {
    const bool expected = m_expectedTerminationPIDs.remove(exit.pid);
    if (m_serverProcess && m_serverProcess->pid() == exit.pid) {
        m_serverProcess->detachOutput();
        m_serverProcess = nullptr;
        m_currentModelId.reset();
        StaleServerRecord(m_environment.applicationSupport, serverPort()).remove();
    }
    const QString details =
        QStringLiteral("pid=%1, reason=%2, status=%3").arg(exit.pid).arg(exit.reasonText()).arg(exit.status);
    if (expected) {
        Console::print(QStringLiteral("ℹ️ Embedding server exited (expected): ") + details);
        return;
    }
    Console::print(QStringLiteral("❌ Embedding server exited unexpectedly: ") + details);
    const QStringList tail = newestLines(m_recentServerLogLines, crashTailLineCount);
    if (tail.isEmpty())
        return;
    Console::print(QStringLiteral("🧪 Embedding server log tail:"));
    for (const QString &line : tail)
        Console::print(QStringLiteral("   ") + line);
}

QCoro::Task<Result<EmbeddingVector>> TextEmbeddingService::embedNow(QString text, CancellationToken token) {
    // Requests that arrive while a start is under way share it rather than meet a server not yet listening.
    if (m_isServerStarting) {
        const QDateTime since = m_environment.clock->now();
        while (m_isServerStarting &&
               since.msecsTo(m_environment.clock->now()) <= concurrentStartLimit.count())
            co_await m_environment.clock->sleep(concurrentStartPoll, token);
        if (m_isServerStarting)
            co_return TextEmbeddingError::fail<EmbeddingVector>(TextEmbeddingError::Kind::timeout);
        if (!hasRunningProcess())
            co_return TextEmbeddingError::fail<EmbeddingVector>(
                TextEmbeddingError::Kind::serverStartFailed,
                QStringLiteral("Server startup did not complete"));
    }
    if (!hasRunningProcess()) {
        const VoidResult started = co_await startNow(token);
        if (!started)
            co_return Result<EmbeddingVector>::failure(started.error());
    }
    const QJsonObject body{{QStringLiteral("model"), QStringLiteral("local")},
                           {QStringLiteral("input"), text},
                           {QStringLiteral("encoding_format"), QStringLiteral("float")}};
    const QUrl endpoint = LoopbackHttp::url(serverPort(), QStringLiteral("/v1/embeddings"));
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpReply reply =
        co_await LoopbackHttp::postJson(endpoint, payload, *m_environment.clock, requestTimeout, token);
    if (reply.cancelled)
        throw CancellationError();
    if (!reply.status)
        co_return Result<EmbeddingVector>::failure(reply.errorText);
    if (!reply.isSuccess())
        co_return TextEmbeddingError::fail<EmbeddingVector>(TextEmbeddingError::Kind::embeddingFailed,
                                                            QStringLiteral("HTTP %1").arg(*reply.status));
    co_return parseEmbeddingResponse(reply.body).result;
}

TextEmbeddingService::ParsedEmbedding TextEmbeddingService::parseEmbeddingResponse(const QByteArray &body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return ParsedEmbedding{Result<EmbeddingVector>::failure(parseError.errorString()), false};
    const auto unparsable = [] {
        return ParsedEmbedding{TextEmbeddingError::fail<EmbeddingVector>(
            TextEmbeddingError::Kind::invalidResponse, QStringLiteral("Could not parse embedding response"))};
    };
    const QJsonArray data = document.object().value(QStringLiteral("data")).toArray();
    if (!document.isObject() || data.isEmpty() || !data.first().isObject())
        return unparsable();
    const QJsonValue embedding = data.first().toObject().value(QStringLiteral("embedding"));
    if (!embedding.isArray())
        return unparsable();
    EmbeddingVector vector;
    vector.reserve(embedding.toArray().size());
    for (const QJsonValue &value : embedding.toArray()) {
        if (!value.isDouble())
            return unparsable();
        vector.append(float(value.toDouble()));
    }
    return ParsedEmbedding{vector};
}

} // namespace tarvel
