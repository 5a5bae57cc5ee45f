/*
 * Resolves the entries of a shown list to the assets of a given list, in display order, and
 * compares such a list with plain assets by id.
 */
#include "browser/content/shownassetlist.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace tarvel {

QList<Asset> ShownAssetList::in(const AssetList &list) const {
    // Made at the first entry whose position does not name its asset: an entry of another list.
    QHash<Uuid, qsizetype> firstWithID;
    const auto find = [&](const Uuid &id) -> std::optional<qsizetype> {
        if (firstWithID.isEmpty()) {
            // Going backwards lets the lowest position win, as insert replaces: an id at 2 and 5
            // ends up at 2.
            for (qsizetype position = list.size() - 1; position >= 0; --position)
                firstWithID.insert(list.at(position).id, position);
        }
        const auto found = firstWithID.constFind(id);
        return found == firstWithID.cend() ? std::nullopt : std::optional<qsizetype>(*found);
    };
    QList<Asset> assets;
    assets.reserve(entries.size());
    for (const ShownAsset &shown : entries) {
        if (const Asset *asset = shownAssetIn(list, shown, find))
            assets.append(*asset);
    }
    return assets;
}

bool operator==(const ShownAssetList &shown, const QList<Asset> &assets) {
    // Lists of different lengths are unequal, while an asset edited under the same id still counts
    // as equal.
    return std::equal(shown.entries.cbegin(), shown.entries.cend(), assets.cbegin(), assets.cend(),
                      [](const ShownAsset &entry, const Asset &asset) { return entry.id == asset.id; });
}

} // namespace tarvel
