#include "library/visionimages.h"

#include "media/imageencoder.h"
#include "media/posterframe.h"
#include "media/thumbnailfiles.h"

namespace tarvel {

namespace {

constexpr int visionFrameMaxPixelSize = 1600;
constexpr double visionFrameQuality = 0.95;

} // namespace

std::optional<QString> VisionImages::thumbnailPath(const std::optional<QString> &thumbnailsDirectory,
                                                   const Uuid &assetId) {
    if (!thumbnailsDirectory)
        return std::nullopt;
    return ThumbnailFiles::smallFilePath(*thumbnailsDirectory, assetId);
}

std::optional<QString> VisionImages::makeVisionTempImage(const QString &video, const Uuid &assetId,
                                                         const QString &temporaryDirectory) {
    const QString path =
        QDir(temporaryDirectory)
            .filePath(
                QStringLiteral("tarvel-vision-%1-%2.jpg").arg(assetId.toString(), Uuid::create().toString()));
    const std::optional<QImage> frame =
        extractVideoPosterFrame(video, QSize(visionFrameMaxPixelSize, visionFrameMaxPixelSize));
    if (!frame || !ImageEncoder::writeJpeg(*frame, path, visionFrameQuality))
        return std::nullopt;
    return path;
}

} // namespace tarvel
