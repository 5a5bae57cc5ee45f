#include "platform/hugepages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace tarvel {

namespace {

constexpr std::size_t hugePageSize = 2 << 20;

} // namespace

void adviseHugePages(void *start, qsizetype size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(size)) & ~(hugePageSize - 1);
    if (size > 0 && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

std::shared_ptr<uchar> allocateOnHugePages(std::size_t bytes) {
    if (bytes < hugePageSize)
        return std::shared_ptr<uchar>(static_cast<uchar *>(std::malloc(std::max<std::size_t>(bytes, 1))), std::free);
    // A mapping of its own rather than a block of the allocator's, so that it goes back to the system when
    // it is let go. Freeing a block this large raises the allocator's threshold for mappings of its own to
    // that size: later blocks up to it were then cut from the heap, and what was freed there stayed with
    // the process (the first fade between the grid and the preview kept some 18 MiB, and each further
    // fade a little more, seen).
    const std::size_t rounded = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
    void *mapped = mmap(nullptr, rounded + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Trimmed to begin on a huge page's boundary.
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t end = begin + rounded + hugePageSize;
    if (aligned > begin)
        munmap(mapped, aligned - begin);
    if (end > aligned + rounded)
        munmap(reinterpret_cast<void *>(aligned + rounded), end - (aligned + rounded));
    auto *memory = reinterpret_cast<uchar *>(aligned);
    // Only its whole huge pages: a huge page at its end would be faulted in whole, up to 2 MiB beyond what
    // was asked for (a reduced picture then held more than Qt's reader holds for it).
    madvise(memory, bytes / hugePageSize * hugePageSize, MADV_HUGEPAGE);
    return std::shared_ptr<uchar>(memory, [rounded](uchar *start) { munmap(start, rounded); });
}

} // namespace tarvel
