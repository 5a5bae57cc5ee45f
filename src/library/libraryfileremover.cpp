/*
 * Removes a library's asset files and thumbnails, and makes or checks the folders that new ones
 * are written to. The constructor opens both folders once; remove() then works down from those
 * handles, checks the entry and its owners, and deletes it last. Each result passes through
 * count() into the shared report, whose sentences() words what stayed. A link on the way is not
 * followed to delete: its path is found by firstLinkOnTheWay and told to the user.
 */
#include "library/libraryfileremover.h"

#include "library/libraryassetpath.h"
#include "media/thumbnailfiles.h"

#include <QDir>
#include <QFile>

namespace tarvel {

namespace {

const QString assetsFolderName = QStringLiteral("Library/Assets");
const QString thumbnailsFolderName = QStringLiteral("Library/Thumbnails");

QString filesText(int count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// The first link on the way from `base` along `relativePath` ("a/b/c"), as that part of the path; none when
// there is none as far as the path's folders exist.
std::optional<QString> firstLinkOnTheWay(const DirectoryHandle &base, const QString &relativePath) {
    QString way;
    // Opens the base itself a second time, so the loop can replace this handle as it goes down and
    // leave the caller's alone.
    Result<DirectoryHandle> folder = base.openBeneath(QByteArrayLiteral("."));
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        way += (way.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const std::optional<QByteArray> name = DirectoryHandle::componentName(part);
        // Also ends the walk when the folder of the round before could not be opened.
        if (!folder || !name)
            return std::nullopt;
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = folder->entryStatus(*name);
        if (!status || !*status)
            return std::nullopt;
        // The path so far, this part included: for "a/b/c" with b a link the answer is "a/b".
        if ((*status)->kind == DirectoryHandle::EntryStatus::Kind::link)
            return way;
        if ((*status)->kind != DirectoryHandle::EntryStatus::Kind::folder)
            return std::nullopt;
        folder = folder->openBeneath(*name);
    }
    return std::nullopt;
}

// Drops the reason for a failure; callers that report one write their own sentence.
std::optional<DirectoryHandle> openedLibrary(const QString &libraryFolder) {
    Result<DirectoryHandle> library = DirectoryHandle::open(libraryFolder);
    if (!library)
        return std::nullopt;
    return std::move(library).value();
}

} // namespace

// Counts the files that are still there, so removed and absent ones are left out. With 2 kept, 1
// failed and 3 behind a link it gives 6.
int LibraryFileRemover::Report::stayed() const {
    int behindLinks = 0;
    for (const LinkedFolder &folder : linkedFolders)
        behindLinks += folder.filesStayed;
    return kept + refused + refusedThumbnails + failed + behindLinks;
}

// Gives one sentence for each linked folder and one for each other count above zero, so an empty
// list means there is nothing to tell.
QStringList LibraryFileRemover::Report::sentences() const {
    QStringList told;
    for (const LinkedFolder &folder : linkedFolders) {
        // A link can be noted without a file found behind it; it is then named without a count.
        told.append(folder.filesStayed == 0
                        ? linkedFolderSentence(folder.relativePath)
                        : filesText(folder.filesStayed) + QStringLiteral(" stayed in ") +
                              folder.relativePath +
                              QStringLiteral(", which is a link; keep the whole library on the other disk "
                                             "instead."));
    }
    if (kept > 0)
        told.append(kept == 1 ? QStringLiteral("1 file stayed because another asset, or an import under way, "
                                               "still uses it.")
                              : filesText(kept) + QStringLiteral(" stayed because other assets, or an import "
                                                                 "under way, still use them."));
    if (refused > 0)
        told.append(refused == 1 ? QStringLiteral("1 file stayed where it is: its stored place lies outside the "
                                                  "library's Assets folder, behind a link, or is no plain file.")
                                 : filesText(refused) + QStringLiteral(" stayed where they are: their stored place "
                                                                       "lies outside the library's Assets folder, "
                                                                       "behind a link, or is no plain file."));
    if (refusedThumbnails > 0)
        told.append(refusedThumbnails == 1
                        ? QStringLiteral("1 file stayed in ") + thumbnailsFolderName +
                              QStringLiteral(": it is a link, or no plain file.")
                        : filesText(refusedThumbnails) + QStringLiteral(" stayed in ") +
                              thumbnailsFolderName + QStringLiteral(": they are links, or no plain files."));
    // The text in brackets is the first error only, even when several files failed.
    if (failed > 0)
        told.append(filesText(failed) + QStringLiteral(" could not be removed (") + failure +
                    (failed == 1 ? QStringLiteral("); it is tried again when the library next opens.")
                                 : QStringLiteral("); they are tried again when the library next opens.")));
    return told;
}

LibraryFileRemover::LibraryFileRemover(const QString &libraryFolder, Owners owners)
    : m_libraryFolder(libraryFolder)
    , m_library(openedLibrary(libraryFolder))
    , m_liveFiles(assetsFolder(libraryFolder), std::move(owners.liveFilePaths))
    , m_isHeld(std::move(owners.isHeld)) {
    // Opened in the body because openFolder reads m_library, which must be set by then.
    m_assets = openFolder(assetsFolderName);
    m_thumbnails = openFolder(thumbnailsFolderName);
}

QString LibraryFileRemover::assetsFolder(const QString &libraryFolder) {
    return QDir(libraryFolder).filePath(assetsFolderName);
}

QString LibraryFileRemover::thumbnailsFolder(const QString &libraryFolder) {
    return QDir(libraryFolder).filePath(thumbnailsFolderName);
}

QString LibraryFileRemover::linkedFolderSentence(const QString &relativePath) {
    return relativePath + QStringLiteral(" is a link; keep the whole library on the other disk instead.");
}

Result<DirectoryHandle> LibraryFileRemover::openThumbnailsFolder(const QString &libraryFolder) {
    const std::optional<DirectoryHandle> library = openedLibrary(libraryFolder);
    if (!library)
        return Result<DirectoryHandle>::failure(QStringLiteral("The library's folder cannot be opened: ") +
                                                libraryFolder);
    // Looked for before the folder is opened, so that the error names the link rather than
    // repeating what the system says.
    if (const std::optional<QString> link = firstLinkOnTheWay(*library, thumbnailsFolderName))
        return Result<DirectoryHandle>::failure(linkedFolderSentence(*link));
    return library->openBeneath(QFile::encodeName(thumbnailsFolderName));
}

// Gives the sentence to show when a link stands on the way to either folder an import writes to.
// None means only that no link was found, not that the folders exist or can be written to.
std::optional<QString> LibraryFileRemover::linkBeforeWriting(const QString &libraryFolder,
                                                             const QString &monthFolder) {
    const std::optional<DirectoryHandle> library = openedLibrary(libraryFolder);
    if (!library)
        return std::nullopt; // nothing can be written there either
    // The whole way is checked from the library's folder down, so a link at Library, at Assets or
    // at any part of the month folder is found.
    for (const QString &folder : {assetsFolderName + QLatin1Char('/') + monthFolder, thumbnailsFolderName}) {
        if (const std::optional<QString> link = firstLinkOnTheWay(*library, folder))
            return linkedFolderSentence(*link);
    }
    return std::nullopt;
}

// Makes the month folder one part at a time, each beneath the handle of the part before, and
// returns the handle of the last. The Assets folder itself is opened, not made, so it must exist
// already. When a later part fails, the parts made before it stay.
Result<DirectoryHandle> LibraryFileRemover::makeMonthFolder(const QString &libraryFolder,
                                                            const QString &monthFolder,
                                                            DirectoryHandle::Failure *failure) {
    // Sets the kind and the sentence together, so no failing return leaves the caller's kind
    // unset; the pointer may be null.
    const auto refused = [failure](DirectoryHandle::Failure kind, const QString &sentence) {
        if (failure)
            *failure = kind;
        return Result<DirectoryHandle>::failure(sentence);
    };
    const std::optional<DirectoryHandle> library = openedLibrary(libraryFolder);
    if (!library)
        return refused(DirectoryHandle::Failure::other,
                       QStringLiteral("The library's folder cannot be opened: ") + libraryFolder);
    DirectoryHandle::Failure opening = DirectoryHandle::Failure::other;
    Result<DirectoryHandle> folder = library->openBeneath(QFile::encodeName(assetsFolderName),
                                                          DirectoryHandle::Resolution::kernel, &opening);
    if (!folder) {
        // The failed opening tells that there is a link but not where, so the way is walked again
        // to name it. If the walk finds none, the opening's own error is told.
        const std::optional<QString> link = opening == DirectoryHandle::Failure::link
                                                ? firstLinkOnTheWay(*library, assetsFolderName)
                                                : std::nullopt;
        return link ? refused(opening, linkedFolderSentence(*link)) : refused(opening, folder.error());
    }
    QString way = assetsFolderName;
    for (const QString &part : monthFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Extended before the part is made, so that the sentence for a link names the very part
        // that is one.
        way += QLatin1Char('/') + part;
        const std::optional<QByteArray> name = DirectoryHandle::componentName(part);
        if (!name)
            return refused(DirectoryHandle::Failure::outside,
                           QStringLiteral("Not a month folder: ") + monthFolder);
        Result<DirectoryHandle> made = folder->makeFolder(*name, &opening);
        if (!made) {
            return opening == DirectoryHandle::Failure::link
                       ? refused(opening, linkedFolderSentence(way))
                       : refused(opening, QStringLiteral("Could not make the month folder: ") + made.error());
        }
        folder = std::move(made);
    }
    return folder;
}

// Undoes the two parts of "Library/Assets": "/x/Library/Assets" gives "/x". This works on the text
// alone and does not resolve links.
QString LibraryFileRemover::libraryFolderOf(const QString &assetsFolder) {
    return QDir::cleanPath(assetsFolder + QStringLiteral("/../.."));
}

// Returns either an open handle or the outcome that remove() gives for files in this folder. A
// link is recorded besides, since files behind it are counted under its path.
LibraryFileRemover::Folder LibraryFileRemover::openFolder(const QString &relativePath) const {
    Folder folder{relativePath, std::nullopt, Outcome::absent, std::nullopt};
    if (!m_library) {
        folder.unavailable = Outcome::failed;
        return folder;
    }
    DirectoryHandle::Failure failure = DirectoryHandle::Failure::other;
    Result<DirectoryHandle> opened =
        m_library->openBeneath(QFile::encodeName(relativePath), DirectoryHandle::Resolution::kernel, &failure);
    if (opened) {
        folder.handle = std::move(opened).value();
        return folder;
    }
    switch (failure) {
    case DirectoryHandle::Failure::other:
        folder.unavailable = Outcome::failed;
        break;
    case DirectoryHandle::Failure::link:
        folder.unavailable = Outcome::behindLink;
        // Falls back to the whole path when the walk finds no link, so that remove() still takes
        // its linked-folder branch.
        folder.link = firstLinkOnTheWay(*m_library, relativePath).value_or(relativePath);
        break;
    default: // missing, or no folder: nothing of it can be there
        folder.unavailable = Outcome::absent;
        break;
    }
    return folder;
}

// Asks the live assets before it deletes, as several may share one file. With `only` given, a
// different file now at that path is left alone and counts as absent.
LibraryFileRemover::Outcome LibraryFileRemover::removeAssetFile(const QString &filePath,
                                                                const std::optional<FileIdentity> &only) {
    return count(remove(m_assets, filePath, true, only), m_report.refused);
}

// Skips the question to the live assets, which is about files in the Assets folder. Both sizes are
// tried and counted whatever becomes of the first. A failure of either is returned, otherwise the
// result for the large one: small refused and large removed returns removed, and the refusal shows
// only in the report.
LibraryFileRemover::Outcome LibraryFileRemover::removeThumbnails(const Uuid &assetID) {
    const Outcome small = count(remove(m_thumbnails, ThumbnailFiles::smallFileName(assetID), false),
                                m_report.refusedThumbnails);
    const Outcome large = count(remove(m_thumbnails, ThumbnailFiles::largeFileName(assetID), false),
                                m_report.refusedThumbnails);
    return small == Outcome::failed ? small : large;
}

// Adds the outcome to the report and passes it on unchanged. The refused counter comes from the
// caller, because assets and thumbnails are told in different sentences.
LibraryFileRemover::Outcome LibraryFileRemover::count(Outcome outcome, int &refused) {
    switch (outcome) {
    case Outcome::removed:
        ++m_report.removed;
        break;
    case Outcome::owned:
        ++m_report.kept;
        break;
    case Outcome::refused:
        ++refused;
        break;
    case Outcome::failed:
        ++m_report.failed;
        break;
    case Outcome::behindLink: // counted for its link
    case Outcome::absent:
        break;
    }
    return outcome;
}

// Finds the link's entry or adds one, so each link is told once. The reference points into the
// list, and a later append may move the entries, so use it before another link is noted.
LibraryFileRemover::LinkedFolder &LibraryFileRemover::noteLinkedFolder(const QString &relativePath) {
    for (LinkedFolder &folder : m_report.linkedFolders) {
        if (folder.relativePath == relativePath)
            return folder;
    }
    m_report.linkedFolders.append({relativePath, 0});
    return m_report.linkedFolders.last();
}

// Counts a file that a link keeps out of reach, without touching it. The link is noted first, so
// it is reported even when the file turns out not to exist.
LibraryFileRemover::Outcome LibraryFileRemover::behindLink(const Folder &folder, const QString &relativePath,
                                                           const QString &link) {
    LinkedFolder &linked = noteLinkedFolder(link);
    // Looked at as the program reads the library's files, links followed; a stored path that leaves the
    // folder is not counted as one of its files.
    const std::optional<QString> file =
        assetFileInFolder(QDir(m_libraryFolder).filePath(folder.name), relativePath);
    const Result<std::optional<DirectoryHandle::EntryStatus>> status =
        file ? DirectoryHandle::pathStatus(*file)
             : Result<std::optional<DirectoryHandle::EntryStatus>>(std::nullopt);
    // A file whose status cannot be read is treated like a missing one and not counted.
    if (!status || !*status)
        return Outcome::absent;
    ++linked.filesStayed;
    return Outcome::behindLink;
}

// Deletes one file beneath an opened folder, or says why it stayed. The checks run from the folder
// to the entry to its owners, and each can end the call, so the deletion is reached only when none
// objects.
LibraryFileRemover::Outcome LibraryFileRemover::remove(const Folder &folder, const QString &relativePath,
                                                       bool askRows,
                                                       const std::optional<FileIdentity> &only) {
    if (!folder.handle) {
        if (folder.link)
            return behindLink(folder, relativePath, *folder.link);
        if (folder.unavailable == Outcome::failed && m_report.failure.isEmpty())
            m_report.failure = QStringLiteral("the library's folders cannot be opened");
        return folder.unavailable;
    }
    // Refused before the split below, which would otherwise turn "/a.png" into an empty folder
    // path and "a.png", a file of this folder.
    if (relativePath.startsWith(QLatin1Char('/')))
        return Outcome::refused;
    // For "2024/05/a.png" the slash is at 7, giving the name "a.png" and the folder "2024/05".
    // Without a slash the index is -1: the name is then the whole path and the folder path is
    // empty.
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const std::optional<QByteArray> name = DirectoryHandle::componentName(relativePath.sliced(slash + 1));
    if (!name)
        return Outcome::refused;
    const QString holderPath = relativePath.first(std::max<qsizetype>(slash, 0));
    DirectoryHandle::Failure failure = DirectoryHandle::Failure::other;
    const Result<DirectoryHandle> holder =
        folder.handle->openBeneath(QFile::encodeName(holderPath), DirectoryHandle::Resolution::kernel, &failure);
    // Keeps the first error for the report; later failures are only counted.
    const auto failed = [this](const QString &error) {
        if (m_report.failure.isEmpty())
            m_report.failure = error;
        return Outcome::failed;
    };
    if (!holder) {
        switch (failure) {
        case DirectoryHandle::Failure::absent:
        // A path the system takes for none (a name too long, a path longer than it resolves) leads to no
        // file the program reads or writes: a note that named one was failed at every open, for good.
        case DirectoryHandle::Failure::badName:
            return Outcome::absent;
        case DirectoryHandle::Failure::other:
            return failed(holder.error());
        case DirectoryHandle::Failure::link:
            // The walk starts at this folder, so its name is put in front to give the link's path
            // from the library's folder. If the link is no longer found, the file is refused.
            if (const std::optional<QString> link = firstLinkOnTheWay(*folder.handle, holderPath))
                return behindLink(folder, relativePath, folder.name + QLatin1Char('/') + *link);
            return Outcome::refused;
        default:
            return Outcome::refused;
        }
    }
    const Result<std::optional<DirectoryHandle::EntryStatus>> status =
        holder->entryStatus(*name, false, &failure);
    if (!status)
        return failure == DirectoryHandle::Failure::badName ? Outcome::absent : failed(status.error());
    // Nothing to remove is no failure, so removing the same file twice is harmless.
    if (!*status)
        return Outcome::absent;
    const DirectoryHandle::EntryStatus &file = **status;
    if (only && file.identity != *only)
        return Outcome::absent; // the file asked for is gone; the one there now is another's
    // A link or a folder at this place stays, even when no asset owns it.
    if (file.kind != DirectoryHandle::EntryStatus::Kind::file)
        return Outcome::refused;
    // Asked by the folder's identity and the entry's name, not by the text of the stored path.
    if (askRows && m_liveFiles.holds(holder->identity(), *name, file))
        return Outcome::owned;
    // Asked for thumbnails too, unlike the question above; the callback may be unset.
    if (m_isHeld && m_isHeld(*name, file.identity))
        return Outcome::owned;
    // Looked at again as it goes, when only one file may: the rows and holds above take a while to ask.
    const VoidResult removed =
        only ? holder->removeFile(*name, *only, &failure) : holder->removeEntry(*name, &failure);
    // A file that vanished after the look above counts as absent, not as failed.
    if (!removed)
        return failure == DirectoryHandle::Failure::absent ? Outcome::absent : failed(removed.error());
    return Outcome::removed;
}

} // namespace tarvel
