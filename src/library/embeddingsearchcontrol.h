#pragma once

#include "platform/result.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <utility>

namespace tarvel {

// The text-embedding service as the analysis and semantic search use it: embedding a text, keeping an
// asset's vector in the service's cache, and searching that cache.
class EmbeddingSearchControl {
public:
    using Match = std::pair<Uuid, float>; // asset id, cosine similarity

    virtual ~EmbeddingSearchControl() = default;

    // The text's embedding; starts the embedding server when it is not running.
    virtual QCoro::Task<Result<QList<float>>> embedText(QString text) = 0;
    // Stores (or replaces) the asset's vector in the cache, as the bytes the asset and the database hold.
    virtual QCoro::Task<void> cacheEmbedding(Uuid assetID, QByteArray vector) = 0;
    // Drops the asset's vector from the cache.
    virtual QCoro::Task<void> forgetEmbedding(Uuid assetID) = 0;
    // Whether the embedding server process exists and runs; search never starts it.
    virtual QCoro::Task<bool> isServerRunning() = 0;
    virtual QCoro::Task<qsizetype> cachedEmbeddingCount() = 0;
    // The cached assets whose similarity to the query is at least `threshold`, best first, at most `limit`;
    // empty at once, without a request, while the cache is empty.
    virtual QCoro::Task<Result<QList<Match>>> semanticSearch(QString query, qsizetype limit, float threshold) = 0;

protected:
    EmbeddingSearchControl() = default;
};

} // namespace tarvel
