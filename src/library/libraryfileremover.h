#pragma once

#include "library/liveassetfiles.h"
#include "platform/directoryhandle.h"
#include "platform/fileidentity.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvel {

// The one way a file of a library goes when a stored path or an asset's id names it: an asset's file by
// the filePath its row or a note of the journal holds, and an asset's thumbnails by its id. It keeps the
// library's one rule for its files, which imports and reading keep too:
//
// - The library's folder may be a link (a library on another disk): it is opened as the program names it.
//   Below it nothing is written or removed through a link: Library/Assets and Library/Thumbnails are
//   opened beneath it, and a stored path beneath them, by the kernel, with no link followed and without
//   leaving them (DirectoryHandle::openBeneath). A linked folder on the way is refused, and named.
// - A name goes unless a live row reads its file through it (LiveAssetFiles: the row's own name, or what
//   the row's link leads to, wherever it lies) or work running in this process holds it. A file with other
//   names loses nothing when one of its names goes, so that name goes too. Only plain files go (unlinkat
//   in the folder that holds them); a link is never removed nor followed.
//
// The database may come from someone else, so the path is the kernel's to resolve, never our text's.
// What was done is counted in a Report, whose sentences tell the user what stayed and why.
//
// Made for one operation (a sweep, a deletion, the files of an import that gave up), on one thread.
class LibraryFileRemover final {
public:
    enum class Outcome {
        removed,
        absent,     // nothing there (already gone; a folder on the way missing included)
        owned,      // a live row or running work reads it: it stays
        refused,    // outside the folder, reached through a link, or not a plain file: it stays for good
        behindLink, // behind a folder below the library's that is a link: it stays for good
        failed,     // refused for a passing reason (permissions, a read-only mount, no descriptors)
    };

    struct Owners {
        // The filePath of every live asset row.
        QStringList liveFilePaths;
        // Whether work running in this process holds the file with this name and identity; none: no work
        // does.
        std::function<bool(const QByteArray &name, const FileIdentity &file)> isHeld;
    };

    // A folder below the library's folder that is a link, and was not gone through.
    struct LinkedFolder {
        QString relativePath; // to the library's folder
        int filesStayed = 0;  // the files that lie behind it and were to go
        bool operator==(const LinkedFolder &) const = default;
    };

    // What one operation's removals did, as the user is told it. Only files that are there count.
    struct Report {
        int removed = 0;
        int kept = 0;              // owned
        int refused = 0;           // refused in the Assets folder, not counting those behind a linked folder
        int refusedThumbnails = 0; // the same in the Thumbnails folder
        int failed = 0;
        QList<LinkedFolder> linkedFolders;
        QString failure; // the system's word for the first failure

        // The files that were to go and stayed, for whatever reason.
        int stayed() const;
        // One sentence for each kind of file that stayed, and for each linked folder; none when every file
        // named went.
        QStringList sentences() const;
    };

    LibraryFileRemover(const QString &libraryFolder, Owners owners);

    // The library's Assets and Thumbnails folders as paths, as the program writes into them.
    static QString assetsFolder(const QString &libraryFolder);
    static QString thumbnailsFolder(const QString &libraryFolder);
    // The library's Thumbnails folder opened as this remover opens it. Fails for a link, with the sentence
    // that tells the user.
    static Result<DirectoryHandle> openThumbnailsFolder(const QString &libraryFolder);
    // The sentence for a folder of the library that is a link, named relative to the library's folder.
    static QString linkedFolderSentence(const QString &relativePath);
    // None when Library/Assets/`monthFolder` (made or not yet) and Library/Thumbnails are reached with no
    // link; else the sentence that names the link. What an import asks before it writes.
    static std::optional<QString> linkBeforeWriting(const QString &libraryFolder, const QString &monthFolder);
    // Library/Assets/`monthFolder` ("2025/03"), made as needed and opened as this remover opens the library's
    // folders: no link followed below the library's folder. What an import writes its copy through. Fails
    // with `link` and the sentence that tells the user for a link on the way.
    static Result<DirectoryHandle> makeMonthFolder(const QString &libraryFolder, const QString &monthFolder,
                                                   DirectoryHandle::Failure *failure = nullptr);
    // The library's folder that holds the Assets folder `assetsFolder` (as assetsFolder() names it).
    static QString libraryFolderOf(const QString &assetsFolder);

    // The file that an asset's stored `filePath` names in the Assets folder; with `only`, while it is that
    // file (`absent` when another has the name).
    Outcome removeAssetFile(const QString &filePath, const std::optional<FileIdentity> &only = std::nullopt);
    // The thumbnails of the asset with this id: `failed` when either could not go for a passing reason.
    // Their names are made from the id, never read: another asset's thumbnails have other names, whatever
    // the file system's rules for names.
    Outcome removeThumbnails(const Uuid &assetID);

    const Report &report() const { return m_report; }

private:
    // One of the library's folders as this remover holds it: open, or why not.
    struct Folder {
        QString name; // relative to the library's folder: "Library/Assets"
        std::optional<DirectoryHandle> handle;
        Outcome unavailable = Outcome::absent;
        std::optional<QString> link; // the link it lies behind (or is), relative to the library's folder
    };

    Folder openFolder(const QString &relativePath) const;
    Outcome remove(const Folder &folder, const QString &relativePath, bool askRows,
                   const std::optional<FileIdentity> &only = std::nullopt);
    // The file `relativePath` in `folder`, found behind the link `link` (relative to the library's folder):
    // `behindLink`, counted for that link, when it is there, else `absent`. Only looked at, never changed.
    Outcome behindLink(const Folder &folder, const QString &relativePath, const QString &link);
    Outcome count(Outcome outcome, int &refused);
    LinkedFolder &noteLinkedFolder(const QString &relativePath);

    QString m_libraryFolder;
    std::optional<DirectoryHandle> m_library;
    Folder m_assets;
    Folder m_thumbnails;
    LiveAssetFiles m_liveFiles;
    std::function<bool(const QByteArray &, const FileIdentity &)> m_isHeld;
    Report m_report;
};

} // namespace tarvel
