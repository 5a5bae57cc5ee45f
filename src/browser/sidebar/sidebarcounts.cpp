// Counting every sidebar collection in one pass.

#include "browser/sidebar/sidebarcounts.h"

#include <algorithm>
#include <limits>

namespace tarvel {

SidebarCounts SidebarCounts::of(const QList<Asset> &assets, const QDateTime &recentCutoff) {
    SidebarCounts counts;
    counts.liveDatesAdded.reserve(size_t(assets.size()));
    counts.add(std::span<const Asset>(assets.constData(), size_t(assets.size())), recentCutoff);
    return counts;
}

void SidebarCounts::add(std::span<const Asset> assets, const QDateTime &recentCutoff) {
    const auto millisecondsOf = [](const QDateTime &date) {
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    for (const Asset &asset : assets) {
        if (asset.isInTrash) {
            ++trash;
            continue;
        }
        ++all;
        if (asset.isFavorite)
            ++favorites;
        liveDatesAdded.push_back(millisecondsOf(asset.dateAdded));
        if (asset.tagIDs.isEmpty())
            ++untagged;
        // An asset listed twice under one folder or tag still counts once there.
        for (qsizetype i = 0; i < asset.folderIDs.size(); ++i) {
            if (asset.folderIDs.indexOf(asset.folderIDs[i]) == i)
                ++folders[asset.folderIDs[i]];
        }
        for (qsizetype i = 0; i < asset.tagIDs.size(); ++i) {
            if (asset.tagIDs.indexOf(asset.tagIDs[i]) == i)
                ++tags[asset.tagIDs[i]];
        }
    }
    const qint64 cutoff = millisecondsOf(recentCutoff);
    recent = int(std::count_if(liveDatesAdded.cbegin(), liveDatesAdded.cend(),
                               [cutoff](qint64 added) { return added >= cutoff; }));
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
