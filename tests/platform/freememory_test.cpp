#include "platform/freememory.h"
#include "platform/threadsanitizer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace tarvel;

namespace {

constexpr size_t mebibyte = 1024 * 1024;

// The memory the process has resident, in bytes.
size_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toULongLong() * size_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

// A burst of large blocks held together and freed (the bodies of captures, their content, their decoded
// pictures) stays in the allocator's heap once a larger block has been freed before: the allocator then
// takes blocks of that size from its heap rather than mapping each. Handing the free memory back gives
// their pages to the system.
TEST(FreeMemory, a_burst_of_large_blocks_goes_back_to_the_system_once_handed_back) {
#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's allocator replaces the C library's heap and holds freed blocks back on purpose";
#endif
    // Through volatile pointers: the compiler may drop an allocation whose block it sees unused.
    void *volatile larger = std::malloc(24 * mebibyte);
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, 24 * mebibyte);
    std::free(larger);
    const size_t before = residentBytes();
    void *volatile burst[8] = {};
    for (void *volatile &block : burst) {
        block = std::malloc(12 * mebibyte);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, 12 * mebibyte);
    }
    // Something allocated after them keeps the heap's top from being trimmed as they go.
    void *volatile after = std::malloc(256 * 1024);
    for (void *volatile &block : burst)
        std::free(block);
    ASSERT_GT(residentBytes(), before + 64 * mebibyte) << "the burst's blocks were given back as freed";

    returnFreeMemoryToSystem();
    EXPECT_LT(residentBytes(), before + 8 * mebibyte)
        << "kept " << (residentBytes() - before) / mebibyte << " MiB";
    std::free(after);
}
