#include "platform/foregroundwork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarvel {

namespace {

struct ForegroundCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;           // under the mutex
    std::atomic<int> seen = 0; // the same count, read by waitForEnd without the lock
};

ForegroundCount &foregroundCount() {
    static ForegroundCount count;
    return count;
}

} // namespace

ForegroundWork::ForegroundWork() {
    ForegroundCount &count = foregroundCount();
    const std::lock_guard lock(count.mutex);
    count.seen = ++count.running;
}

ForegroundWork::~ForegroundWork() {
    ForegroundCount &count = foregroundCount();
    const std::lock_guard lock(count.mutex);
    count.seen = --count.running;
    if (count.running == 0)
        count.ended.notify_all();
}

void ForegroundWork::waitForEnd(std::chrono::milliseconds bound) {
    ForegroundCount &count = foregroundCount();
    // Called between every few thousand assets of a build: nearly always nothing runs.
    if (count.seen.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock lock(count.mutex);
    count.ended.wait_for(lock, bound, [&count] { return count.running == 0; });
}

} // namespace tarvel
