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
    const std::size_t rounded = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
    auto *memory = static_cast<uchar *>(std::aligned_alloc(hugePageSize, rounded));
    // Only its whole huge pages: a huge page at its end would be faulted in whole, up to 2 MiB beyond what
    // was asked for (a reduced picture then held more than Qt's reader holds for it).
    if (memory)
        madvise(memory, bytes / hugePageSize * hugePageSize, MADV_HUGEPAGE);
    return std::shared_ptr<uchar>(memory, std::free);
}

} // namespace tarvel
