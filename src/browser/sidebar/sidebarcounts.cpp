// Counting every sidebar collection in one pass.

#include "browser/sidebar/sidebarcounts.h"

namespace tarvel {

SidebarCounts SidebarCounts::of(const QList<Asset> &assets, const QDateTime &recentCutoff) {
    SidebarCounts counts;
    for (const Asset &asset : assets) {
        if (asset.isInTrash) {
            ++counts.trash;
            continue;
        }
        ++counts.all;
        if (asset.isFavorite)
            ++counts.favorites;
        if (asset.dateAdded >= recentCutoff)
            ++counts.recent;
        if (asset.tagIDs.isEmpty())
            ++counts.untagged;
        // An asset listed twice under one folder or tag still counts once there.
        for (qsizetype i = 0; i < asset.folderIDs.size(); ++i) {
            if (asset.folderIDs.indexOf(asset.folderIDs[i]) == i)
                ++counts.folders[asset.folderIDs[i]];
        }
        for (qsizetype i = 0; i < asset.tagIDs.size(); ++i) {
            if (asset.tagIDs.indexOf(asset.tagIDs[i]) == i)
                ++counts.tags[asset.tagIDs[i]];
        }
    }
    return counts;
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
