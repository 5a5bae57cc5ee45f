#include "browser/content/assetfiltering.h"

#include "browser/sidebar/sidebaritemrules.h"
#include "library/assetappendlog.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/searchindex.h"
#include "library/searchvocabulary.h"
#include "model/filetype.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace tarvel::assetfiltering {
namespace {

// The assets that pass, in order. A list that every asset passes is shared, not copied: copying 100,000
// assets costs far more than testing them.
template <typename Predicate>
QList<Asset> assetsWhere(const QList<Asset> &assets, Predicate predicate) {
    const auto firstRejected = std::find_if_not(assets.cbegin(), assets.cend(), predicate);
    if (firstRejected == assets.cend())
        return assets;
    QList<Asset> kept(assets.cbegin(), firstRejected);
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
QList<Asset> rankedWithin(const QList<Asset> &ranking, const QList<Asset> &base) {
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

void sortPositions(const QList<Asset> &assets, std::vector<qsizetype> &positions, SortKey key) {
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

// An empty list with room for `count` assets and more before them. The grid shows the newest first, so
// it takes the assets that imports add before its first one; a list with no room there is moved as a
// whole to make it, every asset of it (hundreds of milliseconds at 100,000 assets). Room never used is
// never touched, so it costs address space only.
QList<Asset> emptyListWithRoomBefore(qsizetype count) {
    if (count == 0)
        return {};
    const qsizetype before = count / 8 + 64;
    QArrayDataPointer<Asset> room(QTypedArrayData<Asset>::allocate(before + count));
    room.ptr += before;
    return QList<Asset>(std::move(room));
}

// The assets at `positions`, each copied once; the list itself, shared, when that is all of it in order.
QList<Asset> assetsAt(const QList<Asset> &assets, const std::vector<qsizetype> &positions) {
    bool everyPositionInOrder = qsizetype(positions.size()) == assets.size();
    for (size_t index = 0; everyPositionInOrder && index < positions.size(); ++index)
        everyPositionInOrder = positions[index] == qsizetype(index);
    if (everyPositionInOrder)
        return assets;
    QList<Asset> picked = emptyListWithRoomBefore(qsizetype(positions.size()));
    for (const qsizetype position : positions)
        picked.append(assets.at(position));
    return picked;
}

// The list itself, or a list of its own with the same assets when it is `libraryList`: whoever keeps the
// result must not keep the library manager's list.
QList<Asset> detachedFrom(const QList<Asset> &libraryList, QList<Asset> assets) {
    if (!isSameList(assets, libraryList) || assets.isEmpty())
        return assets;
    QList<Asset> copy = emptyListWithRoomBefore(assets.size());
    copy.append(assets.cbegin(), assets.cend());
    return copy;
}

bool searchesText(const AssetReloadSnapshot &snapshot) {
    return !snapshot.currentSearchText.isEmpty() &&
           !(snapshot.isSemanticQuery && !snapshot.semanticSearchResults.isEmpty());
}

// The search, filter and order stages. The text stage takes each base asset's answer from the snapshot's
// search index when it holds the asset, else builds and tests its text. The stages pass positions of the base
// list, so each asset shown is copied once, and not at all when the whole base list is shown in its own
// order or the cache holds it in display order; a whole base list put in display order is kept there.
QList<Asset> filterWithCache(const AssetReloadSnapshot &snapshot, ReloadPassCache *cache) {
    const QList<Asset> &base = snapshot.assets;
    const auto passesFilter = [&snapshot](const Asset &asset) {
        return !snapshot.currentFilter.isActive() || matchesFilter(asset, snapshot.currentFilter, snapshot.now);
    };

    if (!snapshot.currentSearchText.isEmpty() && !searchesText(snapshot)) {
        // The ranking keeps its own order and is not sorted.
        return assetsWhere(rankedWithin(snapshot.semanticSearchResults, base), passesFilter);
    }

    std::vector<qsizetype> kept;
    kept.reserve(size_t(base.size()));
    if (searchesText(snapshot)) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(snapshot.currentSearchText);
        // Waits for the index when it is still being made: making the texts here would take longer.
        const std::shared_ptr<const SearchIndex> textIndex =
            snapshot.searchIndex.isValid() ? snapshot.searchIndex.result() : nullptr;
        const std::vector<bool> indexMatches = textIndex ? textIndex->matchesOf(terms) : std::vector<bool>();
        const std::vector<qsizetype> indexPositions =
            textIndex ? textIndex->positionsOf(base) : std::vector<qsizetype>(size_t(base.size()), -1);
        for (qsizetype position = 0; !terms.isEmpty() && position < base.size(); ++position) {
            const qsizetype indexPosition = indexPositions[size_t(position)];
            const bool matches = indexPosition >= 0 ? bool(indexMatches[size_t(indexPosition)])
                                                    : assetMatchesSearchTerms(base.at(position), terms);
            if (matches && passesFilter(base.at(position)))
                kept.push_back(position);
        }
    } else {
        for (qsizetype position = 0; position < base.size(); ++position) {
            if (passesFilter(base.at(position)))
                kept.push_back(position);
        }
    }

    const SortKey key = sortKeyFor(snapshot.currentItem);
    sortPositions(base, kept, key);
    const std::optional<BaseListKey> baseKey = baseListKey(snapshot);
    if (!cache || !baseKey || qsizetype(kept.size()) != base.size())
        return assetsAt(base, kept);
    if (cache->sortedFrom != baseKey || cache->sortedBy != key) {
        cache->sortedBase = detachedFrom(snapshot.libraryAssets, assetsAt(base, kept));
        cache->sortedFrom = baseKey;
        cache->sortedBy = key;
    }
    return cache->sortedBase;
}

} // namespace

QList<Asset> baseAssets(const LibraryManager &library, const SidebarItem &item, const QDateTime &now) {
    const QList<Asset> &all = library.assets.get();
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

QList<Asset> baseAssets(const LibraryManager &library, quint64 libraryRevision, const SidebarItem &item,
                        const QDateTime &now, BaseListMemo &memo, const AssetAppendLog *appendLog) {
    const bool sameItem = libraryRevision != 0 && memo.libraryRevision != 0 && memo.item == item &&
                          item.kind != SidebarItem::Kind::recent;
    if (sameItem && memo.libraryRevision == libraryRevision)
        return memo.isLibraryList ? library.assets.get() : memo.assets;
    const std::optional<qsizetype> grownFrom =
        sameItem && appendLog ? appendLog->sizeAt(memo.libraryRevision) : std::nullopt;
    if (grownFrom) {
        // The appended assets of the collection join its list; "Recent" is never remembered, so the
        // cutoff is not asked.
        const QList<Asset> all = library.assets.get();
        const auto appended = all.cbegin() + std::min(*grownFrom, all.size());
        const auto belongs = [&item](const Asset &asset) { return SidebarItemRules::contains(item, asset, {}); };
        if (memo.isLibraryList && std::all_of(appended, all.cend(), belongs)) {
            memo.libraryRevision = libraryRevision;
            return all;
        }
        if (!memo.isLibraryList) {
            std::copy_if(appended, all.cend(), std::back_inserter(memo.assets), belongs);
            memo.libraryRevision = libraryRevision;
            return memo.assets;
        }
    }
    QList<Asset> assets = baseAssets(library, item, now);
    const bool isLibraryList = isSameList(assets, library.assets.get());
    memo = {libraryRevision, item, isLibraryList, isLibraryList ? QList<Asset>() : assets};
    return assets;
}

bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms) {
    if (terms.isEmpty())
        return false;
    const QString text = SearchIndex::searchableText(asset);
    return std::any_of(terms.cbegin(), terms.cend(),
                       [&text](const QString &term) { return SearchVocabulary::matchesAtWordStart(term, text); });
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

QList<qsizetype> insertionPositions(const QList<Asset> &shown, const QList<Asset> &added, SortKey key) {
    // Newest first, and an added asset comes later in the library's list than every shown one, so it goes
    // before the first shown asset that is not newer than it.
    QList<qsizetype> positions;
    positions.reserve(added.size());
    for (const Asset &asset : added) {
        const qint64 time = sortTime(asset, key);
        const auto before = std::partition_point(
            shown.cbegin(), shown.cend(), [key, time](const Asset &other) { return sortTime(other, key) > time; });
        positions.append((before - shown.cbegin()) + positions.size());
    }
    return positions;
}

void sortScoresDescending(QList<QPair<Uuid, float>> &scores) {
    std::stable_sort(scores.begin(), scores.end(),
                     [](const QPair<Uuid, float> &a, const QPair<Uuid, float> &b) { return a.second > b.second; });
}

QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot) {
    return filterWithCache(snapshot, nullptr);
}

FilteredAssets filterReloadSnapshot(const AssetReloadSnapshot &snapshot, ReloadPassCache cache) {
    if (snapshot.appendsToShown) {
        // Only the appended base assets are filtered; the whole list in display order would be shared with
        // the grid that grows it.
        AssetReloadSnapshot appended = snapshot;
        appended.assets = snapshot.assets.mid(std::min(snapshot.appendsToShown->baseSize, snapshot.assets.size()));
        appended.libraryAssets = {};
        appended.libraryRevision = 0;
        appended.searchIndex = {}; // the few appended texts are made here rather than wait for the index
        cache.sortedBase = {};
        cache.sortedFrom.reset();
        return {filterWithCache(appended, nullptr), std::move(cache)};
    }
    // What was made of older lists only holds them in memory.
    if (cache.sortedFrom != baseListKey(snapshot)) {
        cache.sortedBase = {};
        cache.sortedFrom.reset();
    }
    QList<Asset> assets = detachedFrom(snapshot.libraryAssets, filterWithCache(snapshot, &cache));
    return {std::move(assets), std::move(cache)};
}

std::optional<BaseListKey> baseListKey(const AssetReloadSnapshot &snapshot) {
    if (snapshot.libraryRevision == 0 || snapshot.currentItem.kind == SidebarItem::Kind::recent)
        return std::nullopt;
    return BaseListKey{snapshot.libraryRevision, snapshot.currentItem};
}

bool isSameList(const QList<Asset> &a, const QList<Asset> &b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace tarvel::assetfiltering
