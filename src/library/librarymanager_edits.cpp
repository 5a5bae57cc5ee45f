#include "library/librarymanager.h"

// The edit operations. Placeholders until the edits land: each leaves the library as it is.

namespace tarvel {

void LibraryManager::updateAsset(const Asset &) {
}
void LibraryManager::renameAsset(const Asset &, const QString &) {
}

void LibraryManager::createFolder(const QString &) {
}
void LibraryManager::renameFolder(const Uuid &, const QString &) {
}
void LibraryManager::deleteFolder(const Uuid &) {
}
Tag LibraryManager::createTag(const QString &name, TagColor color) {
    return Tag{Uuid::create(), name, color, {}};
}
void LibraryManager::renameTag(const Uuid &, const QString &) {
}
void LibraryManager::updateTagColor(const Uuid &, TagColor) {
}
void LibraryManager::deleteTag(const Uuid &) {
}

void LibraryManager::addAssetToFolder(const Uuid &, const Uuid &) {
}
void LibraryManager::addAssetsToFolder(const QSet<Uuid> &, const Uuid &) {
}
void LibraryManager::removeAssetFromFolder(const Uuid &, const Uuid &) {
}
void LibraryManager::removeAssetsFromFolder(const QSet<Uuid> &, const Uuid &) {
}
void LibraryManager::moveAssetBetweenFolders(const Uuid &, const std::optional<Uuid> &,
                                             const std::optional<Uuid> &) {
}
void LibraryManager::moveAssetsBetweenFolders(const QSet<Uuid> &, const std::optional<Uuid> &,
                                              const std::optional<Uuid> &) {
}
void LibraryManager::toggleFavorite(const Uuid &) {
}
void LibraryManager::addTagToAssets(const QSet<Uuid> &, const Uuid &) {
}
void LibraryManager::removeTagFromAssets(const QSet<Uuid> &, const Uuid &) {
}
void LibraryManager::removeAllTagsFromAssets(const QSet<Uuid> &) {
}

QList<Asset> LibraryManager::trashedAssets() const {
    return {};
}
void LibraryManager::moveAssetToTrash(const Uuid &) {
}
void LibraryManager::moveAssetsToTrash(const QSet<Uuid> &) {
}
void LibraryManager::restoreAssetFromTrash(const Uuid &) {
}
void LibraryManager::restoreAssetsFromTrash(const QSet<Uuid> &) {
}
void LibraryManager::deleteAssetPermanently(const Uuid &) {
}
void LibraryManager::deleteAssetsPermanently(const QSet<Uuid> &) {
}
void LibraryManager::emptyTrash() {
}

} // namespace tarvel
