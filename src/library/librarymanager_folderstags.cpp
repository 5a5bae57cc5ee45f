#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/clock.h"
#include "storage/databasemanager.h"

#include <algorithm>

// Creating, renaming, recolouring and deleting folders and tags.

namespace tarvel {

namespace {

template <typename Item> qsizetype indexOfItem(const QList<Item> &items, const Uuid &id) {
    const auto found =
        std::find_if(items.cbegin(), items.cend(), [&id](const Item &item) { return item.id == id; });
    return found == items.cend() ? -1 : found - items.cbegin();
}

// Changes the first item with the id in place and returns the changed copy; none when no item has the id.
template <typename Item, typename Change>
std::optional<Item> changeItem(Observable<QList<Item>> &items, const Uuid &id, Change change) {
    const qsizetype position = indexOfItem(items.get(), id);
    if (position < 0)
        return std::nullopt;
    std::optional<Item> changed;
    items.mutate([&](QList<Item> &list) {
        change(list[position]);
        changed = list[position];
    });
    return changed;
}

// One of an asset's membership lists, `folderIDs` or `tagIDs`.
using MembershipList = QList<Uuid> Asset::*;

// The ids of the assets whose list holds `id`.
QList<Uuid> assetsListing(const AssetList &assets, MembershipList list, const Uuid &id) {
    QList<Uuid> listing;
    for (const Asset &asset : assets) {
        if ((asset.*list).contains(id))
            listing.append(asset.id);
    }
    return listing;
}

// Takes every copy of `id` out of the asset's list, so that its rewritten links cannot name a deleted row.
std::function<bool(Asset &)> removingEvery(MembershipList list, const Uuid &id) {
    return [list, id](Asset &asset) {
        return (asset.*list).removeAll(id) > 0;
    };
}

template <typename Item> void removeItems(Observable<QList<Item>> &items, const Uuid &id) {
    items.mutate(
        [&id](QList<Item> &list) { list.removeIf([&id](const Item &item) { return item.id == id; }); });
}

QCoro::Task<std::optional<VoidResult>> updateStoredFolder(DatabaseManager &database,
                                                          std::optional<Folder> folder) {
    if (!folder)
        co_return std::nullopt;
    co_return co_await database.updateFolder(std::move(*folder));
}

} // namespace

void LibraryManager::createFolder(const QString &name) {
    Folder folder;
    folder.id = Uuid::create();
    folder.name = name;
    folder.sortOrder = folders.get().size();
    folder.dateCreated = m_clock.now();
    folders.mutate([&folder](QList<Folder> &list) { list.append(folder); });
    startDatabaseWrite([folder](DatabaseManager &database) { return database.insertFolder(folder); },
                       QStringLiteral("📁 Created folder: ") + name,
                       QStringLiteral("⚠️ Failed to create folder: "));
    post(LibraryNotification::libraryFoldersDidChange);
}

void LibraryManager::renameFolder(const Uuid &folderID, const QString &name) {
    if (!changeItem(folders, folderID, [&name](Folder &folder) { folder.name = name; }))
        return;
    // Written as the folder stands when the task runs, found by id: a folder deleted meanwhile is skipped.
    startRecordWrite(
        [this, folderID](DatabaseManager &database) {
            const QList<Folder> current = folders.get();
            const qsizetype position = indexOfItem(current, folderID);
            return updateStoredFolder(database,
                                      position < 0 ? std::nullopt : std::optional(current[position]));
        },
        QStringLiteral("📁 Renamed folder to: ") + name, QStringLiteral("⚠️ Failed to rename folder: "));
    post(LibraryNotification::libraryFoldersDidChange);
}

void LibraryManager::deleteFolder(const Uuid &folderID) {
    editAssets(assetsListing(assets.get(), &Asset::folderIDs, folderID),
               removingEvery(&Asset::folderIDs, folderID), QString(),
               QStringLiteral("⚠️ Failed to update asset folders: "));
    // Sub-folders keep their parentID: nothing in the library creates them, and one read from an older
    // database stays as it was stored.
    removeItems(folders, folderID);
    startDatabaseWrite([folderID](DatabaseManager &database) { return database.deleteFolder(folderID); },
                       QStringLiteral("🗑️ Deleted folder"),
                       QStringLiteral("⚠️ Failed to delete folder: "));
    post(LibraryNotification::libraryFoldersDidChange);
    notifyAssetsDidChange(false);
}

Tag LibraryManager::createTag(const QString &name, TagColor color) {
    const Tag tag{Uuid::create(), name, color, m_clock.now()};
    tags.mutate([&tag](QList<Tag> &list) { list.prepend(tag); });
    startDatabaseWrite([tag](DatabaseManager &database) { return database.insertTag(tag); },
                       QStringLiteral("🏷️ Created tag: ") + name,
                       QStringLiteral("⚠️ Failed to create tag: "));
    post(LibraryNotification::libraryTagsDidChange);
    return tag;
}

void LibraryManager::renameTag(const Uuid &tagID, const QString &name) {
    const std::optional<Tag> renamed = changeItem(tags, tagID, [&name](Tag &tag) { tag.name = name; });
    if (!renamed)
        return;
    startDatabaseWrite([tag = *renamed](DatabaseManager &database) { return database.updateTag(tag); },
                       QStringLiteral("🏷️ Renamed tag to: ") + name,
                       QStringLiteral("⚠️ Failed to rename tag: "));
    post(LibraryNotification::libraryTagsDidChange);
}

void LibraryManager::updateTagColor(const Uuid &tagID, TagColor color) {
    const std::optional<Tag> recoloured = changeItem(tags, tagID, [color](Tag &tag) { tag.color = color; });
    if (!recoloured)
        return;
    startDatabaseWrite([tag = *recoloured](DatabaseManager &database) { return database.updateTag(tag); },
                       QStringLiteral("🏷️ Updated tag color: ") + tagColorRawValues.text(color),
                       QStringLiteral("⚠️ Failed to update tag color: "));
    post(LibraryNotification::libraryTagsDidChange);
}

void LibraryManager::deleteTag(const Uuid &tagID) {
    // Losing a deleted tag is no edit of the asset, so its dateModified stays.
    editAssets(assetsListing(assets.get(), &Asset::tagIDs, tagID), removingEvery(&Asset::tagIDs, tagID),
               QString(), QStringLiteral("⚠️ Failed to remove tag from asset: "), ModifiedDate::keep);
    removeItems(tags, tagID);
    startDatabaseWrite([tagID](DatabaseManager &database) { return database.deleteTag(tagID); },
                       QStringLiteral("🗑️ Deleted tag"),
                       QStringLiteral("⚠️ Failed to delete tag: "));
    post(LibraryNotification::libraryTagsDidChange);
    notifyAssetsDidChange(false);
}

} // namespace tarvel
