#pragma once

#include "model/thumbnailquality.h"
#include "platform/uuid.h"

#include <QString>

namespace tarvel {

// The thumbnail files of a library's "Library/Thumbnails" folder: every asset whose file yields an
// image or a video frame has a small one, "<ID>.jpg"; a tall image (a full-page screenshot, say)
// also has a large one, "<ID>_full.jpg", because its small one shows only its top. IDs are written
// in upper case. Both are JPEGs of the best quality.
class ThumbnailFiles final {
public:
    ThumbnailFiles() = delete;

    // The longer side of a small thumbnail at most.
    static constexpr int smallMaxPixelSize = 1200;
    // The rows from the top of a tall image that its small thumbnail shows.
    static constexpr int tallTopRows = 2000;

    static QString smallFilePath(const QString &thumbnailsDirectory, const Uuid &assetId);
    static QString largeFilePath(const QString &thumbnailsDirectory, const Uuid &assetId);
    // Their names in the folder.
    static QString smallFileName(const Uuid &assetId);
    static QString largeFileName(const Uuid &assetId);

    // Whether an image of this stored size is tall: narrower than 0.4 of its height.
    static bool isTall(qint64 width, qint64 height);

    // The longer side of a tall image's large thumbnail at most: the height at which its width would
    // be the quality's pixel size, and never below the small thumbnail's limit. Large thumbnails of
    // other images do not exist.
    static int tallMaxPixelSize(qint64 width, qint64 height, ThumbnailQuality quality);
};

} // namespace tarvel
