#pragma once

#include "platform/directoryhandle.h"
#include "platform/fileidentity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tarvel {

// The names that live asset rows hold, asked of one name in a folder beneath the library: whether a row
// reads its file through that name. A row is taken as the program reads it (assetFileInFolder, then the
// system, following links wherever they lead), so a row holds:
// - its own name, however its stored text spells the path ("a.png", "./a.png", "2025//03/a.png",
//   "../Assets/2025/03/a.png", another case of the name where the file system ignores case), told by the
//   identity of the folder it lies in and of the file;
// - and, when that name is a link, the name the link leads to, in any folder, so that a link protects its
//   target wherever it lies.
// A file with other names than the one asked about (hard links) loses nothing when that one goes: only the
// names the rows read count then, not the data. Names are compared ignoring case, so that where the file
// system ignores case a row's name is never taken for another (two names of one file in one folder that
// differ only by case are both kept).
//
// Made for one operation (a sweep, a deletion) on a pool thread, and built at its first question: the
// rows' folders are opened once each, the links among their entries found by reading each folder once,
// and the names in a folder looked at when a name in that folder is first asked about. 100,000 rows over
// a few hundred month folders cost a pass over the texts, a read of each folder and the status of the
// rows' names in the folders asked about.
//
// Not thread-safe.
class LiveAssetFiles final {
public:
    // `assetsFolder`: the library's Assets folder as the program names it; `filePaths`: the rows' filePaths.
    LiveAssetFiles(QString assetsFolder, QStringList filePaths);

    // Whether a row reads its file through the entry `name` of the folder with the identity `folder`,
    // whose status (not following a link) is `entry`.
    bool holds(const FileIdentity &folder, const QByteArray &name, const DirectoryHandle::EntryStatus &entry);

private:
    // A name as the rows hold it: the file, the folder it lies in, and its text case-folded.
    struct HeldName {
        FileIdentity file;
        FileIdentity folder;
        QString foldedName;
    };
    // A folder part of the rows: its text as stored, and the folder it names inside the Assets folder.
    struct FolderText {
        QStringView text;
        QString path;
    };

    // The rows grouped by the text of their folder part, each distinct folder part resolved once, and the
    // names the rows' links lead to.
    void group();
    void addLinkTargets(const DirectoryHandle &folder, const QList<qsizetype> &rows);
    // The names that the rows in `folder` hold there themselves.
    const QList<HeldName> &namesIn(const FileIdentity &folder);
    // The row's path inside the Assets folder, cleaned.
    QStringView rowPath(qsizetype row) const;

    const QString m_assetsFolder; // cleaned
    const QStringList m_filePaths;
    bool m_grouped = false;
    // The cleaned paths of the rows whose stored text is not clean already ("./a.png", "a//b.png").
    QHash<qsizetype, QString> m_cleanedPaths;
    // Views into m_filePaths and m_cleanedPaths, which do not change once grouped.
    QHash<QStringView, QList<qsizetype>> m_rowsByFolderText;
    QHash<FileIdentity, QList<FolderText>> m_folderTextsByFolder;
    QHash<FileIdentity, QList<HeldName>> m_namesByFolder;
    // The names that rows stored as links lead to, by the file's identity.
    QHash<FileIdentity, QList<HeldName>> m_linkTargets;
};

} // namespace tarvel
