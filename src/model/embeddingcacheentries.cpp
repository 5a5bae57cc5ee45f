#include "model/embeddingcacheentries.h"

namespace tarvel {

QList<std::pair<Uuid, QByteArray>> embeddingCacheEntries(const QList<Asset> &assets) {
    QList<std::pair<Uuid, QByteArray>> entries;
    entries.reserve(assets.size());
    for (const Asset &asset : assets) {
        if (asset.embedding && !asset.isInTrash)
            entries.append({asset.id, *asset.embedding});
    }
    return entries;
}

} // namespace tarvel
