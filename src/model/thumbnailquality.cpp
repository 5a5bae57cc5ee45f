/*
 * Looks up a quality's pixel size by enumerator position: high, at index 2, gives 1200.
 */
#include "model/thumbnailquality.h"

#include <array>

namespace tarvel {

qint64 pixelSize(ThumbnailQuality quality) {
    constexpr std::array<qint64, 4> pixelSizes{400, 800, 1200, 1600};
    return pixelSizes.at(std::size_t(quality));
}

} // namespace tarvel
