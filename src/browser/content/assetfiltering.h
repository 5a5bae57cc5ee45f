#pragma once

#include "browser/content/assetreloadsnapshot.h"
#include "model/asset.h"
#include "model/sidebaritem.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace tarvel {

class AssetTextIndex;
class LibraryManager;

// The list computation of one content reload: the selected collection, narrowed by the search text and
// the filter criteria, in display order. Plain computation over values; safe on any thread.
namespace assetfiltering {

enum class SortKey { dateAdded, dateModified };

// The assets of `item`, in the manager's list order. `now` decides the "Recent" cutoff (7 days before).
QList<Asset> baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now);

// The search, filter and order stages over the snapshot's base list.
QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot);

// A reload pass's list, and the text index to hand to the next pass.
struct FilteredAssets {
    QList<Asset> assets;
    std::shared_ptr<const AssetTextIndex> textIndex;
};

// The same list, the text search reading the assets' texts from `textIndex` when it was built over the
// snapshot's library list, else from an index built now over that list. The index returned fits the
// snapshot's library list; it is none when the pass searched no text and `textIndex` did not fit, so an
// old list is not held in memory.
FilteredAssets filterReloadSnapshot(const AssetReloadSnapshot &snapshot,
                                    std::shared_ptr<const AssetTextIndex> textIndex);

// The name, notes, analysed texts and source title of the asset in one lower-cased text.
QString searchableText(const Asset &asset);

// Whether one of `terms` starts a word of the asset's searchable text; false without terms.
bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms);

// Newest first; among equal dates the asset that came later in the list comes first.
void sortAssets(QList<Asset> &assets, SortKey key);

// Highest score first; equal scores keep their order.
void sortScoresDescending(QList<QPair<Uuid, float>> &scores);

} // namespace assetfiltering
} // namespace tarvel
