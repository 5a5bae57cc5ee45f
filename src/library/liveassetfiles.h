#pragma once

#include "platform/directoryhandle.h"
#include "platform/fileidentity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tarvel {

// The files that live asset rows hold, asked by identity: whether one of the rows' stored filePaths leads to
// a given file, however its text is spelt ("a.png", "./a.png", "2025//03/a.png", "../Assets/2025/03/a.png",
// another case of the name where the file system ignores case). A row's path is taken as the program reads
// the asset's file (assetFileInFolder, then the system, following links), so a row that the program shows
// with its file holds that file here; the file a link of a row points to counts too.
//
// Made for a question about a file with one name only (its link count 1): such a file lies in one folder,
// and only the rows whose folder part leads to that folder are looked at, each once, when a file in that
// folder is first asked about. 100,000 rows over a few hundred month folders cost a pass over the texts and
// the status of the entries of the folders asked about. (A row whose file is a link held in another folder
// is not seen from the folder the link points into: rows of our own never hold a link.)
//
// Not thread-safe.
class LiveAssetFiles final {
public:
    // `assetsFolder`: the library's Assets folder as the program names it; `filePaths`: the rows' filePaths.
    LiveAssetFiles(QString assetsFolder, QStringList filePaths);

    // Whether a row leads to `file`, whose only name lies in the folder with the identity `folder`.
    bool holds(const FileIdentity &folder, const FileIdentity &file);

private:
    // A folder part of the rows: its text as stored, and the folder it names inside the Assets folder.
    struct FolderText {
        QStringView text;
        QString path;
    };

    // The rows grouped by the text of their folder part, each distinct folder part resolved once.
    void group();
    // The identities of what the rows in `folder` lead to.
    const QSet<FileIdentity> &filesIn(const FileIdentity &folder);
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
    QHash<FileIdentity, QSet<FileIdentity>> m_filesByFolder;
};

} // namespace tarvel
