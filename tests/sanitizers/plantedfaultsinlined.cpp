// Compiled as the rest of the program: Qt's destructors and the result store's clear are inlined where the
// compiler sees fit, and appear in the tool's stacks by their bare names or not at all.

#include "sanitizers/plantedfaults.h"

namespace plantedfaults {

namespace {

struct LocalRacy {
    ~LocalRacy() { planted = 3; }
};

} // namespace

void resultsOfQtConcurrentRunInlined() {
    resultsOfQtConcurrentRun<Racy<1>>();
}

void resultsOfRunOnPoolInlined() {
    resultsOfRunOnPool<Racy<1>>();
}

void resultsOfPromiseOnPoolInlined() {
    resultsOfPromiseOnPool<Racy<1>>();
}

void resultsOfWatcherInlined() {
    resultsOfWatcher<Racy<1>>();
}

void resultsOfLocalTypeInlined() {
    resultsOfQtConcurrentRun<LocalRacy>();
}

} // namespace plantedfaults
