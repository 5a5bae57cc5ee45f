#include "platform/freememory.h"

#include <malloc.h>

namespace tarvel {

void returnFreeMemoryToSystem() {
    malloc_trim(0);
}

} // namespace tarvel
