#include "platform/parallelblocks.h"

#include "platform/threadhandoff.h"
#include "platform/threadpools.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarvel {

void runBlocksInParallel(qsizetype blockCount, const std::function<void(qsizetype block)> &work,
                         QThreadPool &pool) {
    std::atomic<qsizetype> nextBlock = 0;
    const auto runBlocks = [&] {
        for (qsizetype block = nextBlock++; block < blockCount; block = nextBlock++)
            work(block);
    };
    std::mutex mutex;
    std::condition_variable helperStopped;
    int runningHelpers = 0;
    // A helper only starts on a thread that is free (tryStart queues nothing), so none is left waiting
    // for a thread once the blocks are done.
    for (qsizetype helper = 1; helper < blockCount; ++helper) {
        {
            const std::lock_guard lock(mutex);
            ++runningHelpers;
        }
        const auto helperWork = [&] {
            runBlocks();
            // Notified under the lock: once it is released the caller may return and end these.
            const std::lock_guard lock(mutex);
            --runningHelpers;
            helperStopped.notify_all();
        };
        const bool started =
            handOver([&pool](auto work) { return pool.tryStart(std::move(work)); }, helperWork);
        if (!started) {
            const std::lock_guard lock(mutex);
            --runningHelpers;
            break;
        }
    }
    runBlocks();
    std::unique_lock lock(mutex);
    helperStopped.wait(lock, [&] { return runningHelpers == 0; });
}

void runBlocksInParallel(qsizetype blockCount, const std::function<void(qsizetype block)> &work) {
    static QThreadPool *const pool = newThreadPool(QStringLiteral("Parallel blocks"), QThread::idealThreadCount());
    runBlocksInParallel(blockCount, work, *pool);
}

} // namespace tarvel
