#pragma once

#include <QtGlobal>

namespace tarvel {

// Asks the system to back the whole 2 MiB pages inside [start, start + size) with huge pages, before
// that memory is first touched. Touching fresh memory 4 KiB at a time was most of the cost of loading
// a large library; a huge page is faulted in at once, for a fraction of 512 small faults. Only a hint:
// where the system refuses, small pages serve as before.
void adviseHugePages(void *start, qsizetype size);

} // namespace tarvel
