#include "browser/content/assetfiltering.h"

#include "browser/grid/shownasset.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "library/assetappendlog.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/searchindex.h"
#include "library/searchvocabulary.h"
#include "model/filetype.h"
#include "platform/foregroundwork.h"
#include "platform/parallelblocks.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace tarvel::assetfiltering {
namespace {

// Assets whose texts one thread tests at a time in a pass that makes them itself.
constexpr qsizetype textMatchBlockSize = 4096;

// The assets that pass, in order. A list that every asset passes is shared, not copied: copying 100,000
// assets costs far more than testing them.
template <typename List, typename Predicate> List assetsWhere(const List &assets, Predicate predicate) {
    const auto firstRejected = std::find_if_not(assets.cbegin(), assets.cend(), predicate);
    if (firstRejected == assets.cend())
        return assets;
    List kept(assets.cbegin(), firstRejected);
    for (auto asset = firstRejected + 1; asset != assets.cend(); ++asset) {
        if (predicate(*asset))
            kept.append(*asset);
    }
    return kept;
}

bool hasCaption(const Asset &asset) { return asset.aiCaption && !asset.aiCaption->isEmpty(); }

bool sharesTag(const Asset &asset, const QSet<Uuid> &tags) {
    return std::any_of(asset.tagIDs.cbegin(), asset.tagIDs.cend(),
                       [&tags](const Uuid &tagID) { return tags.contains(tagID); });
}

// Every criterion of the filter that is set must hold.
bool matchesFilter(const Asset &asset, const SearchFilter &filter, const QDateTime &now) {
    if (!filter.selectedTags.isEmpty() && !sharesTag(asset, filter.selectedTags))
        return false;
    if (!filter.selectedFileTypes.isEmpty() &&
        !filter.selectedFileTypes.contains(fileTypeRawValues.text(asset.fileType)))
        return false;
    if (filter.dateRange != DateRangeFilter::any && !matches(filter.dateRange, asset.dateAdded, now))
        return false;
    if (filter.aiStatus == AIStatusFilter::processed && !hasCaption(asset))
        return false;
    if (filter.aiStatus == AIStatusFilter::pending && hasCaption(asset))
        return false;
    if ((filter.searchColor || filter.searchGrayscale) && !filter.matchesColor(asset))
        return false;
    if (filter.showFavoritesOnly && !asset.isFavorite)
        return false;
    return true;
}

// The ranking in its own order, kept to the assets of the selected collection. The ranking is short and
// the collection long: its assets are looked for in one pass, without hashing every asset of the library.
QList<Asset> rankedWithin(const QList<Asset> &ranking, const AssetList &base) {
    QList<Uuid> rankingIDs;
    rankingIDs.reserve(ranking.size());
    for (const Asset &asset : ranking)
        rankingIDs.append(asset.id);
    QSet<Uuid> inBase;
    for (const qsizetype position : positionsOfAssets(base, rankingIDs))
        inBase.insert(base.at(position).id);
    return assetsWhere(ranking, [&inBase](const Asset &asset) { return inBase.contains(asset.id); });
}

// Newest first; among equal dates the asset that came later in the list first. The positions are sorted
// by times read once: comparing QDateTimes n log n times took most of a reload of 100,000 assets.
qint64 sortTime(const Asset &asset, SortKey key) {
    const QDateTime &date = key == SortKey::dateModified ? asset.dateModified : asset.dateAdded;
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

template <typename List> void sortPositions(const List &assets, std::vector<qsizetype> &positions, SortKey key) {
    const auto time = [key](const Asset &asset) { return sortTime(asset, key); };
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(positions.size());
    for (const qsizetype position : positions)
        order.emplace_back(time(assets.at(position)), position);
    const auto before = [](const std::pair<qint64, qsizetype> &a, const std::pair<qint64, qsizetype> &b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    };
    if (std::is_sorted(order.cbegin(), order.cend(), before))
        return;
    std::sort(order.begin(), order.end(), before);
    for (size_t index = 0; index < order.size(); ++index)
        positions[index] = order[index].second;
}

// The assets at `positions`, each copied once; the list itself, shared, when that is all of it in order.
template <typename List> List assetsAt(const List &assets, const std::vector<qsizetype> &positions) {
    bool everyPositionInOrder = qsizetype(positions.size()) == assets.size();
    for (size_t index = 0; everyPositionInOrder && index < positions.size(); ++index)
        everyPositionInOrder = positions[index] == qsizetype(index);
    if (everyPositionInOrder)
        return assets;
    List picked;
    picked.reserve(qsizetype(positions.size()));
    for (const qsizetype position : positions)
        picked.append(assets.at(position));
    return picked;
}

// `from`, kept by a list drawn from it unless it is the snapshot's library list.
AssetList sourceOf(const AssetReloadSnapshot &snapshot, const AssetList &from) {
    return isSameList(from, snapshot.libraryAssets) ? AssetList() : from;
}

// The entries of the assets at `positions` of `from`, in that order, each named by its place in the
// snapshot's library list (in `from` for a snapshot without one).
ShownAssetList shownListOf(const AssetReloadSnapshot &snapshot, const AssetList &from,
                           const std::vector<qsizetype> &positions, SortKey key) {
    const AssetList &library = snapshot.libraryAssets;
    const bool fromLibrary = library.isEmpty() || isSameList(from, library);
    QList<qsizetype> inLibrary;
    if (!fromLibrary) {
        // A collection of its own: one pass over the library's list finds its assets there.
        QList<Uuid> ids;
        ids.reserve(qsizetype(positions.size()));
        for (const qsizetype position : positions)
            ids.append(from.at(position).id);
        inLibrary = positionsOfAssets(library, ids);
        if (inLibrary.size() != ids.size())
            inLibrary.clear(); // some are not there: the grid looks each up by its id
    }
    ShownAssetList list;
    list.entries.reserve(qsizetype(positions.size()));
    for (size_t index = 0; index < positions.size(); ++index) {
        const Asset &asset = from.at(positions[index]);
        const qsizetype position = fromLibrary ? positions[index] : inLibrary.value(qsizetype(index), -1);
        list.entries.append(ShownAsset::of(asset, position, sortTime(asset, key)));
    }
    list.source = sourceOf(snapshot, from);
    return list;
}

// assetMatchesSearchTerms with the asset's text made in `scratch`, whose room the next asset reuses.
bool matchesSearchTerms(const Asset &asset, const QStringList &terms, QString &scratch) {
    if (terms.isEmpty())
        return false;
    scratch.resize(0);
    SearchIndex::appendSearchableText(asset, scratch);
    return std::any_of(terms.cbegin(), terms.cend(), [&scratch](const QString &term) {
        return SearchVocabulary::matchesAtWordStart(term, scratch);
    });
}

bool searchesText(const AssetReloadSnapshot &snapshot) {
    return !snapshot.currentSearchText.isEmpty() &&
           !(snapshot.isSemanticQuery && !snapshot.semanticSearchResults.isEmpty());
}

// The search, filter and order stages. The text stage takes each base asset's answer from the snapshot's
// search index when it holds the asset, else builds and tests its text. The stages pass positions of the base
// list and hand back entries, so no asset is copied; a whole base list put in display order is kept in the
// cache.
ShownAssetList filterWithCache(const AssetReloadSnapshot &snapshot, ReloadPassCache *cache) {
    const AssetList &base = snapshot.assets;
    const auto passesFilter = [&snapshot](const Asset &asset) {
        return !snapshot.currentFilter.isActive() || matchesFilter(asset, snapshot.currentFilter, snapshot.now);
    };

    const SortKey key = sortKeyFor(snapshot.currentItem);
    if (!snapshot.currentSearchText.isEmpty() && !searchesText(snapshot)) {
        // The ranking keeps its own order and is not sorted.
        const QList<Asset> ranked = assetsWhere(rankedWithin(snapshot.semanticSearchResults, base), passesFilter);
        std::vector<qsizetype> inRankingOrder(size_t(ranked.size()));
        std::iota(inRankingOrder.begin(), inRankingOrder.end(), qsizetype(0));
        return shownListOf(snapshot, ranked, inRankingOrder, key);
    }

    std::vector<qsizetype> kept;
    kept.reserve(size_t(base.size()));
    if (searchesText(snapshot)) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(snapshot.currentSearchText);
        // An index still being made is not waited for: the pass matches the texts itself, in a fraction of
        // the build's time. The first search of a library just opened waited some 300 ms for its index.
        const std::shared_ptr<const SearchIndex> textIndex =
            snapshot.searchIndex.isValid() && snapshot.searchIndex.isFinished() ? snapshot.searchIndex.result()
                                                                                : nullptr;
        const std::vector<bool> indexMatches = textIndex ? textIndex->matchesOf(terms) : std::vector<bool>();
        const std::vector<qsizetype> indexPositions =
            textIndex ? textIndex->positionsOf(base) : std::vector<qsizetype>(size_t(base.size()), -1);
        // The texts made here are tested on several threads: 100,000 of them take some 70 ms on one, while
        // the user waits for the first search of a library just opened.
        std::vector<char> matches(size_t(base.size()), 0);
        if (!terms.isEmpty()) {
            // The index's build steps aside meanwhile.
            std::optional<ForegroundWork> foreground;
            if (!textIndex)
                foreground.emplace();
            runBlocksInParallel((base.size() + textMatchBlockSize - 1) / textMatchBlockSize, [&](qsizetype block) {
                QString scratch;
                const qsizetype end = std::min(base.size(), (block + 1) * textMatchBlockSize);
                for (qsizetype position = block * textMatchBlockSize; position < end; ++position) {
                    const qsizetype indexPosition = indexPositions[size_t(position)];
                    matches[size_t(position)] = indexPosition >= 0
                                                    ? bool(indexMatches[size_t(indexPosition)])
                                                    : matchesSearchTerms(base.at(position), terms, scratch);
                }
            });
        }
        for (qsizetype position = 0; position < base.size(); ++position) {
            if (matches[size_t(position)] && passesFilter(base.at(position)))
                kept.push_back(position);
        }
    } else {
        for (qsizetype position = 0; position < base.size(); ++position) {
            if (passesFilter(base.at(position)))
                kept.push_back(position);
        }
    }

    sortPositions(base, kept, key);
    const std::optional<BaseListKey> baseKey = baseListKey(snapshot);
    if (!cache || !baseKey || qsizetype(kept.size()) != base.size())
        return shownListOf(snapshot, base, kept, key);
    if (cache->sortedFrom != baseKey || cache->sortedBy != key) {
        ShownAssetList sorted = shownListOf(snapshot, base, kept, key);
        cache->sortedBase = sorted.entries;
        cache->sortedFrom = baseKey;
        cache->sortedBy = key;
        return sorted;
    }
    return {cache->sortedBase, sourceOf(snapshot, base)};
}

// Brings the memo's list up to the library's list `all` after `changes`: the edited assets it holds take
// their new values and the appended assets of the collection join it ("Recent" is never remembered, so the
// cutoff is not asked). False, the memo untouched, when an edit moved an asset into the collection or out
// of it: the list is then drawn afresh.
bool growInPlace(BaseListMemo &memo, const AssetList &all, const SidebarItem &item,
                 const AssetAppendLog::Changes &changes) {
    if (changes.size > all.size())
        return false;
    const auto belongs = [&item](const Asset &asset) {
        return SidebarItemRules::contains(item, asset, {});
    };
    const QList<Asset> edited = editedAssets(all, changes);
    const auto appended = all.cbegin() + changes.size;
    if (memo.isLibraryList) // every asset of the list belonged to the collection
        return std::all_of(edited.cbegin(), edited.cend(), belongs) &&
               std::all_of(appended, all.cend(), belongs);
    QList<Uuid> editedIDs;
    for (const Asset &asset : edited)
        editedIDs.append(asset.id);
    const QList<qsizetype> held = positionsOfAssets(memo.assets, editedIDs); // in the order of the ids
    QSet<Uuid> heldIDs;
    for (const qsizetype position : held)
        heldIDs.insert(memo.assets.at(position).id);
    if (std::any_of(edited.cbegin(), edited.cend(),
                    [&](const Asset &asset) { return belongs(asset) != heldIDs.contains(asset.id); }))
        return false;
    qsizetype next = 0;
    for (const Asset &asset : edited) {
        if (heldIDs.contains(asset.id))
            memo.assets[held.at(next++)] = asset;
    }
    std::for_each(appended, all.cend(), [&](const Asset &asset) {
        if (belongs(asset))
            memo.assets.append(asset);
    });
    return true;
}

} // namespace

