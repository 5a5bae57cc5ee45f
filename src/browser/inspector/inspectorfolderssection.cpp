/*
 * Turns the asset's folder ids into chips by looking each one up in an index of the library's
 * folders, built anew on every call.
 */
#include "browser/inspector/inspectorfolderssection.h"

#include "browser/inspector/folderchipview.h"
#include "library/librarymanager.h"

#include <QHash>

namespace tarvel {

InspectorFoldersSection::InspectorFoldersSection(LibraryManager &library, QWidget *parent)
    : ChipListSection(tr("Folders"), parent)
    , m_library(library) {}

void InspectorFoldersSection::configure(const Asset &asset) {
    const QList<Folder> &folders = m_library.folders.get();
    QHash<Uuid, const Folder *> byID;
    byID.reserve(folders.size());
    // The index points into the library's own list, so it must not outlive this call.
    for (const Folder &folder : folders)
        byID.insert(folder.id, &folder);
    QList<RemovableChipView *> chips;
    for (const Uuid &folderID : asset.folderIDs) {
        // An id missing from the index gives a null pointer and is skipped.
        if (const Folder *folder = byID.value(folderID))
            chips.append(new FolderChipView(*folder));
    }
    setChips(chips);
}

} // namespace tarvel
