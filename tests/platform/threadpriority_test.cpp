#include "platform/threadpriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace tarvel;

namespace {

int ownNiceness() { return getpriority(PRIO_PROCESS, id_t(gettid())); }

// The main thread paints: a build it runs itself, having waited for one still queued, must not slow it for
// the rest of the program.
TEST(ThreadPriority, the_main_thread_keeps_its_priority) {
    const int before = ownNiceness();
    lowerThisThreadToBackgroundPriority();
    EXPECT_EQ(ownNiceness(), before);
}

// A build's thread yields to the others once, and stays lowered; the rest of the program is untouched.
TEST(ThreadPriority, a_build_thread_is_lowered_once_and_alone) {
    const int mainBefore = ownNiceness();
    int start = 0;
    int lowered = 0;
    int again = 0;
    std::thread build([&] {
        start = ownNiceness();
        lowerThisThreadToBackgroundPriority();
        lowered = ownNiceness();
        lowerThisThreadToBackgroundPriority();
        again = ownNiceness();
    });
    build.join();
    EXPECT_EQ(lowered, std::min(19, start + 5));
    EXPECT_GT(lowered, start);
    EXPECT_EQ(again, lowered);
    EXPECT_EQ(ownNiceness(), mainBefore);
}

} // namespace
