#pragma once

#include "browser/grid/shownasset.h"
#include "model/asset.h"
#include "model/assetlist.h"

#include <QList>

namespace tarvel {

// A reload pass's list in display order, as entries of the library manager's list: the grid reads the assets
// from the manager's list instead of keeping a copy of them in display order.
struct ShownAssetList {
    QList<ShownAsset> entries;
    // The list the assets were drawn from when it is a list of its own (a collection's or a ranking's);
    // empty when it is the library manager's, which a list handed back or kept must not hold: views read
    // the manager's list when they need it.
    AssetList source;

    qsizetype size() const { return entries.size(); }
    bool isEmpty() const { return entries.isEmpty(); }
    // The assets as `list` holds them: each entry's asset at its position there, else the first asset there
    // with its id; entries whose asset `list` does not hold are left out.
    QList<Asset> in(const AssetList &list) const;
    // The assets as the source holds them: for the few assets an append brings. Empty for a list drawn from
    // the library manager's, which is read with in().
    operator QList<Asset>() const { return in(source); }
};

// The same assets in the same order: the assets the entries name are read from their list, so their ids tell
// them.
bool operator==(const ShownAssetList &shown, const QList<Asset> &assets);

} // namespace tarvel
