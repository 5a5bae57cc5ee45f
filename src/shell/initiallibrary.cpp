/*
 * Finds the library start-up opens by asking the store for candidates in turn and checking on disk
 * that the registered ones still have a folder.
 */
#include "shell/initiallibrary.h"

#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QFileInfo>

namespace tarvel {

bool libraryFolderExists(const Library &library) {
    const QString path = folderPath(library.path);
    // An empty path counts as no folder, so a library without one is passed over.
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<Library> chooseInitialLibrary(LibraryStore &store) {
    if (std::optional<Library> current = store.currentLibrary(); current && libraryFolderExists(*current))
        return current;
    if (std::optional<Library> legacy = store.findLegacyLibraryToMigrate())
        return legacy;
    for (const Library &recent : store.recentLibraries()) {
        if (libraryFolderExists(recent))
            return recent;
    }
    return std::nullopt;
}

} // namespace tarvel
