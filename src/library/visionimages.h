#pragma once

#include "platform/uuid.h"

#include <QDir>
#include <QString>

#include <optional>

namespace tarvel {

// The image files the vision analysis sends for an asset: an image's small thumbnail, or for a video
// a temporary JPEG of its poster frame, which the analysis owns and removes when it is done.
class VisionImages final {
public:
    VisionImages() = delete;

    // The asset's small thumbnail in `thumbnailsDirectory` (the open library's; none when no library
    // is open, and then none is returned). Whether the file exists is not tested.
    static std::optional<QString> thumbnailPath(const std::optional<QString> &thumbnailsDirectory,
                                                const Uuid &assetId);

    // Writes the video's poster frame, fitted within 1600 by 1600 pixels, as a JPEG of quality 0.95
    // named "tarvel-vision-<asset ID>-<new UUID>.jpg" in `temporaryDirectory`, and returns its path.
    // None, and no file, when no frame can be read or the file cannot be written. Every call makes a
    // new file. Decodes video, so it runs on a worker thread.
    static std::optional<QString> makeVisionTempImage(const QString &video, const Uuid &assetId,
                                                      const QString &temporaryDirectory = QDir::tempPath());
};

} // namespace tarvel