AssetList baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now) {
    const AssetList &all = library.assets.get();
    switch (item.kind) {
    case SidebarItem::Kind::folder:
        return library.assetsInFolder(item.id);
    case SidebarItem::Kind::trash:
        return library.trashedAssets();
    case SidebarItem::Kind::tag:
        return assetsWhere(all, [&item](const Asset &a) { return !a.isInTrash && a.tagIDs.contains(item.id); });
    case SidebarItem::Kind::favorites:
        return assetsWhere(all, [](const Asset &a) { return !a.isInTrash && a.isFavorite; });
    case SidebarItem::Kind::recent: {
        const QDateTime localNow = now.toLocalTime();
        const QDateTime cutoff = localNow.addDays(-7).isValid() ? localNow.addDays(-7) : localNow;
        return assetsWhere(all, [&cutoff](const Asset &a) { return !a.isInTrash && a.dateAdded >= cutoff; });
    }
    case SidebarItem::Kind::untagged:
        return assetsWhere(all, [](const Asset &a) { return !a.isInTrash && a.tagIDs.isEmpty(); });
    case SidebarItem::Kind::library:
        break;
    }
    return assetsWhere(all, [](const Asset &a) { return !a.isInTrash; });
}

AssetList baseAssets(const LibraryManager &library, quint64 libraryRevision, const SidebarItem &item,
                        const QDateTime &now, BaseListMemo &memo, const AssetAppendLog *appendLog) {
    const bool sameItem = libraryRevision != 0 && memo.libraryRevision != 0 && memo.item == item &&
                          item.kind != SidebarItem::Kind::recent;
    if (sameItem && memo.libraryRevision == libraryRevision)
        return memo.isLibraryList ? library.assets.get() : memo.assets;
    const std::optional<AssetAppendLog::Changes> changes =
        sameItem && appendLog ? appendLog->changesSince(memo.libraryRevision) : std::nullopt;
    if (changes && growInPlace(memo, library.assets.get(), item, *changes)) {
        memo.libraryRevision = libraryRevision;
        return memo.isLibraryList ? library.assets.get() : memo.assets;
    }
    AssetList assets = baseAssets(library, item, now);
    const bool isLibraryList = isSameList(assets, library.assets.get());
    memo = {libraryRevision, libraryRevision, item, isLibraryList, isLibraryList ? AssetList() : assets};
    return assets;
}

