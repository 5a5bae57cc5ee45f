#pragma once

#include "model/assetlist.h"
#include "platform/uuid.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

// Finding assets by id in the library manager's list. An id names the first asset that carries it.

// The position of the first asset with the id, or -1.
qsizetype indexOfAsset(const AssetList &assets, const Uuid &id);

// A copy of the first asset with the id, or none.
std::optional<Asset> assetWithID(const AssetList &assets, const Uuid &id);

// The positions of the assets with these ids, in the order of `ids`; ids that match no asset (and repeats
// of an id) are left out. Costs one pass over the list whatever the number of ids, and for a few ids no
// hashing at all, so a single edit of a large library stays cheap.
QList<qsizetype> positionsOfAssets(const AssetList &assets, const QList<Uuid> &ids);

} // namespace tarvel
