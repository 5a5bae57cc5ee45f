#pragma once

#include "library/liveassetfiles.h"
#include "platform/directoryhandle.h"
#include "platform/fileidentity.h"
#include "platform/uuid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvel {

// The one way a file of a library goes when a stored path or an asset's id names it: an asset's file by
// the filePath its row or a note of the journal holds, and an asset's thumbnails by its id. The database
// may come from someone else, so the path is the kernel's to resolve, never our text's:
//
// - The library's folder is opened as the program names it (through a link if it is one: a library on
//   another disk), and its Library/Assets and Library/Thumbnails folders beneath it, once, with no link
//   followed. A linked Assets or Thumbnails folder has nothing removed from it.
// - The stored path is resolved beneath that folder with no link followed and without leaving it
//   (DirectoryHandle::openBeneath); only a plain file with no other name goes, with unlinkat in the folder
//   that holds it.
// - Nothing goes that an owner owns, told by the file's identity: a file that a live asset row leads to
//   (LiveAssetFiles), or one that work running in this process holds.
//
// Made for one operation (a sweep, a deletion), on one thread.
class LibraryFileRemover final {
public:
    enum class Outcome {
        removed,
        absent,  // nothing there (already gone)
        owned,   // a live row or running work owns it, or it has another name too: it stays
        refused, // outside the folder, reached through a link, or not a plain file: it stays
        failed,  // the system refused the removal (permissions)
    };

    struct Owners {
        // The filePath of every live asset row.
        QStringList liveFilePaths;
        // Whether work running in this process holds the file with this identity; none: no work does.
        std::function<bool(const FileIdentity &)> isHeld;
    };

    LibraryFileRemover(const QString &libraryFolder, Owners owners);

    // The library's Assets and Thumbnails folders as paths, as the program writes into them.
    static QString assetsFolder(const QString &libraryFolder);
    static QString thumbnailsFolder(const QString &libraryFolder);
    // The library's Thumbnails folder opened as this remover opens it: the library's folder as named (a link
    // to it followed), the folder beneath it with no link followed.
    static Result<DirectoryHandle> openThumbnailsFolder(const QString &libraryFolder);

    // The file that an asset's stored `filePath` names in the Assets folder.
    Outcome removeAssetFile(const QString &filePath);
    // The thumbnails of the asset with this id. Their names are made from the id, never read: another
    // asset's thumbnails have other names, whatever the file system's rules for names.
    void removeThumbnails(const Uuid &assetID);

private:
    Outcome remove(const std::optional<DirectoryHandle> &folder, const QString &relativePath, bool askRows);

    std::optional<DirectoryHandle> m_assets;
    std::optional<DirectoryHandle> m_thumbnails;
    LiveAssetFiles m_liveFiles;
    std::function<bool(const FileIdentity &)> m_isHeld;
};

} // namespace tarvel
