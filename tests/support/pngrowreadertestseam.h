#pragma once

#include "media/pngrowreader.h"

#include <cstddef>

namespace tarvel {

// Makes libpng's requests for memory in every PNG reader fail as the test says, as when the memory is not
// there; while one lives, `refuse` is asked for each block (from any decoding thread).
class PngRowReaderTestSeam final {
public:
    explicit PngRowReaderTestSeam(bool (*refuse)(std::size_t bytes)) {
        PngRowReader::s_allocationRefusal = refuse;
    }
    ~PngRowReaderTestSeam() { PngRowReader::s_allocationRefusal = nullptr; }
    PngRowReaderTestSeam(const PngRowReaderTestSeam &) = delete;
    PngRowReaderTestSeam &operator=(const PngRowReaderTestSeam &) = delete;
};

} // namespace tarvel
