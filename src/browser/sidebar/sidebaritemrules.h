#pragma once

#include "design/dynamiccolor.h"
#include "model/asset.h"
#include "model/folder.h"
#include "model/sidebaritem.h"
#include "model/tag.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// What the sidebar, the toolbar and the grid's empty state show for a collection, and which assets
// belong to it. Folder and tag items are looked up by id in the lists handed in: an item whose folder
// or tag is gone stays valid and falls back to "Folder" / "Tag" with nothing in it.
struct SidebarItemRules final {
    SidebarItemRules() = delete;

    static QString title(const SidebarItem &item, const QList<Folder> &folders, const QList<Tag> &tags);
    // The sidebar icon names; empty for a tag, which shows a dot in its colour instead.
    static QString iconName(const SidebarItem &item);
    static QString activeIconName(const SidebarItem &item);
    // The tag's colour for a tag item whose tag exists; none otherwise.
    static std::optional<DynamicColor> tagColor(const SidebarItem &item, const QList<Tag> &tags);

    // The oldest dateAdded that still counts as recent: the same time of day seven calendar days ago.
    static QDateTime recentCutoff(const QDateTime &now);
    // Whether the asset belongs to the item. Only the trash holds trashed assets.
    static bool contains(const SidebarItem &item, const Asset &asset, const QDateTime &recentCutoff);
    static bool folderMembership(const Asset &asset, const Uuid &folderID);
    static bool tagMembership(const Asset &asset, const Uuid &tagID);
};

} // namespace tarvel
