#pragma once

#include <QThreadPool>

namespace tarvel {

// The threads of the library manager's background builds over its asset list. Each kind has one thread of
// its own: on the global pool a build queued behind the grid's thumbnail decodes while a search waited for
// it, and a running build took a thread from the ranking and the decodes. Builds of one kind then run one
// after the other, each taking what it can from the one before. Tests hold one to land a change of the
// list while a build waits for its turn.

// The search index's builds.
QThreadPool &searchIndexBuilds();
// The threads a search index build spreads its blocks over: its own, not those of the searches and scans
// the user waits for, which a build that took them all left to run on one thread meanwhile.
QThreadPool &searchIndexBlocks();
// The gathering of the stored embeddings from a newly loaded list.
QThreadPool &embeddingWarmups();

} // namespace tarvel
