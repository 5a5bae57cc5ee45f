#include "library/librarymanager.h"

// The live assets of a folder or of the whole library, from the list in memory: no database, no disk. The
// trashed assets are listed with the trash operations.

namespace tarvel {

AssetList LibraryManager::assetsInFolder(const std::optional<Uuid> &folderID) const {
    AssetList found;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (!asset.isInTrash && (!folderID || asset.folderIDs.contains(*folderID)))
            found.append(asset);
    }
    return found;
}

} // namespace tarvel
