#pragma once

#include "platform/result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvel {

// Moves one file or folder to the trash; the failure names it and says why.
using MoveToTrash = std::function<VoidResult(const QString &path)>;

// The desktop's trash (the freedesktop.org trash on Linux).
VoidResult moveToSystemTrash(const QString &path);

// The items of a library folder that Tarvel made there, those that exist: the database with its
// write-ahead log and shared-memory files (under the current and the former name), "settings.json" and
// the "Library" folder. Anything else in the folder is the user's.
QStringList libraryItemsMadeByTarvel(const QString &folder);

// Whether the folder holds nothing but what Tarvel made there (and is no link to a folder elsewhere): then
// the folder itself goes to the trash when its library is deleted.
bool libraryFolderHoldsOnlyTarvelItems(const QString &folder);

// The folder that gathers a library's items in a folder shared with files of the user's, so that they go
// to the trash, and come back from it, as one library.
inline const QString gatheredLibraryFolderName = QStringLiteral("Tarvel Library");

// Deletes a library's folder as far as it is Tarvel's, as one item in the trash: the folder itself when it
// holds nothing else, else a folder made in it ("Tarvel Library") into which the items that Tarvel made
// there move first, so that files of the user's that share the folder stay where they are. When the move
// to the trash fails, the items are put back and the failure names the folder and says why. A folder that
// is not there is nothing to delete. The library must be closed first, so that no database file is in use
// while it moves.
VoidResult moveLibraryFolderToTrash(const QString &folder, const MoveToTrash &moveToTrash = moveToSystemTrash);

} // namespace tarvel
