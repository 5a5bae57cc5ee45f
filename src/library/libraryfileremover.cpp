#include "library/libraryfileremover.h"

#include "media/thumbnailfiles.h"

#include <QDir>
#include <QFile>

namespace tarvel {

namespace {

const QString assetsFolderName = QStringLiteral("Library/Assets");
const QString thumbnailsFolderName = QStringLiteral("Library/Thumbnails");

Result<DirectoryHandle> openBeneath(const Result<DirectoryHandle> &library, const QString &name) {
    if (!library)
        return Result<DirectoryHandle>::failure(library.error());
    return library->openBeneath(QFile::encodeName(name));
}

std::optional<DirectoryHandle> opened(Result<DirectoryHandle> folder) {
    if (!folder)
        return std::nullopt;
    return std::move(folder).value();
}

} // namespace

LibraryFileRemover::LibraryFileRemover(const QString &libraryFolder, Owners owners)
    : m_liveFiles(assetsFolder(libraryFolder), std::move(owners.liveFilePaths))
    , m_isHeld(std::move(owners.isHeld)) {
    const Result<DirectoryHandle> library = DirectoryHandle::open(libraryFolder);
    m_assets = opened(openBeneath(library, assetsFolderName));
    m_thumbnails = opened(openBeneath(library, thumbnailsFolderName));
}

Result<DirectoryHandle> LibraryFileRemover::openThumbnailsFolder(const QString &libraryFolder) {
    return openBeneath(DirectoryHandle::open(libraryFolder), thumbnailsFolderName);
}

QString LibraryFileRemover::assetsFolder(const QString &libraryFolder) {
    return QDir(libraryFolder).filePath(assetsFolderName);
}

QString LibraryFileRemover::thumbnailsFolder(const QString &libraryFolder) {
    return QDir(libraryFolder).filePath(thumbnailsFolderName);
}

LibraryFileRemover::Outcome LibraryFileRemover::removeAssetFile(const QString &filePath) {
    return remove(m_assets, filePath, true);
}

void LibraryFileRemover::removeThumbnails(const Uuid &assetID) {
    remove(m_thumbnails, ThumbnailFiles::smallFileName(assetID), false);
    remove(m_thumbnails, ThumbnailFiles::largeFileName(assetID), false);
}

LibraryFileRemover::Outcome LibraryFileRemover::remove(const std::optional<DirectoryHandle> &folder,
                                                       const QString &relativePath, bool askRows) {
    if (!folder || relativePath.startsWith(QLatin1Char('/')))
        return Outcome::refused;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const std::optional<QByteArray> name = DirectoryHandle::componentName(relativePath.sliced(slash + 1));
    if (!name)
        return Outcome::refused;
    DirectoryHandle::Failure failure = DirectoryHandle::Failure::other;
    const Result<DirectoryHandle> holder =
        folder->openBeneath(QFile::encodeName(relativePath.first(std::max<qsizetype>(slash, 0))),
                            DirectoryHandle::Resolution::kernel, &failure);
    if (!holder)
        return failure == DirectoryHandle::Failure::absent ? Outcome::absent : Outcome::refused;
    const Result<std::optional<DirectoryHandle::EntryStatus>> status = holder->entryStatus(*name);
    if (!status)
        return Outcome::failed;
    if (!*status)
        return Outcome::absent;
    const DirectoryHandle::EntryStatus &file = **status;
    if (file.kind != DirectoryHandle::EntryStatus::Kind::file)
        return Outcome::refused;
    // A file with more names than this one may be a live row's under another, in any folder.
    if (file.linkCount != 1)
        return Outcome::owned;
    if (askRows && m_liveFiles.holds(holder->identity(), file.identity))
        return Outcome::owned;
    if (m_isHeld && m_isHeld(file.identity))
        return Outcome::owned;
    if (const VoidResult removed = holder->removeEntry(*name, &failure); !removed)
        return failure == DirectoryHandle::Failure::absent ? Outcome::absent : Outcome::failed;
    return Outcome::removed;
}

} // namespace tarvel
