/*
 * Gathers cache entries by handing each chunk in turn to the appending function, which holds the
 * only filter, so both ways in pick the same assets.
 */
#include "model/embeddingcacheentries.h"

namespace tarvel {

QList<std::pair<Uuid, QByteArray>> embeddingCacheEntries(const AssetList &assets) {
    QList<std::pair<Uuid, QByteArray>> entries;
    // An upper bound, since filtered assets add nothing.
    entries.reserve(assets.size());
    for (qsizetype chunk = 0; chunk < assets.chunkCount(); ++chunk)
        appendEmbeddingCacheEntries(assets.chunk(chunk), entries);
    return entries;
}

void appendEmbeddingCacheEntries(std::span<const Asset> assets, QList<std::pair<Uuid, QByteArray>> &entries) {
    for (const Asset &asset : assets) {
        if (asset.embedding && !asset.isInTrash)
            entries.append({asset.id, *asset.embedding});
    }
}

} // namespace tarvel
