#pragma once

#include "platform/uuid.h"

#include <QSet>
#include <QUndoCommand>

namespace tarvel {

class LibraryManager;

// Moving assets to the trash, or back out of it, as one step of the window's undo stack: redo does it,
// undo does the opposite, each followed by a change announcement. Named "Move to Trash" or "Restore From
// Trash" after what redo does.
class TrashUndoCommand final : public QUndoCommand {
public:
    enum class Direction { toTrash, fromTrash };

    TrashUndoCommand(LibraryManager &library, Direction direction, QSet<Uuid> assetIDs);

    // The assets that `direction` would change: those outside the trash, or those in it.
    static QSet<Uuid> changing(const LibraryManager &library, Direction direction, const QSet<Uuid> &assetIDs);
    // Trashes or restores the assets and announces the change.
    static void apply(LibraryManager &library, Direction direction, const QSet<Uuid> &assetIDs);

    void redo() override;
    void undo() override;

private:
    LibraryManager &m_library;
    const Direction m_direction;
    const QSet<Uuid> m_assetIDs;
};

} // namespace tarvel
