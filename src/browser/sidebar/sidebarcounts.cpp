// Counting every sidebar collection in one pass, and keeping the counts through appends and edits.

#include "browser/sidebar/sidebarcounts.h"

#include <algorithm>
#include <limits>

namespace tarvel {

namespace {

qint64 millisecondsOf(const QDateTime &date) {
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Adds `step` to the count of every id listed, once per id however often it is listed; a count that falls
// to 0 leaves the table, as a recount would never have made it. Runs for every asset of a library on the
// main thread while it opens, so each id costs one lookup in the table and a look back only over the ids
// listed before it (none for the first, almost always the only one).
void tallyMembership(QHash<Uuid, int> &counts, const QList<Uuid> &ids, int step) {
    for (auto id = ids.cbegin(); id != ids.cend(); ++id) {
        if (std::find(ids.cbegin(), id, *id) != id)
            continue;
        int &count = counts[*id];
        count += step;
        if (count == 0)
            counts.remove(*id);
    }
}

} // namespace

SidebarCounts SidebarCounts::of(const AssetList &assets, const QDateTime &recentCutoff) {
    SidebarCounts counts;
    counts.counted.reserve(size_t(assets.size()));
    counts.add(assets, recentCutoff);
    return counts;
}

SidebarCounts::Counted SidebarCounts::countedOf(const Asset &asset) {
    return {millisecondsOf(asset.dateAdded), asset.isInTrash, asset.isFavorite, asset.folderIDs,
            asset.tagIDs};
}

void SidebarCounts::tally(const Counted &asset, int step) {
    if (asset.isInTrash) {
        trash += step;
        return;
    }
    all += step;
    if (asset.isFavorite)
        favorites += step;
    if (asset.tagIDs.isEmpty())
        untagged += step;
    tallyMembership(folders, asset.folderIDs, step);
    tallyMembership(tags, asset.tagIDs, step);
}

void SidebarCounts::add(const AssetList &assets, const QDateTime &recentCutoff) {
    for (const Asset &asset : assets) {
        counted.push_back(countedOf(asset));
        tally(counted.back(), 1);
    }
    const qint64 cutoff = millisecondsOf(recentCutoff);
    recent = int(std::count_if(counted.cbegin(), counted.cend(), [cutoff](const Counted &asset) {
        return !asset.isInTrash && asset.dateAdded >= cutoff;
    }));
}

void SidebarCounts::replace(qsizetype position, const Asset &asset) {
    Counted &former = counted.at(size_t(position));
    tally(former, -1);
    former = countedOf(asset);
    tally(former, 1);
}

int SidebarCounts::count(const SidebarItem &item) const {
    switch (item.kind) {
    case SidebarItem::Kind::library:
        return all;
    case SidebarItem::Kind::favorites:
        return favorites;
    case SidebarItem::Kind::recent:
        return recent;
    case SidebarItem::Kind::untagged:
        return untagged;
    case SidebarItem::Kind::trash:
        return trash;
    case SidebarItem::Kind::folder:
        return folders.value(item.id);
    case SidebarItem::Kind::tag:
        return tags.value(item.id);
    }
    return 0;
}

} // namespace tarvel
