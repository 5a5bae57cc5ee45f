// The pools that quit waits for: work still running on one keeps the wait from ending in time, and the wait
// ends once it is done.
#include "platform/threadpools.h"

#include "support/poolstart.h"
#include "support/semaphore.h"
#include "support/waituntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {
namespace {

TEST(ThreadPoolsTest, quit_waits_for_a_pool_made_to_be_waited_for_and_not_for_another) {
    QThreadPool *waited = newSerialThreadPool(QStringLiteral("Waited for at quit"), QuitWait::bounded);
    // On no list of the quit's: the test owns it.
    const std::unique_ptr<QThreadPool> notWaited(
        newSerialThreadPool(QStringLiteral("Not waited for at quit")));
    Semaphore started;
    Semaphore releaseWaited;
    Semaphore releaseNotWaited;
    startOnPool(*waited, [&started, &releaseWaited] {
        started.release();
        releaseWaited.acquire();
    });
    startOnPool(*notWaited, [&started, &releaseNotWaited] {
        started.release();
        releaseNotWaited.acquire();
    });
    started.acquire(2);

    // A wait whose time is up says whether the work has ended.
    EXPECT_FALSE(waitForPoolsWaitedAtQuit(QDeadlineTimer(0))) << "work runs on the waited-for pool";
    releaseWaited.release();
    EXPECT_TRUE(waitForPoolsWaitedAtQuit(QDeadlineTimer(generousWait)))
        << "the other pool's work is not waited for";
    releaseNotWaited.release();
    notWaited->waitForDone();
}

} // namespace
} // namespace tarvel::test
