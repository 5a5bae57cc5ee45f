/*
 * Creates the pool on the first call and returns that same pool from then on.
 */
#include "browser/grid/hoverdecodethreads.h"

#include "browser/grid/scrubdiagnostics.h"
#include "platform/threadpools.h"

namespace tarvel {

QThreadPool &hoverDecodeThreads() {
    static QThreadPool *const pool =
        newThreadPool(QStringLiteral("Hover decode"), ScrubDiagnostics::maxRunning, QuitWait::bounded);
    return *pool;
}

} // namespace tarvel
