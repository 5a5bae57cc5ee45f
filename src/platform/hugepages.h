#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace tarvel {

// Asks the system to back the whole 2 MiB pages inside [start, start + size) with huge pages, before
// that memory is first touched. Touching fresh memory 4 KiB at a time was most of the cost of loading
// a large library; a huge page is faulted in at once, for a fraction of 512 small faults. Only a hint:
// where the system refuses, small pages serve as before.
void adviseHugePages(void *start, qsizetype size);

// `bytes` of memory, untouched, that the system may back with huge pages: from 2 MiB on it starts on a
// huge page's boundary, so that only its last part short of a whole huge page is left to small pages, and
// it is a mapping of its own, given back to the system as the last holder lets it go. Null when the memory
// is not there.
std::shared_ptr<uchar> allocateOnHugePages(std::size_t bytes);

} // namespace tarvel
