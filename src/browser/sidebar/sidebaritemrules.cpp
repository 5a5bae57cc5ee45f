// Titles, icon names and membership of the sidebar's collections.

#include "browser/sidebar/sidebaritemrules.h"

#include "design/tokencolors.h"

namespace tarvel {

namespace {

// Supplies the names, icon names and tag colours of sidebar collections and decides which assets
// belong to each. Every public function works from its arguments alone, so nothing is cached and a
// renamed folder or tag shows up on the next call that gets the new lists. Folder and tag names
// are found by a linear search on the id, while membership reads only the asset's own flags, ids
// and date. Callers work out the recent cutoff once with recentCutoff and hand it to contains for
// as many assets as they test.
template <typename Entry> const Entry *findByID(const QList<Entry> &entries, const Uuid &id) {
    for (const Entry &entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Gives the part of the icon name shared by both states; a tag gets an empty name, which iconName
// and activeIconName must test for before they add their suffix.
QString iconBase(SidebarItem::Kind kind) {
    switch (kind) {
    case SidebarItem::Kind::library:
        return QStringLiteral("sidebar_all");
    case SidebarItem::Kind::favorites:
        return QStringLiteral("sidebar_favorite");
    case SidebarItem::Kind::recent:
        return QStringLiteral("sidebar_recent");
    case SidebarItem::Kind::untagged:
        return QStringLiteral("sidebar_untagged");
    case SidebarItem::Kind::folder:
        return QStringLiteral("sidebar_folder");
    case SidebarItem::Kind::trash:
        return QStringLiteral("sidebar_trash");
    case SidebarItem::Kind::tag:
        break;
    }
    return {};
}

} // namespace

QString SidebarItemRules::title(const SidebarItem &item, const QList<Folder> &folders, const QList<Tag> &tags) {
    switch (item.kind) {
    case SidebarItem::Kind::library:
        return QStringLiteral("All");
    case SidebarItem::Kind::favorites:
        return QStringLiteral("Favorites");
    case SidebarItem::Kind::recent:
        return QStringLiteral("Recent");
    case SidebarItem::Kind::untagged:
        return QStringLiteral("Untagged");
    case SidebarItem::Kind::trash:
        return QStringLiteral("Trash");
    case SidebarItem::Kind::folder: {
        const Folder *folder = findByID(folders, item.id);
        return folder ? folder->name : QStringLiteral("Folder");
    }
    case SidebarItem::Kind::tag: {
        const Tag *tag = findByID(tags, item.id);
        return tag ? tag->name : QStringLiteral("Tag");
    }
    }
    return {};
}

QString SidebarItemRules::iconName(const SidebarItem &item) {
    const QString base = iconBase(item.kind);
    // Without this test a tag would yield the bare suffix "_default" instead of no name.
    return base.isEmpty() ? base : base + QStringLiteral("_default");
}

QString SidebarItemRules::activeIconName(const SidebarItem &item) {
    const QString base = iconBase(item.kind);
    return base.isEmpty() ? base : base + QStringLiteral("_active");
}

std::optional<DynamicColor> SidebarItemRules::tagColor(const SidebarItem &item, const QList<Tag> &tags) {
    if (item.kind != SidebarItem::Kind::tag)
        return std::nullopt;
    const Tag *tag = findByID(tags, item.id);
    if (!tag)
        return std::nullopt;
    return colors::tagColor(tag->color);
}

QDateTime SidebarItemRules::recentCutoff(const QDateTime &now) {
    const QDateTime cutoff = now.addDays(-7);
    // With now at 15 March 10:00 the cutoff is 8 March 10:00. An invalid result falls back to now
    // unchanged.
    return cutoff.isValid() ? cutoff : now;
}

bool SidebarItemRules::folderMembership(const Asset &asset, const Uuid &folderID) {
    return !asset.isInTrash && asset.folderIDs.contains(folderID);
}

bool SidebarItemRules::tagMembership(const Asset &asset, const Uuid &tagID) {
    return !asset.isInTrash && asset.tagIDs.contains(tagID);
}

bool SidebarItemRules::contains(const SidebarItem &item, const Asset &asset, const QDateTime &recentCutoff) {
    switch (item.kind) {
    case SidebarItem::Kind::library:
        return !asset.isInTrash;
    case SidebarItem::Kind::favorites:
        return asset.isFavorite && !asset.isInTrash;
    case SidebarItem::Kind::recent:
        // The bound is inclusive: an asset added exactly at the cutoff is still recent.
        return asset.dateAdded >= recentCutoff && !asset.isInTrash;
    case SidebarItem::Kind::untagged:
        return asset.tagIDs.isEmpty() && !asset.isInTrash;
    case SidebarItem::Kind::folder:
        // The folder's existence is not checked here; only the ids stored on the asset count.
        return folderMembership(asset, item.id);
    case SidebarItem::Kind::tag:
        return tagMembership(asset, item.id);
    case SidebarItem::Kind::trash:
        return asset.isInTrash;
    }
    return false;
}

} // namespace tarvel
