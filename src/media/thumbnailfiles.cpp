/*
 * Builds the paths of an asset's thumbnails from its ID, and works out from an image's size
 * whether it is tall and how long its large thumbnail may be.
 */
#include "media/thumbnailfiles.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace tarvel {

QString ThumbnailFiles::smallFilePath(const QString &thumbnailsDirectory, const Uuid &assetId) {
    return QDir(thumbnailsDirectory).filePath(smallFileName(assetId));
}

QString ThumbnailFiles::largeFilePath(const QString &thumbnailsDirectory, const Uuid &assetId) {
    return QDir(thumbnailsDirectory).filePath(largeFileName(assetId));
}

QString ThumbnailFiles::smallFileName(const Uuid &assetId) {
    return assetId.toString() + QStringLiteral(".jpg");
}

QString ThumbnailFiles::largeFileName(const Uuid &assetId) {
    return assetId.toString() + QStringLiteral("_full.jpg");
}

bool ThumbnailFiles::isTall(qint64 width, qint64 height) {
    if (height < 1)
        return false;
    const double ratio = double(width) / double(height);
    // Exactly 0.4 is not tall: 1000 × 2500 fails, 1000 × 2600 passes.
    return ratio > 0 && ratio < 0.4;
}

int ThumbnailFiles::tallMaxPixelSize(qint64 width, qint64 height, ThumbnailQuality quality) {
    const double ratio = double(width) / double(std::max<qint64>(height, 1));
    // At a pixel size of 800, a 1000 × 5000 image has the ratio 0.2 and gets 4000.
    const double size = double(pixelSize(quality)) / ratio;
    // No finite size (a width of 0) means no limit beyond the image itself.
    if (!(size < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    // The cast relies on the test above, as converting a double beyond int's range is undefined.
    return std::max(int(size), smallMaxPixelSize);
}

} // namespace tarvel
