/*
 * Declares the adapter through which the library reaches the text-embedding service by way of
 * EmbeddingSearchControl.
 */
#pragma once

#include "library/embeddingsearchcontrol.h"

namespace tarvel {

// A forward declaration is enough for the reference below and keeps the service's header out of
// the includers.
class TextEmbeddingService;

// The text-embedding service as the library's analysis and semantic search see it.
class TextEmbeddingSearch final : public EmbeddingSearchControl {
public:
    explicit TextEmbeddingSearch(TextEmbeddingService &service);

    QCoro::Task<Result<QList<float>>> embedText(QString text) override;
    QCoro::Task<void> cacheEmbedding(Uuid assetID, QByteArray vector) override;
    QCoro::Task<void> forgetEmbedding(Uuid assetID) override;
    QCoro::Task<bool> isServerRunning() override;
    QCoro::Task<qsizetype> cachedEmbeddingCount() override;
    QCoro::Task<Result<QList<Match>>> semanticSearch(QString query, qsizetype limit, float threshold) override;

private:
    // Not owned; the service must outlive this object.
    TextEmbeddingService &m_service;
};

} // namespace tarvel
