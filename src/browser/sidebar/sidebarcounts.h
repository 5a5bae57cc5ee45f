#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "model/sidebaritem.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <vector>

namespace tarvel {

// The number of assets in every sidebar collection, taken in one pass over the library's assets, so a
// sidebar refresh costs one scan however many rows it shows. Made again after a change of any kind, or
// brought up to date with the assets appended to the list and those edited in place, without a pass over
// the others.
struct SidebarCounts {
    int all = 0;
    int favorites = 0;
    int recent = 0;
    int untagged = 0;
    int trash = 0;
    QHash<Uuid, int> folders; // only folders that hold an asset
    QHash<Uuid, int> tags;    // only tags that mark an asset

    // What each asset of the list counted in, by its position: an asset edited in place has its former
    // part taken out before it is counted as it is now, and "Recent" is counted again from the dates at a
    // later cutoff. The lists share the assets' own, so they cost no copy.
    struct Counted {
        qint64 dateAdded = 0; // in milliseconds since the epoch, an invalid date the lowest
        bool isInTrash = false;
        bool isFavorite = false;
        QList<Uuid> folderIDs;
        QList<Uuid> tagIDs;

        bool operator==(const Counted &) const = default;
    };
    std::vector<Counted> counted;

    // `recentCutoff` as SidebarItemRules::recentCutoff gives it.
    static SidebarCounts of(const AssetList &assets, const QDateTime &recentCutoff);
    // Counts `assets` too, as if they had been in the list counted, and "Recent" again at `recentCutoff`:
    // the counts of a list that grew by these assets.
    void add(const AssetList &assets, const QDateTime &recentCutoff);
    // Counts `asset` instead of the one counted at `position`: the counts of a list where that asset was
    // edited in place. "Recent" follows with the next `add`.
    void replace(qsizetype position, const Asset &asset);

    // The count of the item's collection; 0 for a folder or tag that holds nothing or no longer exists.
    int count(const SidebarItem &item) const;

    bool operator==(const SidebarCounts &) const = default;

private:
    static Counted countedOf(const Asset &asset);
    // Adds the asset's part to the counts (`step` 1) or takes it out (`step` -1).
    void tally(const Counted &asset, int step);
};

} // namespace tarvel
