/*
 * Runs batches of numbered tasks through runInParallel with different worker counts and checks the
 * VoidResult that comes back. The callbacks run on several threads at once, so what they change
 * together is atomic or kept under a mutex, and the tests read it after the call has returned. A
 * batch that succeeds, an empty one and one with failing tasks are covered.
 */
#include "platform/parallelwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace tarvel;

namespace {

TEST(ParallelWork, runs_every_task_once_on_the_workers_asked_for) {
    for (const int workers : {1, 3, 8}) {
        std::vector<std::atomic<int>> runs(50);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::set<int> workerIndexes;
        const VoidResult done = runInParallel(workers, 50, [&](int worker, int task) {
            ++runs[size_t(task)];
            // The counter above is atomic and needs no lock, but std::set allows no concurrent
            // inserts.
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            workerIndexes.insert(worker);
            return success();
        });
        ASSERT_TRUE(done);
        for (const std::atomic<int> &count : runs)
            EXPECT_EQ(count, 1) << workers << " workers";
        // An upper bound, not an equality: a fast worker may finish all 50 tasks before another
        // one gets any.
        EXPECT_LE(int(threads.size()), workers);
        for (const int worker : workerIndexes)
            EXPECT_TRUE(worker >= 0 && worker < workers) << worker;
        // Worker 0 is the caller's own thread.
        if (workers == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

TEST(ParallelWork, no_task_leaves_nothing_to_do) {
    bool ran = false;
    EXPECT_TRUE(runInParallel(4, 0, [&](int, int) {
        ran = true;
        return success();
    }));
    EXPECT_FALSE(ran);
}

TEST(ParallelWork, a_failure_stops_further_tasks_and_is_returned) {
    std::atomic<int> started = 0;
    const VoidResult done = runInParallel(1, 100, [&](int, int task) -> VoidResult {
        ++started;
        // Tasks 0, 1 and 2 succeed and task 3 fails, which makes the four starts counted below.
        if (task == 3)
            return VoidResult::failure(QStringLiteral("task 3 failed"));
        return success();
    });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), QStringLiteral("task 3 failed"));
    EXPECT_EQ(started, 4); // one worker: the tasks after the failure never started

    // Several failing at once: one of their messages comes back, after every worker stopped.
    const VoidResult many = runInParallel(4, 100, [&](int, int task) -> VoidResult {
        return VoidResult::failure(QStringLiteral("task %1 failed").arg(task));
    });
    ASSERT_FALSE(many);
    // Which task's message wins depends on timing, so only the common beginning is compared.
    EXPECT_TRUE(many.error().startsWith(QStringLiteral("task "))) << many.error().toStdString();
}

} // namespace
