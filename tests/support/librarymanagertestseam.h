#pragma once

#include "library/assetfilejournal.h"
#include "library/librarymanager.h"

namespace tarvel {

// What a library manager keeps to itself that the tests of an open's sweep watch: its journal of asset
// files, to tell when an open is in its sweep and when an import waits for it.
class LibraryManagerTestSeam final {
public:
    static const AssetFileJournal &fileJournal(const LibraryManager &manager) { return *manager.m_fileJournal; }
};

} // namespace tarvel
