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

    // Fills the cache from the embeddings stored in the library (asset id, vector bytes as stored).
    virtual QCoro::Task<void> loadEmbeddingCache(QList<std::pair<Uuid, QByteArray>> embeddings) = 0;
    // Empties the cache, on the service's own executor.
    virtual QCoro::Task<void> clearEmbeddingCache() = 0;

protected:
    TextEmbeddingControl() = default;
};

} // namespace tarvel
