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

// The base list of the last snapshot and the library list and item it was drawn from.
struct BaseListMemo {
    QList<Asset> libraryAssets;
    SidebarItem item;
    QList<Asset> assets;
};

// baseAssets, reusing the memo's list while the library's list and the item are the same: a keystroke
// then neither copies the collection again nor loses what the reload pipeline keeps for its list.
// "Recent" moves with the clock and is always drawn afresh.
QList<Asset> baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now,
                        BaseListMemo &memo);

// The search, filter and order stages over the snapshot's base list.
QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot);

// What a reload pass keeps for the next one over the same lists.
struct ReloadPassCache {
    // The searchable texts of the library's list, once a pass searched it.
    std::shared_ptr<const AssetTextIndex> textIndex;
    // The whole base list in display order, once a pass showed all of it, with the list and the order it
    // was made from: showing it again shares it instead of copying every asset.
    QList<Asset> sortedBase;
    QList<Asset> sortedFrom;
    SortKey sortedBy = SortKey::dateAdded;
};

// A reload pass's list, and the cache to hand to the next pass.
struct FilteredAssets {
    QList<Asset> assets;
    ReloadPassCache cache;
};

// The same list, reusing what `cache` holds for the snapshot's lists: the text search reads the texts
// from its index when that was built over the snapshot's library list, else from one built now. What no
// longer fits the snapshot's lists is dropped, so old lists are not held in memory.
FilteredAssets filterReloadSnapshot(const AssetReloadSnapshot &snapshot, ReloadPassCache cache);

// Whether `a` and `b` are the same shared list, not merely equal ones.
bool isSameList(const QList<Asset> &a, const QList<Asset> &b);

// The name, notes, analysed texts and source title of the asset in one lower-cased text.
QString searchableText(const Asset &asset);

// Whether the fields that make up the searchable texts of `a` and `b` are equal.
bool haveSameSearchableFields(const Asset &a, const Asset &b);

// Whether one of `terms` starts a word of the asset's searchable text; false without terms.
bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms);

// Newest first; among equal dates the asset that came later in the list comes first.
void sortAssets(QList<Asset> &assets, SortKey key);

// Highest score first; equal scores keep their order.
void sortScoresDescending(QList<QPair<Uuid, float>> &scores);

} // namespace assetfiltering
} // namespace tarvel
