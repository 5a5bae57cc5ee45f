#pragma once

#include "model/asset.h"
#include "model/sidebaritem.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <span>
#include <vector>

namespace tarvel {

// The number of assets in every sidebar collection, taken in one pass over the library's assets, so a
// sidebar refresh costs one scan however many rows it shows. Made again after each asset change, or
// brought up to date with the assets appended to the list.
struct SidebarCounts {
    int all = 0;
    int favorites = 0;
    int recent = 0;
    int untagged = 0;
    int trash = 0;
    QHash<Uuid, int> folders;
    QHash<Uuid, int> tags;
    // When each asset outside the trash was added, in milliseconds since the epoch (invalid dates the
    // lowest): "Recent" is counted again from them at a later cutoff, without the assets.
    std::vector<qint64> liveDatesAdded;

    // `recentCutoff` as SidebarItemRules::recentCutoff gives it.
    static SidebarCounts of(const QList<Asset> &assets, const QDateTime &recentCutoff);
    // Counts `assets` too, as if they had been in the list counted, and "Recent" again at `recentCutoff`:
    // the counts of a list that grew by these assets.
    void add(std::span<const Asset> assets, const QDateTime &recentCutoff);

    // The count of the item's collection; 0 for a folder or tag that holds nothing or no longer exists.
    int count(const SidebarItem &item) const;
};

} // namespace tarvel
