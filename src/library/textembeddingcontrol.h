#pragma once

#include "platform/uuid.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <utility>

namespace tarvel {

// The text-embedding service's cache of asset embeddings, which semantic and similar-asset search read.
class TextEmbeddingControl {
public:
    virtual ~TextEmbeddingControl() = default;

    // Replaces the cache with the given embeddings (asset id, vector bytes as stored), in order.
    //
    // Each embedding is held once in the whole program. The library hands over the loaded assets' own
    // `embedding` arrays (embeddingCacheEntries: the assets not in the trash), not a second read of the
    // database. Those arrays are implicitly shared slices of a few large blocks that hold the library's
    // embeddings one after another (EmbeddingBlocks): 16-byte aligned little-endian floats, readable in
    // place. Keep the QByteArray itself as the cache entry; converting it into a list of floats would
    // hold the vector twice, 300 MB for a library of 100,000 assets. The bytes are safe to read on any
    // thread and stay valid while the entry holds its array.
    //
    // Answers the assets whose vectors were left out: another length than the model's vectors, so that
    // search could never compare them with a query's.
    virtual QCoro::Task<QList<Uuid>> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) = 0;
    // Empties the cache, on the service's own executor.
    virtual QCoro::Task<void> clearEmbeddingCache() = 0;

protected:
    TextEmbeddingControl() = default;
};

} // namespace tarvel
