#include "library/libraryservices.h"

#include "library/captureinboxcontrol.h"
#include "library/labelanalysiscontrol.h"
#include "library/textembeddingcontrol.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailcachecontrol.h"
#include "library/visionqueuecontrol.h"
#include "library/visionservercontrol.h"

namespace tarvel {

namespace {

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

class NoVisionServer final : public VisionServerControl {
public:
    QCoro::Task<void> prestartVisionServer() override { co_return; }
    QCoro::Task<void> stopServer() override { co_return; }
};

class NoTextEmbedding final : public TextEmbeddingControl {
public:
    QCoro::Task<void> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>>) override { co_return; }
    QCoro::Task<void> clearEmbeddingCache() override { co_return; }
};

class NoLabelAnalysis final : public LabelAnalysisControl {
public:
    QCoro::Task<void> enqueueBatch(QList<ProcessingItem>) override { co_return; }
    QCoro::Task<void> removePendingItems(Uuid) override { co_return; }
    QCoro::Task<void> stopProcessing() override { co_return; }
};

class NoVisionQueue final : public VisionQueueControl {
public:
    void enqueueVisionProcessing(const QList<Uuid> &) override {}
};

class NoCaptureInbox final : public CaptureInboxControl {
public:
    QCoro::Task<void> startProcessingIfNeeded() override { co_return; }
};

template <typename Interface, typename StandIn> Interface *orStandIn(Interface *service) {
    static StandIn standIn;
    return service ? service : &standIn;
}

} // namespace

LibraryServices LibraryServices::application() {
    static SharedThumbnailCache thumbnailCache;
    LibraryServices services;
    services.thumbnailCache = &thumbnailCache;
    return services;
}

LibraryServices LibraryServices::withStandIns() const {
    LibraryServices services;
    services.thumbnailCache = orStandIn<ThumbnailCacheControl, NoThumbnailCache>(thumbnailCache);
    services.visionServer = orStandIn<VisionServerControl, NoVisionServer>(visionServer);
    services.textEmbedding = orStandIn<TextEmbeddingControl, NoTextEmbedding>(textEmbedding);
    services.labelAnalysis = orStandIn<LabelAnalysisControl, NoLabelAnalysis>(labelAnalysis);
    services.visionQueue = orStandIn<VisionQueueControl, NoVisionQueue>(visionQueue);
    services.captureInbox = orStandIn<CaptureInboxControl, NoCaptureInbox>(captureInbox);
    return services;
}

} // namespace tarvel
