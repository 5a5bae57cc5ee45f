/*
 * Chooses the pixel size of a picture for the vision model from the shape of its source.
 * Near-square sources are limited by their long side, others are brought to a fixed width, and
 * of() also tells how many source rows remain.
 */
#include "media/visionpicturefit.h"

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

constexpr double squareLimit = 1.15;
constexpr int squareLongestSide = 720;
constexpr int targetWidth = 1080;
constexpr int tallestHeight = 700;

// Both sides must be above 0. The limit is exclusive: 1100 by 1000 (1.1) is near-square, 1150 by
// 1000 is not.
bool isNearSquare(QSize size) {
    return double(std::max(size.width(), size.height())) / double(std::min(size.width(), size.height())) <
           squareLimit;
}

} // namespace

VisionPictureFit VisionPictureFit::of(QSize source) {
    const int w = source.width();
    const int h = source.height();
    if (isNearSquare(source)) {
        const int longSide = std::max(w, h);
        // The minimum keeps the ratio at 1 or below: 1440 by 1400 gives 0.5, so 720 by 700.
        const double ratio = double(std::min(longSide, squareLongestSide)) / double(longSide);
        return {Shape::square, QSize(int(ratio * w), int(ratio * h)), h};
    }
    const Shape shape = h < w ? Shape::landscape : Shape::portrait;
    const double scale = double(targetWidth) / double(w);
    const int scaledHeight = int(scale * h);
    if (scaledHeight <= tallestHeight)
        return {shape, QSize(targetWidth, scaledHeight), h};
    // The strip's height is taken back to source rows: 2160 by 1600 has scale 0.5 and would be 800
    // high, so the top 700 / 0.5 = 1400 rows are kept.
    return {shape, QSize(targetWidth, tallestHeight), int(tallestHeight / scale)};
}

// Empty sides count as 1, and small drawings are enlarged: 540 by 1000 becomes 1080 by 2000,
// without the strip of().
QSize VisionPictureFit::drawnSize(QSize naturalSize) {
    const double w = std::max(1, naturalSize.width());
    const double h = std::max(1, naturalSize.height());
    const double scale = isNearSquare(naturalSize.expandedTo(QSize(1, 1)))
                             ? squareLongestSide / std::max(w, h)
                             : targetWidth / w;
    return QSize(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
}

} // namespace tarvel
