#pragma once

#include "platform/uuid.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// Files that an import or a permanent deletion noted before it wrote or removed them, and whose asset has no
// row: what a process that ended between the note and the row's commit (an import) or between the rows'
// commit and the files' removal (a deletion) left behind in the library folder.
struct UnclaimedAssetFile {
    Uuid assetID;     // names the asset's thumbnails
    QString storedID; // the note's id as the journal holds it (perhaps in lower case), to forget it by
    QString filePath; // the asset's file under "Library/Assets", as assets.filePath holds it

    bool operator==(const UnclaimedAssetFile &) const = default;
};

// A file that a rename noted with its asset's renamed row, in the transaction that stored the row, and that a
// process ended before moving: the note names the path the file had (its former filePath), the row the path
// it is to have.
struct MovedAssetFile {
    Uuid assetID;
    QString storedID;    // the note's id as the journal holds it, to forget it by
    QString filePath;    // where the file may still lie, under "Library/Assets"
    QString rowFilePath; // the filePath the asset's row holds

    bool operator==(const MovedAssetFile &) const = default;
};

// What an open found in the journal for the sweep: the unclaimed notes, the moves a process left undone and,
// when there are any of either, the filePath of every asset row, which keeps its file whatever a note names.
struct AssetFilesAtOpen {
    QList<UnclaimedAssetFile> unclaimed;
    QList<MovedAssetFile> moved;
    QStringList liveFilePaths;

    bool isEmpty() const { return unclaimed.isEmpty() && moved.isEmpty(); }

    bool operator==(const AssetFilesAtOpen &) const = default;
};

} // namespace tarvel
