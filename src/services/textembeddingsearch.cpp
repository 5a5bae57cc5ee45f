/*
 * Adapts the text-embedding service to the interface the library uses. Calls pass on to the
 * service; the work done here is conversion: stored bytes to floats, counts and limits between
 * integer widths, and scored assets to Match values.
 */
#include "services/textembeddingsearch.h"

#include "services/textembeddingservice.h"

#include <QtEndian>

#include <limits>

namespace tarvel {

TextEmbeddingSearch::TextEmbeddingSearch(TextEmbeddingService &service)
    : m_service(service) {}

QCoro::Task<Result<QList<float>>> TextEmbeddingSearch::embedText(QString text) {
    return m_service.embedText(std::move(text));
}

QCoro::Task<void> TextEmbeddingSearch::cacheEmbedding(Uuid assetID, QByteArray vector) {
    // The stored form: little-endian 32-bit floats one after another.
    EmbeddingVector floats(vector.size() / qsizetype(sizeof(float)));
    // Twelve bytes make three floats; the division above drops a remainder of fewer than four
    // bytes. Reading through qFromLittleEndian also spares the byte array from having to be
    // aligned for floats.
    for (qsizetype index = 0; index < floats.size(); ++index)
        floats[index] = qFromLittleEndian<float>(vector.constData() + index * qsizetype(sizeof(float)));
    return m_service.storeEmbedding(assetID, std::move(floats));
}

QCoro::Task<void> TextEmbeddingSearch::forgetEmbedding(Uuid assetID) {
    return m_service.removeEmbedding(assetID);
}

QCoro::Task<bool> TextEmbeddingSearch::isServerRunning() {
    return m_service.isServerRunning();
}

QCoro::Task<qsizetype> TextEmbeddingSearch::cachedEmbeddingCount() {
    const int count = co_await m_service.cachedEmbeddingCount();
    co_return count;
}

QCoro::Task<Result<QList<EmbeddingSearchControl::Match>>> TextEmbeddingSearch::semanticSearch(QString query,
                                                                                             qsizetype limit,
                                                                                             float threshold) {
    // The service counts in int: a limit of 3000000000 becomes 2147483647 instead of wrapping.
    const int capped = int(std::min<qsizetype>(limit, std::numeric_limits<int>::max()));
    const Result<QList<ScoredAsset>> found = co_await m_service.semanticSearch(std::move(query), capped, threshold);
    if (!found)
        co_return Error{found.error()};
    QList<Match> matches;
    matches.reserve(found->size());
    // Keeps the order in which the service returned the assets.
    for (const ScoredAsset &scored : *found)
        matches.append({scored.assetID, scored.score});
    co_return matches;
}

} // namespace tarvel
