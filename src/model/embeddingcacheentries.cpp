#include "model/embeddingcacheentries.h"

namespace tarvel {

QList<std::pair<Uuid, QByteArray>> embeddingCacheEntries(const QList<Asset> &assets) {
    QList<std::pair<Uuid, QByteArray>> entries;
    entries.reserve(assets.size());
    appendEmbeddingCacheEntries(std::span(assets.constData(), size_t(assets.size())), entries);
    return entries;
}

void appendEmbeddingCacheEntries(std::span<const Asset> assets, QList<std::pair<Uuid, QByteArray>> &entries) {
    for (const Asset &asset : assets) {
        if (asset.embedding && !asset.isInTrash)
            entries.append({asset.id, *asset.embedding});
    }
}

} // namespace tarvel
