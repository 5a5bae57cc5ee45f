/*
 * Moves a set of assets into or out of the trash through the library manager, either as an
 * undoable step or directly through the static apply. Redo and undo both end in apply with the
 * same ids, undo with the direction flipped. The set is replayed as given, so it should first be
 * narrowed with changing: otherwise undoing a move to the trash would also ask to restore assets
 * that were in the trash beforehand.
 */
#include "browser/grid/trashundocommand.h"

#include "library/librarymanager.h"

namespace tarvel {
namespace {

TrashUndoCommand::Direction opposite(TrashUndoCommand::Direction direction) {
    return direction == TrashUndoCommand::Direction::toTrash ? TrashUndoCommand::Direction::fromTrash
                                                             : TrashUndoCommand::Direction::toTrash;
}

} // namespace

TrashUndoCommand::TrashUndoCommand(LibraryManager &library, Direction direction, QSet<Uuid> assetIDs)
    : QUndoCommand(direction == Direction::toTrash ? QStringLiteral("Move to Trash")
                                                   : QStringLiteral("Restore From Trash"))
    , m_library(library)
    , m_direction(direction)
    , m_assetIDs(std::move(assetIDs)) {}

QSet<Uuid> TrashUndoCommand::changing(const LibraryManager &library, Direction direction,
                                      const QSet<Uuid> &assetIDs) {
    QSet<Uuid> changed;
    const bool toTrash = direction == Direction::toTrash;
    for (const AssetList all = library.assets.get(); const Asset &asset : all) {
        // With toTrash, a selected asset whose isInTrash is false is kept and one already in the
        // trash is skipped. Ids that match no asset in the library drop out too.
        if (assetIDs.contains(asset.id) && asset.isInTrash != toTrash)
            changed.insert(asset.id);
    }
    return changed;
}

void TrashUndoCommand::apply(LibraryManager &library, Direction direction, const QSet<Uuid> &assetIDs) {
    if (direction == Direction::toTrash)
        library.moveAssetsToTrash(assetIDs);
    else
        library.restoreAssetsFromTrash(assetIDs);
    library.notifyAssetsDidChange(false);
}

// QUndoStack::push calls redo, so pushing the command performs the move; calling apply as well
// would do it twice.
void TrashUndoCommand::redo() {
    apply(m_library, m_direction, m_assetIDs);
}

void TrashUndoCommand::undo() {
    apply(m_library, opposite(m_direction), m_assetIDs);
}

} // namespace tarvel
