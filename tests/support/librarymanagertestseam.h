#pragma once

#include "library/assetfilejournal.h"
#include "library/librarymanager.h"
#include "support/waituntil.h"

namespace tarvel {

// What a library manager keeps to itself that tests watch: its journal of asset files, to tell when an open
// is in its sweep and when an import waits for it; and its opens and closes, which the fixtures wait out.
class LibraryManagerTestSeam final {
public:
    static const AssetFileJournal &fileJournal(const LibraryManager &manager) { return *manager.m_fileJournal; }
    // Waits until no open or close of a library is under way, before a fixture destroys the manager and the
    // database. A test that gave up on an open at its time-out left it waiting on the database: it resumed
    // into the manager destroyed meanwhile, and ended the test program. A slow one under load still ends
    // within this wait; one that never does is an error of its own, which ends the program here.
    static void waitOutLibraryChange(const LibraryManager &manager) {
        if (!test::waitUntil([&manager] { return !manager.m_lifecycle.isBusy(); }))
            qFatal("An open or a close of a library never ended: its manager cannot be destroyed under it");
    }
};

} // namespace tarvel
