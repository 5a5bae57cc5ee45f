#pragma once

#include "library/textembeddingcontrol.h"
#include "platform/actorexecutor.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "services/downloadprogress.h"
#include "services/embeddingcache.h"
#include "services/embeddingmodel.h"
#include "services/inferenceenvironment.h"
#include "services/llamaserversupervisor.h"
#include "services/loopbackhttp.h"
#include "services/modeldownloadflow.h"
#include "services/modelstore.h"
#include "services/textembeddingerror.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

// Turns texts into embedding vectors through a llama-server child process on 127.0.0.1:8082, started on
// the first request, and keeps the open library's vectors in memory for semantic and similar-asset search.
// It also downloads and deletes the embedding model.
//
// An actor: every call runs on the service's own thread, one at a time, interleaving only where one waits.
// Failures come back as Result errors with the texts of TextEmbeddingError (or the transport's and the JSON
// reader's own texts where those are passed on); a start that a stop overtook ends with CancellationError.
class TextEmbeddingService final : public TextEmbeddingControl {
public:
    static constexpr int recentServerLogLimit = 80;

    // The application's service over InferenceEnvironment::application(), created on first use.
    static TextEmbeddingService &shared();

    explicit TextEmbeddingService(InferenceEnvironment environment);
    ~TextEmbeddingService() override;
    Q_DISABLE_COPY_MOVE(TextEmbeddingService)

    // --- Catalogue and selection: any thread, no actor hop.
    const ModelStore &models() const { return m_models; }
    QString modelsDirectory() const { return m_models.modelsDirectory(); }
    bool isModelDownloaded(const QString &modelId) const { return m_models.isModelDownloaded(modelId); }
    QStringList downloadedModels() const { return m_models.downloadedModels(); }
    std::optional<QString> resolveSelectedModelId() const { return m_models.resolveSelectedModelId(); }
    std::optional<QString> modelFilePath(const QString &modelId) const;

    // The loopback port of the server: 8082 (unless the environment says otherwise), or the free port a
    // start took because another program held that one. Any thread.
    int serverPort() const { return m_server.port(); }

    // --- Server and requests.
    // The embedding of `text`; starts the server first when no server process runs. Concurrent requests
    // during a start share that start.
    QCoro::Task<Result<EmbeddingVector>> embedText(QString text, CancellationToken token = {});
    QCoro::Task<VoidResult> startServer(CancellationToken token = {});
    // Terminates the process (kill after 5 s) and discards a start in progress. Never fails.
    QCoro::Task<void> stopServer();
    // At quit: cancels the requests in flight, refuses every later start and request (CancellationError),
    // and stops the process (kill after 0.4 s). Never fails.
    QCoro::Task<void> shutDown();
    // Whether a server process runs (it may still be starting); the text search asks before it uses
    // semantic search.
    QCoro::Task<bool> isServerRunning();
    QCoro::Task<QStringList> recentServerLogLines(int count);
    // The vector of a successful "/v1/embeddings" answer; false `isServiceError` marks a body that is no
    // JSON at all (the parser's own message).
    struct ParsedEmbedding {
        Result<EmbeddingVector> result;
        bool isServiceError = true;
    };
    static ParsedEmbedding parseEmbeddingResponse(const QByteArray &body);

    // --- Cache and search.
    QCoro::Task<QList<Uuid>> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) override;
    QCoro::Task<void> clearEmbeddingCache() override;
    QCoro::Task<void> storeEmbedding(Uuid assetID, EmbeddingVector vector);
    QCoro::Task<void> removeEmbedding(Uuid assetID);
    QCoro::Task<int> cachedEmbeddingCount();
    // The cached assets closest to `query`, best first. An empty cache answers at once without a request.
    QCoro::Task<Result<QList<ScoredAsset>>> semanticSearch(QString query, int limit, float threshold);
    // The cached assets closest to `assetID`'s vector, never the asset itself. Never fails.
    QCoro::Task<QList<ScoredAsset>> similarAssets(Uuid assetID, int limit, float minimumScore);

    // --- Downloads.
    // Progress records go to `handler` on the thread that made the service, where `context` lives, and are
    // dropped once the context is gone.
    QCoro::Task<void> setDownloadProgressHandler(QObject *context,
                                                 std::function<void(DownloadProgress)> handler);
    QCoro::Task<std::optional<QString>> downloadingModelId();
    QCoro::Task<VoidResult> downloadModel(QString modelId);
    QCoro::Task<void> cancelDownload();
    QCoro::Task<VoidResult> deleteModel(QString modelId);

private:
    QCoro::Task<VoidResult> startNow(CancellationToken token);
    QCoro::Task<void> stopNow();
    QCoro::Task<Result<EmbeddingVector>> embedNow(QString text, CancellationToken token);
    // A POST of `body` to the server's `path`; a cancelled token ends it with CancellationError.
    QCoro::Task<HttpReply> postNow(QString path, QJsonObject body, CancellationToken token);
    // `text`, cut at its end where needed to the tokens the server embeds in one piece.
    QCoro::Task<Result<QString>> fitToContextNow(QString text, CancellationToken token);
    // How many tokens the server's tokenizer makes of `text` as an input to embed.
    QCoro::Task<Result<int>> countTokensNow(QString text, CancellationToken token);
    QCoro::Task<Result<QList<ScoredAsset>>> semanticSearchNow(QString query, int limit, float threshold);

    QCoro::Task<VoidResult> downloadNow(QString modelId);

    const InferenceEnvironment m_environment;
    const ModelStore m_models;

    // Everything below is touched on the actor's thread only.
    LlamaServerSupervisor m_server;
    int m_embeddingDimension = 768;
    EmbeddingCache m_cache;

    ModelDownloadFlow m_downloads;

    ActorExecutor m_actor{QStringLiteral("TextEmbeddingService")}; // last member: stops before the state goes
};

} // namespace tarvel
