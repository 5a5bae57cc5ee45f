/*
 * Shares numbered tasks among short-lived threads through one atomic counter, and keeps the first
 * failure recorded for the caller.
 */
#include "platform/parallelwork.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvel {

VoidResult runInParallel(int workerCount, int taskCount,
                         const std::function<VoidResult(int worker, int task)> &work) {
    std::atomic<int> nextTask = 0;
    std::atomic<bool> failed = false;
    std::mutex failureMutex;
    std::optional<QString> firstFailure;
    const auto runWorker = [&](int worker) {
        for (int task = nextTask++; task < taskCount && !failed; task = nextTask++) {
            if (const VoidResult done = work(worker, task); !done) {
                const std::lock_guard lock(failureMutex);
                if (!firstFailure)
                    firstFailure = done.error();
                failed = true;
            }
        }
    };
    // With 8 workers and 3 tasks this gives 3 threads; with no tasks it gives 1, the caller, whose
    // loop ends at once. The inner max keeps the upper bound from falling below 1, which clamp
    // requires.
    const int threadCount = std::clamp(taskCount, 1, std::max(1, workerCount));
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threadCount - 1));
    for (int worker = 1; worker < threadCount; ++worker)
        helpers.emplace_back(runWorker, worker);
    runWorker(0);
    for (std::thread &helper : helpers)
        helper.join();
    // Read without the lock, since the joins above have ended every helper.
    if (firstFailure)
        return VoidResult::failure(*firstFailure);
    return success();
}

} // namespace tarvel
