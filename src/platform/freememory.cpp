#include "platform/freememory.h"

#include <malloc.h>

namespace tarvel {

void returnFreeMemoryToSystem() {
    malloc_trim(0);
}

void keepLargeBlocksOutOfTheHeaps() {
    constexpr int largeBlockBytes = 1024 * 1024;
    // Setting the bound also stops the allocator from moving it and the threshold for trimming a heap's top.
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
}

void limitHeapsForThreads() {
    constexpr int heapsForThreads = 4;
    mallopt(M_ARENA_MAX, heapsForThreads);
}

} // namespace tarvel
