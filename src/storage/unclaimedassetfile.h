#pragma once

#include "platform/uuid.h"

#include <QString>

namespace tarvel {

// Files that an import or a permanent deletion noted before it wrote or removed them, and that no asset
// row claims: what a process that ended between the note and the row's commit (an import) or between the
// rows' commit and the files' removal (a deletion) left behind in the library folder.
struct UnclaimedAssetFile {
    Uuid assetID;               // names the asset's thumbnails
    QString filePath;           // the asset's file under "Library/Assets", as assets.filePath holds it
    bool filePathHeld = false;  // an asset row names the same file (paths compared cleaned): not unclaimed

    bool operator==(const UnclaimedAssetFile &) const = default;
};

} // namespace tarvel
