/*
 * Finds or makes the picture file that stands for a video or a drawing. A video gives a poster
 * frame written as a JPEG in the temporary directory. A drawing is answered by a stored thumbnail
 * when one is large enough, and is otherwise drawn and written there too.
 */
#include "library/visionimages.h"

#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "media/posterframe.h"
#include "media/thumbnailfiles.h"
#include "media/vectorpicture.h"
#include "media/visionpicturefit.h"

#include <QFileInfo>

#include <algorithm>

namespace tarvel {

namespace {

constexpr int visionFrameMaxPixelSize = 1600;
constexpr double visionPictureQuality = 0.95;

// A new file name for a picture of the asset in `temporaryDirectory`.
QString temporaryPicturePath(const Uuid &assetId, const QString &temporaryDirectory) {
    // The second UUID is new on each call, so two pictures of one asset never share a file.
    return QDir(temporaryDirectory)
        .filePath(
            QStringLiteral("tarvel-vision-%1-%2.jpg").arg(assetId.toString(), Uuid::create().toString()));
}

// The first of the asset's thumbnails with at least `size` pixels in both sides.
std::optional<QString> thumbnailOfSize(const QString &thumbnailsDirectory, const Uuid &assetId, QSize size) {
    // Small before large: the large file is probed only when the small one is missing, unreadable
    // or too small.
    for (const QString &path : {ThumbnailFiles::smallFilePath(thumbnailsDirectory, assetId),
                                ThumbnailFiles::largeFilePath(thumbnailsDirectory, assetId)}) {
        const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
        // Both sides must reach the size: for 800x600, a thumbnail of 1000x500 is passed over.
        if (probe && probe->size.width() >= size.width() && probe->size.height() >= size.height())
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> VisionImages::thumbnailPath(const std::optional<QString> &thumbnailsDirectory,
                                                   const Uuid &assetId) {
    if (!thumbnailsDirectory)
        return std::nullopt;
    // The path is built without looking at the disk, so the file may not exist.
    return ThumbnailFiles::smallFilePath(*thumbnailsDirectory, assetId);
}

std::optional<QString> VisionImages::makeVisionTempImage(const QString &video, const Uuid &assetId,
                                                         const QString &temporaryDirectory) {
    const QString path = temporaryPicturePath(assetId, temporaryDirectory);
    const std::optional<QImage> frame =
        extractVideoPosterFrame(video, QSize(visionFrameMaxPixelSize, visionFrameMaxPixelSize));
    if (!frame || !ImageEncoder::writeJpeg(*frame, path, visionPictureQuality))
        return std::nullopt;
    return path;
}

Result<VisionImages::Picture>
VisionImages::pictureOfDrawing(const QString &drawing, QSize naturalSize, const Uuid &assetId,
                               const std::optional<QString> &thumbnailsDirectory,
                               const CancellationToken &cancellation, const QString &temporaryDirectory) {
    const QSize size = VisionPictureFit::drawnSize(naturalSize);
    if (thumbnailsDirectory) {
        if (const std::optional<QString> thumbnail = thumbnailOfSize(*thumbnailsDirectory, assetId, size))
            return Picture{*thumbnail, false};
    }
    // Only the longer side is passed, 1200 for a size of 1200x800. The token is handed to this
    // step alone; the thumbnail search and the JPEG writing don't consult it.
    const Result<QImage> drawn =
        VectorPicture::drawOnWhite(drawing, std::max(size.width(), size.height()), cancellation);
    // Named as the user knows the file, not by its place in the library.
    if (!drawn)
        return Error{QString(drawn.error()).replace(drawing, QFileInfo(drawing).fileName())};
    const QString path = temporaryPicturePath(assetId, temporaryDirectory);
    if (const VoidResult written = ImageEncoder::writeJpeg(*drawn, path, visionPictureQuality); !written)
        return Error{QStringLiteral("Could not keep the picture of the drawing: ") + written.error()};
    // True marks a file newly written here, false above a thumbnail that belongs to the library.
    return Picture{path, true};
}

} // namespace tarvel
