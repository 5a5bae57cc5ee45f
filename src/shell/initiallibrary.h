#pragma once

#include "model/library.h"

#include <optional>

namespace tarvel {

class LibraryStore;

// Which library start-up opens, first match wins: the library open last, when its folder still exists;
// else a library that an earlier version kept in its own support folder; else the first recent library
// whose folder exists. None on a first run. A current library whose folder is gone is skipped, not
// removed from the registry.
std::optional<Library> chooseInitialLibrary(LibraryStore &store);

// Whether something (a folder, or even a file) is at the library's path.
bool libraryFolderExists(const Library &library);

} // namespace tarvel