QList<Asset> editedAssets(const AssetList &all, const AssetAppendLog::Changes &changes) {
    QList<Asset> edited;
    for (const qsizetype position : changes.editedPositions) {
        if (position < std::min(changes.size, all.size()))
            edited.append(all.at(position));
    }
    return edited;
}

bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms) {
    QString text;
    return matchesSearchTerms(asset, terms, text);
}

void sortAssets(QList<Asset> &assets, SortKey key) {
    std::vector<qsizetype> order(size_t(assets.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    sortPositions(assets, order, key);
    assets = assetsAt(assets, order);
}

SortKey sortKeyFor(const SidebarItem &item) {
    return item.kind == SidebarItem::Kind::trash ? SortKey::dateModified : SortKey::dateAdded;
}

namespace {

const Uuid &idOf(const Asset &asset) { return asset.id; }
const Uuid &idOf(const ShownAsset &shown) { return shown.id; }
qint64 orderTimeOf(const Asset &asset, SortKey key) { return sortTime(asset, key); }
qint64 orderTimeOf(const ShownAsset &shown, SortKey) { return shown.orderTime; }

// The positions in `list` (whose ids are unique) of the items with these ids, ascending. A few ids (one
// edit) are compared without hashing, so that an edit of one asset does not hash every id shown.
template <typename Item>
QList<qsizetype> positionsOfIDs(const QList<Item> &list, const QList<Uuid> &ids) {
    constexpr qsizetype fewIDs = 8;
    const QSet<Uuid> wanted = ids.size() > fewIDs ? QSet<Uuid>(ids.cbegin(), ids.cend()) : QSet<Uuid>();
    QList<qsizetype> positions;
    for (qsizetype position = 0; position < list.size() && positions.size() < ids.size(); ++position) {
        const Uuid &id = idOf(list.at(position));
        if (ids.size() > fewIDs ? wanted.contains(id) : ids.contains(id))
            positions.append(position);
    }
    return positions;
}

template <typename Item>
std::optional<ShownListChange> changeOfList(const QList<Item> &shown, const QList<Asset> &edited,
                                            const QList<Asset> &editedThatPass, const QList<Asset> &appended,
                                            SortKey key) {
    ShownListChange change;
    change.key = key;
    QList<Uuid> editedIDs;
    for (const Asset &asset : edited)
        editedIDs.append(asset.id);
    QHash<Uuid, const Asset *> passing;
    for (const Asset &asset : editedThatPass)
        passing.insert(asset.id, &asset);
    // Each edited asset the list shows keeps its place while it passes with the same date; else it leaves,
    // and comes back at its new place when it passes.
    QList<const Asset *> toPlace;
    QSet<Uuid> shownIDs;
    for (const qsizetype position : positionsOfIDs(shown, editedIDs)) {
        const Item &before = shown.at(position);
        shownIDs.insert(idOf(before));
        const Asset *now = passing.value(idOf(before));
        if (now && sortTime(*now, key) == orderTimeOf(before, key)) {
            change.updated.append(*now);
            continue;
        }
        change.removedAt.append(position);
        if (now)
            toPlace.append(now);
    }
    for (const Asset &asset : editedThatPass) {
        if (!shownIDs.contains(asset.id))
            toPlace.append(&asset);
    }

    // Where an asset of this date goes among the shown assets that stay: newest first, before the first
    // that is not newer. Positions in `shown`, which is in display order with the dates it was made with.
    const auto firstNotNewer = [&shown, key](qint64 time) {
        return std::partition_point(shown.cbegin(), shown.cend(),
                                    [key, time](const Item &other) { return orderTimeOf(other, key) > time; }) -
               shown.cbegin();
    };
    const auto isRemoved = [&change](qsizetype position) {
        return std::binary_search(change.removedAt.cbegin(), change.removedAt.cend(), position);
    };
    const auto staying = [&](qsizetype position) {
        return position - (std::lower_bound(change.removedAt.cbegin(), change.removedAt.cend(), position) -
                           change.removedAt.cbegin());
    };
    struct Placed {
        qsizetype before = 0; // a position among the staying assets
        qint64 time = 0;
        const Asset *asset = nullptr;
    };
    std::vector<Placed> placed;
    QSet<qint64> placedTimes;
    for (const Asset *asset : std::as_const(toPlace)) {
        const qint64 time = sortTime(*asset, key);
        // An edited asset comes before or after another of its date by their order in the library's list.
        qsizetype position = firstNotNewer(time);
        for (; position < shown.size() && orderTimeOf(shown.at(position), key) == time; ++position) {
            if (!isRemoved(position))
                return std::nullopt;
        }
        if (placedTimes.contains(time))
            return std::nullopt;
        placedTimes.insert(time);
        placed.push_back({staying(firstNotNewer(time)), time, asset});
    }
    for (const Asset &asset : appended) {
        // Later in the library's list than every shown asset: before the shown ones of its date.
        const qint64 time = sortTime(asset, key);
        if (placedTimes.contains(time))
            return std::nullopt;
        placed.push_back({staying(firstNotNewer(time)), time, &asset});
    }
    // The appended assets are in display order among themselves, and no two others share a date.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.before != b.before ? a.before < b.before : a.time > b.time;
    });
    for (const Placed &place : placed) {
        change.insertedAt.append(place.before + change.inserted.size());
        change.inserted.append(*place.asset);
    }
    return change;
}

// The updated assets in their places, the removed ones out and `inserted` in.
template <typename Item, typename Update>
QList<Item> applied(QList<Item> shown, const ShownListChange &change, const QList<Item> &inserted,
                    Update update) {
    for (const Asset &asset : change.updated) {
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [&asset](const Item &other) { return idOf(other) == asset.id; });
        if (found != shown.end())
            update(*found, asset);
    }
    for (auto position = change.removedAt.crbegin(); position != change.removedAt.crend(); ++position)
        shown.removeAt(*position);
    for (qsizetype index = 0; index < inserted.size(); ++index)
        shown.insert(change.insertedAt.at(index), inserted.at(index));
    return shown;
}

} // namespace

