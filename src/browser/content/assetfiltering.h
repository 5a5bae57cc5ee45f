#pragma once

#include "browser/content/assetreloadsnapshot.h"
#include "browser/content/shownassetlist.h"
#include "browser/grid/shownasset.h"
#include "library/assetappendlog.h"
#include "model/asset.h"
#include "model/assetlist.h"
#include "model/sidebaritem.h"
#include "platform/uuid.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

class LibraryManager;

// The list computation of one content reload: the selected collection, narrowed by the search text and
// the filter criteria, in display order. Plain computation over values; safe on any thread.
namespace assetfiltering {

enum class SortKey { dateAdded, dateModified };

// The assets of `item`, in the manager's list order. `now` decides the "Recent" cutoff (7 days before).
AssetList baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now);

// The base list of the last snapshot, named by the library list's revision and the item it was drawn
// from. It keeps a collection that is a list of its own; a collection that is the library's whole list
// (everything outside the trash) is not kept, since a kept copy of the library manager's list would make
// the manager's next edits copy the chunks they write, and the manager's list is taken again instead.
struct BaseListMemo {
    quint64 libraryRevision = 0; // 0: nothing remembered
    // The revision the list was drawn at: since then it only grew at its end, some of its assets perhaps
    // edited in place.
    quint64 drawnAt = 0;
    SidebarItem item;
    bool isLibraryList = false;
    AssetList assets; // empty when isLibraryList
};

// baseAssets, reusing the memo's list while the library's list is at `libraryRevision` (the content view's
// count of the manager's changes) and the item is the same: a keystroke then neither copies the collection
// again nor loses what the reload pipeline keeps for its list. "Recent" moves with the clock and is always
// drawn afresh.
// With `appendLog` (whose revisions `libraryRevision` then counts), a memo of a list that only grew at its
// end or had assets edited in place since is brought up to date with those assets alone, while no edit
// moved an asset into the collection or out of it.
AssetList baseAssets(const LibraryManager &library, quint64 libraryRevision, const SidebarItem &item,
                        const QDateTime &now, BaseListMemo &memo, const AssetAppendLog *appendLog = nullptr);

// The assets at the positions `changes` edited among those the library's list had before them, as they are
// in `all` now.
QList<Asset> editedAssets(const AssetList &all, const AssetAppendLog::Changes &changes);

// The search, filter and order stages over the snapshot's base list, as the assets themselves.
QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot);

// Which base list a reload pass filtered: the library list's revision and the collection. "Recent" and a
// list of unknown revision have none, since equal keys would not mean equal lists.
struct BaseListKey {
    quint64 libraryRevision = 0;
    SidebarItem item;
    bool operator==(const BaseListKey &) const = default;
};
std::optional<BaseListKey> baseListKey(const AssetReloadSnapshot &snapshot);

// What a reload pass keeps for the next one over the same lists. It holds no list of the library
// manager's: only entries of its lists, named by revision.
struct ReloadPassCache {
    // The whole base list in display order, once a pass showed all of it in an order of its own, with the
    // key of the base list and the order it was made from: showing it again shares it instead of ordering
    // every asset again.
    QList<ShownAsset> sortedBase;
    std::optional<BaseListKey> sortedFrom;
    SortKey sortedBy = SortKey::dateAdded;
};

// A reload pass's list, and the cache to hand to the next pass.
struct FilteredAssets {
    ShownAssetList assets;
    ReloadPassCache cache;
    // Of a snapshot that `appendsToShown`: its edited assets that pass, in display order.
    QList<Asset> editedThatPass;
};

// The same list, reusing what `cache` holds for the snapshot's lists: the text search reads the texts
// from the snapshot's search index, waiting for it when it is still being made. What no longer fits the
// snapshot's lists is dropped, so old lists are not held in memory. The list handed back never holds the
// snapshot's library list, which its receiver would keep: its entries name their places in that list.
// A snapshot that `appendsToShown` gives only its appended base assets that pass, in display order, to be
// merged into the list shown (changeOfShownList), and those of its edited assets that pass; the cache
// then lets go of the whole list in display order, which the grid is about to change in place.
FilteredAssets filterReloadSnapshot(const AssetReloadSnapshot &snapshot, ReloadPassCache cache);

// Whether `a` and `b` are the same shared list, not merely equal ones.
bool isSameList(const AssetList &a, const AssetList &b);
bool isSameList(const ShownAssetList &a, const ShownAssetList &b);

// Whether one of `terms` starts a word of the asset's searchable text; false without terms.
bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms);

// Newest first; among equal dates the asset that came later in the list comes first.
void sortAssets(QList<Asset> &assets, SortKey key);

// The order of the item's assets: the trash by date modified, every other collection by date added.
SortKey sortKeyFor(const SidebarItem &item);

// How the list shown (in display order) takes in what changed since it was made: `edited`, assets of its
// collection edited in place since (as they are now, shown or not), of which `editedThatPass` pass the
// search and filter; and `appended`, the appended assets that pass, in display order. The list shown is
// the assets themselves, or the grid's entries with the times it was ordered by.
struct ShownListChange {
    QList<qsizetype> removedAt;  // ascending positions in the shown list: assets that left or move
    QList<Asset> updated;        // shown assets that keep their places, as they are now
    QList<qsizetype> insertedAt; // ascending positions in the list after the removals and the insertion
    QList<Asset> inserted;
    SortKey key = SortKey::dateAdded;
    // The entries of `inserted`, ordered by `key`; where each is in the library's list is left to the grid.
    QList<ShownAsset> insertedEntries() const;
    // The shown list with the change made.
    QList<Asset> appliedTo(QList<Asset> shown) const;
    QList<ShownAsset> appliedTo(QList<ShownAsset> shown) const;
};
// None when an edited asset takes a new place beside another of the same date: which of them comes first is
// their order in the library's list, which the shown list does not keep, and a pass over the whole
// collection decides it.
std::optional<ShownListChange> changeOfShownList(const QList<Asset> &shown, const QList<Asset> &edited,
                                                 const QList<Asset> &editedThatPass,
                                                 const QList<Asset> &appended, SortKey key);
std::optional<ShownListChange> changeOfShownList(const QList<ShownAsset> &shown, const QList<Asset> &edited,
                                                 const QList<Asset> &editedThatPass,
                                                 const QList<Asset> &appended, SortKey key);

// Highest score first; equal scores keep their order.
void sortScoresDescending(QList<QPair<Uuid, float>> &scores);

} // namespace assetfiltering
} // namespace tarvel
