#include "library/assetlookup.h"

#include <QHash>

#include <algorithm>
#include <span>

namespace tarvel {

namespace {

// Up to this many ids, a scan per id (plain 16-byte comparisons) is cheaper than hashing the id of every
// asset in the list.
constexpr qsizetype scanPerIdLimit = 8;

} // namespace

qsizetype indexOfAsset(const AssetList &assets, const Uuid &id) {
    // Chunk by chunk, each a run of assets side by side: the scan of a whole library is a plain walk.
    qsizetype chunkStart = 0;
    for (qsizetype chunk = 0; chunk < assets.chunkCount(); ++chunk) {
        const std::span<const Asset> run = assets.chunk(chunk);
        const auto found = std::find_if(run.begin(), run.end(), [&](const Asset &asset) { return asset.id == id; });
        if (found != run.end())
            return chunkStart + (found - run.begin());
        chunkStart += qsizetype(run.size());
    }
    return -1;
}

std::optional<Asset> assetWithID(const AssetList &assets, const Uuid &id) {
    const qsizetype position = indexOfAsset(assets, id);
    if (position < 0)
        return std::nullopt;
    return assets[position];
}

QList<qsizetype> positionsOfAssets(const AssetList &assets, const QList<Uuid> &ids) {
    QList<qsizetype> positions;
    positions.reserve(ids.size());
    if (ids.size() <= scanPerIdLimit) {
        for (const Uuid &id : ids) {
            const qsizetype position = indexOfAsset(assets, id);
            if (position >= 0 && !positions.contains(position))
                positions.append(position);
        }
        return positions;
    }
    QHash<Uuid, qsizetype> firstPositions;
    firstPositions.reserve(ids.size());
    for (const Uuid &id : ids)
        firstPositions.insert(id, -1);
    qsizetype position = 0;
    for (const Asset &asset : assets) {
        const auto entry = firstPositions.find(asset.id);
        if (entry != firstPositions.end() && *entry < 0)
            *entry = position;
        ++position;
    }
    for (const Uuid &id : ids) {
        // Taking the entry out leaves a repeated id nothing to match.
        const auto entry = firstPositions.find(id);
        if (entry == firstPositions.end())
            continue;
        if (*entry >= 0)
            positions.append(*entry);
        firstPositions.erase(entry);
    }
    return positions;
}

} // namespace tarvel