std::optional<ShownListChange> changeOfShownList(const QList<Asset> &shown, const QList<Asset> &edited,
                                                 const QList<Asset> &editedThatPass,
                                                 const QList<Asset> &appended, SortKey key) {
    return changeOfList(shown, edited, editedThatPass, appended, key);
}

std::optional<ShownListChange> changeOfShownList(const QList<ShownAsset> &shown, const QList<Asset> &edited,
                                                 const QList<Asset> &editedThatPass,
                                                 const QList<Asset> &appended, SortKey key) {
    return changeOfList(shown, edited, editedThatPass, appended, key);
}

QList<ShownAsset> ShownListChange::insertedEntries() const {
    QList<ShownAsset> entries;
    for (const Asset &asset : inserted)
        entries.append(ShownAsset::of(asset, -1, sortTime(asset, key)));
    return entries;
}

QList<Asset> ShownListChange::appliedTo(QList<Asset> shown) const {
    return applied(std::move(shown), *this, inserted, [](Asset &kept, const Asset &now) { kept = now; });
}

QList<ShownAsset> ShownListChange::appliedTo(QList<ShownAsset> shown) const {
    // An updated asset keeps its place, so the time it was ordered by.
    return applied(std::move(shown), *this, insertedEntries(), [](ShownAsset &kept, const Asset &now) {
        kept = ShownAsset::of(now, kept.position, kept.orderTime);
    });
}

