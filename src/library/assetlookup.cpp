#include "library/assetlookup.h"

#include <QHash>

#include <algorithm>

namespace tarvel {

namespace {

// Up to this many ids, a scan per id (plain 16-byte comparisons) is cheaper than hashing the id of every
// asset in the list.
constexpr qsizetype scanPerIdLimit = 8;

} // namespace

qsizetype indexOfAsset(const AssetList &assets, const Uuid &id) {
    const auto found =
        std::find_if(assets.cbegin(), assets.cend(), [&](const Asset &asset) { return asset.id == id; });
    return found == assets.cend() ? -1 : found - assets.cbegin();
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
    for (qsizetype position = 0; position < assets.size(); ++position) {
        const auto entry = firstPositions.find(assets[position].id);
        if (entry != firstPositions.end() && *entry < 0)
            *entry = position;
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
