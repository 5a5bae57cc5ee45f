#include "platform/parallelblocks.h"

#include "support/poolstart.h"

#include "support/semaphore.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tarvel;

namespace {

TEST(ParallelBlocks, runs_every_block_once_whatever_the_pool_size) {
    for (const int threads : {1, 2, 8}) {
        for (const qsizetype blockCount : {0, 1, 3, 100}) {
            QThreadPool pool;
            pool.setMaxThreadCount(threads);
            std::vector<std::atomic<int>> runs(static_cast<size_t>(blockCount));
            runBlocksInParallel(blockCount, [&](qsizetype block) { ++runs[size_t(block)]; }, pool);
            for (const std::atomic<int> &count : runs)
                EXPECT_EQ(count, 1) << threads << " threads, " << blockCount << " blocks";
        }
    }
}

// Tasks of a pool that wait for blocks on that same pool, with every thread of it taken by such a task,
// blocks that run blocks in turn, and a thread of it waiting for something else altogether: the blocks
// still all run. Blocks queued on the pool would wait forever for the threads their own callers hold.
TEST(ParallelBlocks, tasks_of_a_pool_may_wait_for_blocks_on_it_even_when_every_thread_waits) {
    for (const int threads : {1, 2, 4}) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads + 1);
        test::Semaphore released;
        test::Semaphore started;
        // One thread held for the whole run, as by a task that waits for work of its own.
        test::startOnPool(pool, [&] {
            started.release();
            released.acquire();
        });
        started.acquire();

        std::atomic<int> innerRuns = 0;
        test::Semaphore finishedTasks;
        for (int task = 0; task < threads; ++task) {
            test::startOnPool(pool, [&] {
                runBlocksInParallel(
                    4,
                    [&](qsizetype) { runBlocksInParallel(5, [&](qsizetype) { ++innerRuns; }, pool); },
                    pool);
                finishedTasks.release();
            });
        }
        // A bounded wait, so that a deadlock fails here; the holding task is released either way, which
        // frees a thread for whatever was queued.
        const bool finished = finishedTasks.tryAcquire(threads, std::chrono::seconds(10));
        released.release();
        EXPECT_TRUE(finished) << threads << " threads";
        pool.waitForDone();
        EXPECT_EQ(innerRuns, threads * 4 * 5) << threads << " threads";
    }
}

} // namespace
