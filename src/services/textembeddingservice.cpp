/*
 * Turns texts into embedding vectors through a local llama-server process that is started on
 * demand. Work on the server passes through m_actor to the methods ending in Now, which share the
 * server supervisor and the noted vector length. embedNow() is the main path: it joins or makes a
 * start, cuts the text to the context, posts it and checks the vector that comes back. The order
 * matters, as counting tokens needs a running server and the expected length is noted when one is
 * launched. Request failures come back as results, but a cancelled request leaves as an exception.
 */
#include "services/textembeddingservice.h"

#include "platform/cancellationerror.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "services/loopbackhttp.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvel {

namespace {

using namespace std::chrono_literals;

// Holds for each request on its own: a long text that is counted, cut and counted again before it
// is embedded may take several times this.
constexpr std::chrono::milliseconds embeddingRequestTimeout = 30s;
constexpr int embeddingCrashTailLineCount = 8;
// The server's context, and the batch and micro-batch it works in: an input is embedded in one piece, so
// all three hold the longest input we send. (Left at its default of 512 tokens, the micro-batch refused
// every longer input with a 500: a long note never embedded.)
constexpr int embeddingContextTokens = 2048;
// Rounds of cutting an input to the context: each cut is proportional to the excess, so a second one is
// rare and a third one rarer still.
constexpr int maximumFittingRounds = 5;
// Each cut keeps a little less than the proportion, so that denser text at the start still fits.
constexpr double fittingMargin = 0.95;

// Filled by position, so the order must follow the fields of LlamaServerTexts; a swap of two texts
// would still compile.
LlamaServerTexts embeddingServerTexts() {
    return LlamaServerTexts{
        QStringLiteral("🚀 Starting embedding server with model: "),
        QStringLiteral("✅ Embedding server started on port %1"),
        QStringLiteral("⚠️ Port %1 is held by another program; the embedding server listens on port %2"),
        QStringLiteral("🛑 Embedding server startup cancelled"),
        QStringLiteral("🛑 Stopping embedding server (PID: %1)"),
        QStringLiteral("⚠️ Embedding server didn't stop gracefully, force killing..."),
        QStringLiteral("✅ Embedding server stopped"),
        QStringLiteral("ℹ️ Embedding server exited (expected): "),
        QStringLiteral("❌ Embedding server exited unexpectedly: "),
        QStringLiteral("🧪 Embedding server log tail:"),
    };
}

ModelDownloadTexts embeddingDownloadTexts() {
    return ModelDownloadTexts{
        QStringLiteral("embedding"),
        QStringLiteral("Another embedding model download is already in progress"),
        QStringLiteral("ℹ️ Embedding model already downloaded: "),
        QStringLiteral("📥 Downloading embedding model: "),
        QStringLiteral("✅ Downloaded embedding model: "),
        QStringLiteral("⚠️ Embedding model download HTTP error: %1"),
        QStringLiteral("HTTP %1"),
        QStringLiteral("🛑 Embedding model download operation cancelled: "),
        QStringLiteral("✅ Embedding model downloaded: "),
        QStringLiteral("🛑 Deleted embedding model is active; stopping embedding server before removal: "),
        QStringLiteral("🗑️ Deleted embedding model: "),
    };
}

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

// The initialisers read m_environment, as the parameter has been moved from by then. Members are
// initialised in the order the class declares them, so m_environment has to stand before the
// members built from it.
TextEmbeddingService::TextEmbeddingService(InferenceEnvironment environment)
    : m_environment(std::move(environment))
    , m_models(m_environment.embeddingModelsDirectory(), *m_environment.defaults,
               QStringLiteral("textEmbedding.selectedModelId"), embeddingCatalogue())
    , m_server(InferenceService::embedding, *m_environment.clock, m_environment.applicationSupport,
               m_environment.embeddingServerPort, embeddingServerTexts(), recentServerLogLimit,
               embeddingCrashTailLineCount)
    , m_downloads(
          InferenceService::embedding, m_models, m_server, m_environment.modelHub, embeddingDownloadTexts(),
          ModelDownloadRules{.downloadSelectsWhenNoneSelected = true, .deletionCancelsItsDownload = true}) {
    QDir().mkpath(m_models.modelsDirectory());
}

TextEmbeddingService::~TextEmbeddingService() {
    LlamaServerSupervisor::discardProcesses(m_actor);
}

std::optional<QString> TextEmbeddingService::modelFilePath(const QString &modelId) const {
    return m_models.weightsFilePath(modelId);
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

QCoro::Task<void> TextEmbeddingService::shutDown() {
    m_server.beginShutDown(); // at once: the stop below may wait behind the actor's current step
    return m_actor.call([this] { return m_server.shutDown(); });
}

QCoro::Task<bool> TextEmbeddingService::isServerRunning() {
    return m_actor.call([this] { return m_server.hasRunningProcess(); });
}

QCoro::Task<QStringList> TextEmbeddingService::recentServerLogLines(int count) {
    return m_actor.call([this, count] { return m_server.newestLogLines(count); });
}

// Success may mean only that another start is under way, not that the server already answers.
// embedNow() therefore waits for such a start before it calls this.
QCoro::Task<VoidResult> TextEmbeddingService::startNow(CancellationToken token) {
    if (m_server.hasRunningProcess()) {
        Console::print(QStringLiteral("⚠️ Embedding server already running"));
        co_return success();
    }
    if (m_server.isStarting()) {
        Console::print(QStringLiteral("⚠️ Embedding server is already starting"));
        co_return success();
    }
    // The cache reads vectors of the selected model's length, noted as its server is launched.
    const auto arguments = [this](const QString &modelId, const QString &modelFile, int port) {
        if (const std::optional<EmbeddingModel> model = EmbeddingModel::find(modelId))
            m_embeddingDimension = model->embeddingDimension;
        const QString context = QString::number(embeddingContextTokens);
        return QStringList{QStringLiteral("--model"),        modelFile,
                           QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
                           QStringLiteral("--port"),         QString::number(port),
                           QStringLiteral("--ctx-size"),     context,
                           QStringLiteral("--batch-size"),   context,
                           QStringLiteral("--ubatch-size"),  context,
                           QStringLiteral("--n-gpu-layers"), QStringLiteral("999"),
                           QStringLiteral("--threads"),      QStringLiteral("2"),
                           QStringLiteral("--embedding")};
    };
    QCoro::Task<VoidResult> starting = m_server.startSelectedModel(
        m_environment.locateServer(), m_models, arguments, {}, m_actor.context(), std::move(token));
    const VoidResult outcome = co_await std::move(starting);
    co_return outcome;
}

QCoro::Task<void> TextEmbeddingService::stopNow() {
    return m_server.stop();
}

QCoro::Task<Result<EmbeddingVector>> TextEmbeddingService::embedNow(QString text, CancellationToken callerToken) {
    // The steps below use this token, made from the caller's, and not callerToken itself; request
    // stays in scope through every wait.
    const LlamaServerSupervisor::RequestToken request = m_server.requestToken(callerToken, m_actor.context());
    const CancellationToken &token = request.token();
    // Requests that arrive while a start is under way share it rather than meet a server not yet listening.
    if (m_server.isStarting()) {
        const VoidResult waited = co_await m_server.waitForStartInProgress(token);
        if (!waited)
            co_return Result<EmbeddingVector>::failure(waited.error());
    }
    // Asked after the wait and not as its alternative, so a server that is not running by then is
    // started here.
    if (!m_server.hasRunningProcess()) {
        const VoidResult started = co_await startNow(token);
        if (!started)
            co_return Result<EmbeddingVector>::failure(started.error());
    }
    // Has to follow the start: a text too long to pass on its byte count is measured by the server
    // itself.
    const Result<QString> input = co_await fitToContextNow(text, token);
    if (!input)
        co_return Result<EmbeddingVector>::failure(input.error());
    // One text is sent as input, which is why parseEmbeddingResponse() looks only at the first
    // entry of the answer.
    const QJsonObject body{{QStringLiteral("model"), QStringLiteral("local")},
                           {QStringLiteral("input"), *input},
                           {QStringLiteral("encoding_format"), QStringLiteral("float")}};
    const HttpReply reply = co_await postNow(QStringLiteral("/v1/embeddings"), body, token);
    // Without an HTTP status the request itself failed and its own text is passed on; a status
    // other than success becomes an embeddingFailed.
    if (!reply.status)
        co_return Result<EmbeddingVector>::failure(reply.errorText);
    if (!reply.isSuccess())
        co_return TextEmbeddingError::fail<EmbeddingVector>(TextEmbeddingError::Kind::embeddingFailed,
                                                            reply.statusDescription());
    const Result<EmbeddingVector> vector = parseEmbeddingResponse(reply.body).result;
    // Search compares vectors of one length: a model of another dimension (a wrong file in the model's
    // place) gives vectors that match nothing, and mixed in the library they were dropped at the next load.
    if (vector && vector->size() != m_embeddingDimension)
        co_return TextEmbeddingError::fail<EmbeddingVector>(
            TextEmbeddingError::Kind::invalidResponse,
            QStringLiteral("the model gave %1 values where its dimension is %2")
                .arg(vector->size())
                .arg(m_embeddingDimension));
    co_return vector;
}

// Shared by the token count and the embedding. Cancellation becomes an exception here, so the
// callers need to tell apart only no status, a bad status and a good one.
QCoro::Task<HttpReply> TextEmbeddingService::postNow(QString path, QJsonObject body,
                                                     CancellationToken token) {
    // Asked for at each request, since the port in use can differ from the configured one when
    // that was taken.
    const QUrl endpoint = LoopbackHttp::url(serverPort(), path);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpReply reply = co_await LoopbackHttp::postJson(endpoint, payload, *m_environment.clock,
                                                            embeddingRequestTimeout, token);
    if (reply.cancelled)
        throw CancellationError();
    co_return reply;
}

// Cuts from the end until the server's count is within the context. text is kept whole beside
// fitted, so that their sizes show at the end whether something was cut.
QCoro::Task<Result<QString>> TextEmbeddingService::fitToContextNow(QString text, CancellationToken token) {
    // Every token stands for at least one byte of the text, so a text of no more bytes than the context
    // fits without asking; the margin leaves room for the markers the model adds around an input.
    constexpr int markerMargin = 16;
    // The limit is 2048 - 16 = 2032 bytes of UTF-8, not characters: 1000 letters of two bytes each
    // pass without a request (2000), 1100 do not (2200).
    if (text.toUtf8().size() <= embeddingContextTokens - markerMargin)
        co_return text;
    QString fitted = text;
    // Counts at most five times. A text that fits leaves at its count; one cut in the fifth round
    // is returned without a further count.
    for (int round = 0; round < maximumFittingRounds; ++round) {
        const Result<int> tokens = co_await countTokensNow(fitted, token);
        if (!tokens)
            co_return Result<QString>::failure(tokens.error());
        if (*tokens <= embeddingContextTokens)
            break;
        // With 10000 characters and 4096 tokens the proportion is 5000, and the margin makes it
        // 4750. Working in double avoids whole-number division, and the bound of size() - 1 states
        // that each round shortens the text.
        qsizetype length =
            std::min(fitted.size() - 1,
                     qsizetype(double(fitted.size()) * embeddingContextTokens / *tokens * fittingMargin));
        // QString counts UTF-16 units, so the cut may fall inside a pair; a first half left alone
        // at the end would not be a valid character.
        if (length > 0 && fitted.at(length - 1).isHighSurrogate())
            --length;
        fitted.truncate(std::max<qsizetype>(length, 0));
    }
    if (fitted.size() < text.size())
        Console::print(
            QStringLiteral(
                "✂️ Embedding input cut from %1 to %2 characters: the model reads %3 tokens at most")
                .arg(text.size())
                .arg(fitted.size())
                .arg(embeddingContextTokens));
    co_return fitted;
}

QCoro::Task<Result<int>> TextEmbeddingService::countTokensNow(QString text, CancellationToken token) {
    // With the markers the model adds around an input, as the embedding counts them.
    const QJsonObject body{{QStringLiteral("content"), text}, {QStringLiteral("add_special"), true}};
    const HttpReply reply = co_await postNow(QStringLiteral("/tokenize"), body, token);
    if (!reply.status)
        co_return Result<int>::failure(reply.errorText);
    if (!reply.isSuccess())
        co_return TextEmbeddingError::fail<int>(TextEmbeddingError::Kind::embeddingFailed,
                                                reply.statusDescription());
    // A body that is not JSON, or not an object, ends here too: fromJson() and object() give empty
    // values, and the missing "tokens" is not an array.
    const QJsonValue tokens = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("tokens"));
    if (!tokens.isArray())
        co_return TextEmbeddingError::fail<int>(TextEmbeddingError::Kind::invalidResponse,
                                                QStringLiteral("Could not parse tokenize response"));
    co_return int(tokens.toArray().size());
}

// Reads {"data":[{"embedding":[0.5,-0.25]}]} as a vector of two floats. An answer is taken whole
// or refused; no partly filled vector is returned.
TextEmbeddingService::ParsedEmbedding TextEmbeddingService::parseEmbeddingResponse(const QByteArray &body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Broken JSON reports the parser's own text and sets the second member to false; valid JSON of
    // another shape goes through unparsable().
    if (parseError.error != QJsonParseError::NoError)
        return ParsedEmbedding{Result<EmbeddingVector>::failure(parseError.errorString()), false};
    const auto unparsable = [] {
        return ParsedEmbedding{TextEmbeddingError::fail<EmbeddingVector>(
            TextEmbeddingError::Kind::invalidResponse, QStringLiteral("Could not parse embedding response"))};
    };
    // object() and toArray() give empty values for a wrong type, so the check for emptiness below
    // also catches a missing "data" or one that is no array.
    const QJsonArray data = document.object().value(QStringLiteral("data")).toArray();
    if (!document.isObject() || data.isEmpty() || !data.first().isObject())
        return unparsable();
    const QJsonValue embedding = data.first().toObject().value(QStringLiteral("embedding"));
    if (!embedding.isArray())
        return unparsable();
    EmbeddingVector vector;
    vector.reserve(embedding.toArray().size());
    for (const QJsonValue &value : embedding.toArray()) {
        // Skipping the entry instead would shift the later values to wrong places and shorten the
        // vector.
        if (!value.isDouble())
            return unparsable();
        vector.append(float(value.toDouble()));
    }
    // An empty "embedding" array arrives here as an empty vector, a success at this point; the
    // length check in embedNow() then decides.
    return ParsedEmbedding{vector};
}

} // namespace tarvel
