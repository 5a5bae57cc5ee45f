#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

namespace tarvel {

// Runs `work(block)` for every block in [0, blockCount), each once, on the threads of `pool` that are free
// now and on the calling thread, which takes the next block too rather than waiting. Nothing is queued on
// the pool, so the blocks never wait for a thread: a task of any pool, of any size, may call this and wait,
// even while every other thread of that pool waits in turn, and blocks may call it again. Returns once
// every block ran.
void runBlocksInParallel(qsizetype blockCount, const std::function<void(qsizetype block)> &work,
                         QThreadPool &pool);

// The same on the pool shared by every such caller (searches, scans, comparisons): blocks short and
// many, cut from one job that the caller waits for.
void runBlocksInParallel(qsizetype blockCount, const std::function<void(qsizetype block)> &work);

} // namespace tarvel
