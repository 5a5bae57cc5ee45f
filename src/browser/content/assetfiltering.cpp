#include "browser/content/assetfiltering.h"

#include "library/librarymanager.h"
#include "library/searchvocabulary.h"
#include "model/filetype.h"

#include <QSet>

#include <algorithm>
#include <limits>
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

// The ranking in its own order, kept to the assets of the selected collection.
QList<Asset> rankedWithin(const QList<Asset> &ranking, const QList<Asset> &base) {
    QSet<Uuid> baseIDs;
    baseIDs.reserve(base.size());
    for (const Asset &asset : base)
        baseIDs.insert(asset.id);
    return assetsWhere(ranking, [&baseIDs](const Asset &asset) { return baseIDs.contains(asset.id); });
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

QString searchableText(const Asset &asset) {
    const QStringList parts{asset.name,
                            asset.notes,
                            asset.aiLabels,
                            asset.ocrText,
                            asset.sourceTitle.value_or(QString()),
                            asset.aiCaption.value_or(QString()),
                            asset.aiComponentsCore.join(u' '),
                            asset.aiComponentsFree.join(u' ')};
    return parts.join(u' ').toLower();
}

bool assetMatchesSearchTerms(const Asset &asset, const QStringList &terms) {
    if (terms.isEmpty())
        return false;
    const QString text = searchableText(asset);
    return std::any_of(terms.cbegin(), terms.cend(),
                       [&text](const QString &term) { return SearchVocabulary::matchesAtWordStart(term, text); });
}

void sortAssets(QList<Asset> &assets, SortKey key) {
    // The positions are sorted by times read once, and each asset is then placed once: comparing
    // QDateTimes and moving whole assets n log n times took most of a reload of 100,000 assets.
    const auto time = [key](const Asset &asset) {
        const QDateTime &date = key == SortKey::dateModified ? asset.dateModified : asset.dateAdded;
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(assets.size()));
    for (qsizetype position = 0; position < assets.size(); ++position)
        order.emplace_back(time(assets.at(position)), position);
    // Newest first; among equal dates the asset that came later in the list first.
    const auto before = [](const std::pair<qint64, qsizetype> &a, const std::pair<qint64, qsizetype> &b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    };
    if (std::is_sorted(order.cbegin(), order.cend(), before))
        return; // already in order: a shared list stays shared
    std::sort(order.begin(), order.end(), before);
    QList<Asset> sorted;
    sorted.reserve(assets.size());
    const bool owned = assets.isDetached(); // a shared list is copied from, never detached
    for (const auto &entry : order)
        sorted.append(owned ? std::move(assets[entry.second]) : assets.at(entry.second));
    assets = std::move(sorted);
}

void sortScoresDescending(QList<QPair<Uuid, float>> &scores) {
    std::stable_sort(scores.begin(), scores.end(),
                     [](const QPair<Uuid, float> &a, const QPair<Uuid, float> &b) { return a.second > b.second; });
}

QList<Asset> filterReloadSnapshot(const AssetReloadSnapshot &snapshot) {
    const bool searching = !snapshot.currentSearchText.isEmpty();
    const bool ranked = searching && snapshot.isSemanticQuery && !snapshot.semanticSearchResults.isEmpty();

    QList<Asset> list;
    if (ranked) {
        list = rankedWithin(snapshot.semanticSearchResults, snapshot.assets);
    } else if (searching) {
        const QStringList terms = SearchVocabulary::expandSearchQuery(snapshot.currentSearchText);
        list = assetsWhere(snapshot.assets,
                           [&terms](const Asset &asset) { return assetMatchesSearchTerms(asset, terms); });
    } else {
        list = snapshot.assets;
    }

    if (snapshot.currentFilter.isActive()) {
        list = assetsWhere(list, [&snapshot](const Asset &asset) {
            return matchesFilter(asset, snapshot.currentFilter, snapshot.now);
        });
    }

    if (!ranked) {
        sortAssets(list, snapshot.currentItem.kind == SidebarItem::Kind::trash ? SortKey::dateModified
                                                                               : SortKey::dateAdded);
    }
    return list;
}

} // namespace tarvel::assetfiltering
