#include "library/libraryservices.h"

#include "library/captureinboxcontrol.h"
#include "library/embeddingsearchcontrol.h"
#include "library/labelanalysiscontrol.h"
#include "library/textembeddingcontrol.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailcachecontrol.h"
#include "library/visioninferencecontrol.h"
#include "library/visionservercontrol.h"

namespace tarvel {

namespace {

// Holds no state and looks the shared cache up at each call, so creating the adapter does not
// touch the cache.
class SharedThumbnailCache final : public ThumbnailCacheControl {
public:
    void removeAll() override { ThumbnailCache::shared().removeAll(); }
    void removeImages(const Uuid &assetID) override { ThumbnailCache::shared().removeImages(assetID); }
};

// Stand-ins for services that are not there: the library works without them, it only loses their work.
class NoThumbnailCache final : public ThumbnailCacheControl {
public:
    void removeAll() override {}
    void removeImages(const Uuid &) override {}
};

// The co_return in each empty body is needed: it makes the function a coroutine, which is what
// produces the task that the caller awaits.
class NoVisionServer final : public VisionServerControl {
public:
    QCoro::Task<void> prestartVisionServer() override { co_return; }
    QCoro::Task<void> stopServer() override { co_return; }
};

class NoTextEmbedding final : public TextEmbeddingControl {
public:
    QCoro::Task<QList<Uuid>> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>>) override { co_return {}; }
    QCoro::Task<void> clearEmbeddingCache() override { co_return; }
};

class NoLabelAnalysis final : public LabelAnalysisControl {
public:
    // The handler is dropped and never called, just as the batches below are dropped, so no result
    // is ever delivered.
    QCoro::Task<void> setResultHandler(ResultHandler) override { co_return; }
    QCoro::Task<void> enqueueBatch(QList<ProcessingItem>) override { co_return; }
    QCoro::Task<void> removePendingItems(Uuid) override { co_return; }
    QCoro::Task<void> stopProcessing() override { co_return; }
};

class NoCaptureInbox final : public CaptureInboxControl {
public:
    QCoro::Task<void> startProcessingIfNeeded() override { co_return; }
};

// One error for the three calls below that need a model, so they all fail with the same kind and
// text.
VisionError noModel() {
    return VisionError{VisionError::Kind::modelNotDownloaded, QStringLiteral("No vision model is downloaded")};
}

// No vision model is ever downloaded: every analysis ends as "No model downloaded".
class NoVisionInference final : public VisionInferenceControl {
public:
    // Having no model makes LibraryManager::recoverVisionQueue skip its health check and go
    // straight to repairing the queue.
    std::optional<QString> resolveSelectedModelId() override { return std::nullopt; }
    QCoro::Task<std::optional<VisionError>> startServer() override {
        co_return noModel();
    }
    QCoro::Task<std::optional<VisionError>> ensureServerHealthy(QString, std::chrono::milliseconds) override {
        co_return noModel();
    }
    QCoro::Task<Analysis> analyzeImage(QUrl, CancellationToken) override {
        co_return noModel();
    }
    QCoro::Task<QString> serverStateSummary() override { co_return QStringLiteral("running=false"); }
    // With an empty list LibraryManager::logVisionDiagnostics prints its summary line and no
    // server tail.
    QCoro::Task<QStringList> recentServerLogLines() override { co_return QStringList(); }
};

// No embedding server: search stays keyword-only and nothing gets an embedding.
class NoEmbeddingSearch final : public EmbeddingSearchControl {
public:
    QCoro::Task<Result<QList<float>>> embedText(QString) override {
        co_return Result<QList<float>>::failure(QStringLiteral("Text embedding is not available"));
    }
    QCoro::Task<void> cacheEmbedding(Uuid, QByteArray) override { co_return; }
    QCoro::Task<void> forgetEmbedding(Uuid) override { co_return; }
    QCoro::Task<bool> isServerRunning() override { co_return false; }
    QCoro::Task<qsizetype> cachedEmbeddingCount() override { co_return 0; }
    // Unlike embedText this succeeds, with no matches, so a search sees an empty result and not an
    // error.
    QCoro::Task<Result<QList<Match>>> semanticSearch(QString, qsizetype, float) override {
        co_return QList<Match>();
    }
};

template <typename Interface, typename StandIn> Interface *orStandIn(Interface *service) {
    static StandIn standIn;
    return service ? service : &standIn;
}

} // namespace

LibraryServices LibraryServices::application() {
    // Static, because the returned set keeps a pointer to it after this function ends.
    static SharedThumbnailCache thumbnailCache;
    LibraryServices services;
    services.thumbnailCache = &thumbnailCache;
    return services;
}

LibraryServices LibraryServices::withStandIns() const {
    // Starts with null pointers, so a service added to the struct needs its own line here or it
    // stays null in the result. Applying this to a set that is already filled changes nothing,
    // since its pointers are kept.
    LibraryServices services;
    services.thumbnailCache = orStandIn<ThumbnailCacheControl, NoThumbnailCache>(thumbnailCache);
    services.visionServer = orStandIn<VisionServerControl, NoVisionServer>(visionServer);
    services.textEmbedding = orStandIn<TextEmbeddingControl, NoTextEmbedding>(textEmbedding);
    services.labelAnalysis = orStandIn<LabelAnalysisControl, NoLabelAnalysis>(labelAnalysis);
    services.captureInbox = orStandIn<CaptureInboxControl, NoCaptureInbox>(captureInbox);
    services.visionInference = orStandIn<VisionInferenceControl, NoVisionInference>(visionInference);
    services.embeddingSearch = orStandIn<EmbeddingSearchControl, NoEmbeddingSearch>(embeddingSearch);
    return services;
}

} // namespace tarvel
