/*
 * Trims freed heap memory and caps malloc's arenas at four, process-wide.
 */
#include "platform/freememory.h"

#include <malloc.h>

namespace tarvel {

void returnFreeMemoryToSystem() {
    malloc_trim(0);
}

void limitHeapsForThreads() {
    constexpr int heapsForThreads = 4;
    mallopt(M_ARENA_MAX, heapsForThreads);
}

} // namespace tarvel
