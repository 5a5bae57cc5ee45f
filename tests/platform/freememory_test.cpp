#include "platform/freememory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <malloc.h>

using namespace tarvel;

namespace {

// The bytes the main heap holds free, not given back to the system.
size_t heldFree() {
    return mallinfo2().fordblks;
}

// Allocates `bytes` on this thread, writes them all, and frees them.
void useAndFree(size_t bytes) {
    void *block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    std::free(block);
}

} // namespace

// A burst of large blocks (a capture's request body, its content, its decoded picture) is given back as each
// is freed, also after a larger one was: without that, the allocator takes such blocks from its heaps once a
// larger one has been freed, and keeps them there.
TEST(FreeMemory, large_blocks_go_back_to_the_system_as_they_are_freed) {
    // As the program's start does.
    keepLargeBlocksOutOfTheHeaps();
    constexpr size_t mebibyte = 1024 * 1024;
    useAndFree(24 * mebibyte);
    const size_t before = heldFree();
    for (const size_t bytes : {2 * mebibyte, 6 * mebibyte, 12 * mebibyte, 16 * mebibyte})
        useAndFree(bytes);
    EXPECT_LT(heldFree(), before + mebibyte) << "held " << (heldFree() - before) / mebibyte << " MiB more";
}
