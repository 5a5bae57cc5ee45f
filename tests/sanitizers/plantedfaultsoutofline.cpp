// Compiled without inlining (tests/CMakeLists.txt): Qt's destructors and the result store's clear appear
// in the tool's stacks under their full names.

#include "sanitizers/plantedfaults.h"

namespace plantedfaults {

void resultsOfPromiseOnPoolOutOfLine() {
    resultsOfPromiseOnPool<Racy<2>>();
}

void resultsOfWatcherOutOfLine() {
    resultsOfWatcher<Racy<2>>();
}

} // namespace plantedfaults