void sortScoresDescending(QList<QPair<Uuid, float>> &scores) {
    std::stable_sort(scores.begin(), scores.end(),
                     [](const QPair<Uuid, float> &a, const QPair<Uuid, float> &b) { return a.second > b.second; });
}

QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot) {
    const ShownAssetList shown = filterWithCache(snapshot, nullptr);
    return shown.source.isEmpty() ? shown.in(snapshot.libraryAssets) : shown.in(shown.source);
}

FilteredAssets filterReloadSnapshot(const AssetReloadSnapshot &snapshot, ReloadPassCache cache) {
    if (snapshot.appendsToShown) {
        // Only the appended and the edited base assets are filtered; the whole list in display order would
        // be shared with the grid that changes it.
        AssetReloadSnapshot joining = snapshot;
        joining.assets =
            snapshot.assets.mid(std::min(snapshot.appendsToShown->baseSize, snapshot.assets.size()));
        joining.libraryAssets = {};
        joining.libraryRevision = 0;
        joining.searchIndex = {}; // the few texts are made here rather than wait for the index
        cache.sortedBase = {};
        cache.sortedFrom.reset();
        ShownAssetList appended = filterWithCache(joining, nullptr);
        joining.assets = snapshot.editedInShown;
        return {std::move(appended), std::move(cache), filterWithCache(joining, nullptr)};
    }
    // What was made of older lists only holds them in memory.
    if (cache.sortedFrom != baseListKey(snapshot)) {
        cache.sortedBase = {};
        cache.sortedFrom.reset();
    }
    ShownAssetList assets = filterWithCache(snapshot, &cache);
    return {std::move(assets), std::move(cache), {}};
}

std::optional<BaseListKey> baseListKey(const AssetReloadSnapshot &snapshot) {
    if (snapshot.libraryRevision == 0 || snapshot.currentItem.kind == SidebarItem::Kind::recent)
        return std::nullopt;
    return BaseListKey{snapshot.libraryRevision, snapshot.currentItem};
}

bool isSameList(const AssetList &a, const AssetList &b) {
    return a.isSharedWith(b);
}

bool isSameList(const ShownAssetList &a, const ShownAssetList &b) {
    return a.entries.constData() == b.entries.constData() && a.entries.size() == b.entries.size() &&
           isSameList(a.source, b.source);
}

} // namespace tarvel::assetfiltering
