#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "platform/uuid.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// One asset of the grid's list: what the grid lays it out and orders it by, and where to read the asset
// itself. The grid keeps these instead of the assets: a list of 100,000 assets in display order beside the
// library manager's own was a second copy of every record, and copying them into display order took most
// of a launch's first pass.
struct ShownAsset {
    Uuid id;
    // Where the asset was in the list it is read from; the first place looked at, checked by the id, since
    // the list may have changed since. -1: not known, the asset is looked for by its id.
    qsizetype position = -1;
    // The time the owner ordered the list by, as the asset had it when it was placed; 0 for a list handed
    // over as values.
    qint64 orderTime = 0;
    double aspect = 1; // the width/height ratio the grid lays the asset out with

    bool operator==(const ShownAsset &) const = default;

    // The entry of `asset`, found at `position` of the list it is read from.
    static ShownAsset of(const Asset &asset, qsizetype position, qint64 orderTime = 0);
    // The entries of a list that is read from itself: each at its own position.
    static QList<ShownAsset> listOf(const AssetList &assets);
};

// The asset an entry names in `list`: the one at its position when it carries the id, else the first with
// the id, looked for by `find`; none when the list no longer holds it.
template <typename Find>
const Asset *shownAssetIn(const AssetList &list, const ShownAsset &shown, Find find) {
    if (shown.position >= 0 && shown.position < list.size() && list.at(shown.position).id == shown.id)
        return &list.at(shown.position);
    const std::optional<qsizetype> position = find(shown.id);
    return position && *position >= 0 && *position < list.size() ? &list.at(*position) : nullptr;
}

} // namespace tarvel
