#include "platform/hugepages.h"

#include <cstdint>

#include <sys/mman.h>

namespace tarvel {

void adviseHugePages(void *start, qsizetype size) {
    constexpr std::uintptr_t hugePageSize = 2 << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(size)) & ~(hugePageSize - 1);
    if (size > 0 && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace tarvel
