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

// Deletes a library's folder as far as it is Tarvel's: moves the items that Tarvel made there to the trash
// and then the folder itself, but only when nothing is left in it, so files of the user's that share the
// folder stay where they are. Every item is tried; the result names those that could not be moved. A
// folder that is not there is nothing to delete. The library must be closed first, so that no database
// file is in use while it moves.
VoidResult moveLibraryFolderToTrash(const QString &folder, const MoveToTrash &moveToTrash = moveToSystemTrash);

} // namespace tarvel
