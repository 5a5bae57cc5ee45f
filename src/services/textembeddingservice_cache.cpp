/*
 * Keeps the vector cache and both searches on the actor: the public methods hand their work to
 * m_actor, so m_cache is touched on one thread and needs no lock. What is loaded, stored or
 * removed here decides what both searches can find. The text search must first have its query
 * embedded, while the similarity search starts from a cached vector and sends no request.
 */
#include "services/textembeddingservice.h"

#include "platform/console.h"

namespace tarvel {

QCoro::Task<QList<Uuid>>
TextEmbeddingService::loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) {
    return m_actor.call(
        [this](const QList<std::pair<Uuid, QByteArray>> &stored) {
            QList<Uuid> leftOut = m_cache.load(stored, m_embeddingDimension);
            Console::print(QStringLiteral("📊 Loaded %1 text embeddings into cache").arg(m_cache.count()));
            return leftOut;
        },
        std::move(embeddings));
}

QCoro::Task<void> TextEmbeddingService::clearEmbeddingCache() {
    return m_actor.call([this] { m_cache.clear(); });
}

QCoro::Task<void> TextEmbeddingService::storeEmbedding(Uuid assetID, EmbeddingVector vector) {
    // Captured by value: this is no coroutine, so its parameters are gone once it returns the
    // task.
    return m_actor.call([this, assetID, vector] { m_cache.store(assetID, vector); });
}

QCoro::Task<void> TextEmbeddingService::removeEmbedding(Uuid assetID) {
    return m_actor.call([this, assetID] { m_cache.remove(assetID); });
}

QCoro::Task<int> TextEmbeddingService::cachedEmbeddingCount() {
    return m_actor.call([this] { return m_cache.count(); });
}

QCoro::Task<Result<QList<ScoredAsset>>> TextEmbeddingService::semanticSearch(QString query, int limit,
                                                                             float threshold) {
    return m_actor.call(&TextEmbeddingService::semanticSearchNow, this, std::move(query), limit, threshold);
}

QCoro::Task<Result<QList<ScoredAsset>>> TextEmbeddingService::semanticSearchNow(QString query, int limit,
                                                                                float threshold) {
    if (m_cache.count() == 0)
        co_return QList<ScoredAsset>();
    const CancellationToken neverCancelled;
    // Calls embedNow directly, being on the actor already. A failed request returns its error, so
    // callers can tell it from a search without matches.
    const Result<EmbeddingVector> embedded = co_await embedNow(query, neverCancelled);
    if (!embedded)
        co_return Result<QList<ScoredAsset>>::failure(embedded.error());
    // The cache is read after the request: a load, store or clear meanwhile shows in the result.
    co_return m_cache.search(EmbeddingCache::l2Normalize(*embedded), limit, threshold);
}

QCoro::Task<QList<ScoredAsset>> TextEmbeddingService::similarAssets(Uuid assetID, int limit,
                                                                    float minimumScore) {
    return m_actor.call([this, assetID, limit, minimumScore] {
        // Check and search share one actor call, so no removal can come between them. Passing
        // &assetID leaves out the asset, whose own vector would otherwise match itself.
        if (!m_cache.contains(assetID))
            return QList<ScoredAsset>();
        return m_cache.search(m_cache.vector(assetID), limit, minimumScore, &assetID);
    });
}

} // namespace tarvel
