#include "platform/foregroundwork.h"

#include "support/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace tarvel;
using tarvel::test::Semaphore;

namespace {

using namespace std::chrono_literals;

// Far beyond any wait the tests mean: a build that waited this long would have hung.
constexpr std::chrono::milliseconds noBound = 10min;

TEST(ForegroundWork, a_build_goes_on_at_once_when_nothing_runs) {
    ForegroundWork::waitForEnd(noBound);
    { const ForegroundWork ended; }
    ForegroundWork::waitForEnd(noBound);
}

// A build steps aside while any of the work the user waits for runs, and goes on when the last one ends.
TEST(ForegroundWork, a_build_waits_until_the_last_foreground_work_ends) {
    std::optional<ForegroundWork> first;
    std::optional<ForegroundWork> second;
    first.emplace();
    second.emplace();
    std::atomic<bool> ended = false;
    std::atomic<bool> wentOnBeforeTheEnd = false;
    Semaphore started;
    std::thread build([&] {
        started.release();
        ForegroundWork::waitForEnd(noBound);
        wentOnBeforeTheEnd = !ended;
    });
    started.acquire();
    first.reset();
    ended = true;
    second.reset();
    build.join();
    EXPECT_FALSE(wentOnBeforeTheEnd);
}

// No wait is unbounded: a build goes on once its bound has passed, whatever still runs.
TEST(ForegroundWork, a_build_goes_on_after_its_bound) {
    const ForegroundWork running;
    std::thread build([] { ForegroundWork::waitForEnd(1ms); });
    build.join();
}

} // namespace
