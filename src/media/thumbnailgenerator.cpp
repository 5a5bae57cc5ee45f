#include "media/thumbnailgenerator.h"

#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "media/posterframe.h"
#include "media/thumbnailfiles.h"
#include "platform/console.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvel {

namespace {

constexpr double thumbnailQuality = 1.0;

} // namespace

QImage scaleImageToFit(const QImage &image, double maxPixelSize) {
    const double width = image.width();
    const double height = image.height();
    if (std::max(width, height) <= maxPixelSize)
        return image;
    const double scale = maxPixelSize / std::max(width, height);
    // Written so that a scale that is not a number fails the test too.
    if (!(scale * width >= 1 && scale * height >= 1))
        return {};
    return image.scaled(int(scale * width), int(scale * height), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

void ThumbnailGenerator::generateThumbnails(const Asset &asset, const QString &file,
                                            const QString &thumbnailsDirectory, ThumbnailQuality quality,
                                            bool overwrite) {
    const QString smallPath = ThumbnailFiles::smallFilePath(thumbnailsDirectory, asset.id);
    if (QFileInfo::exists(smallPath)) {
        if (!overwrite)
            return;
        QFile::remove(smallPath);
        QFile::remove(ThumbnailFiles::largeFilePath(thumbnailsDirectory, asset.id));
    }

    if (videoExtensions().contains(QFileInfo(file).suffix().toLower())) {
        generateVideoThumbnail(file, smallPath);
        return;
    }
    if (ThumbnailFiles::isTall(asset.width, asset.height)) {
        generateTallImageThumbnails(asset, file, smallPath, thumbnailsDirectory, quality);
        return;
    }
    const Result<QImage> thumbnail = ImageDecoder::decode(file, ThumbnailFiles::smallMaxPixelSize);
    if (thumbnail)
        (void)ImageEncoder::writeJpeg(*thumbnail, smallPath, thumbnailQuality);
}

// The small thumbnail of a tall image shows its top, where a page or a screen begins; the large one
// shows it whole for the viewer. Both come from one decode of the file.
void ThumbnailGenerator::generateTallImageThumbnails(const Asset &asset, const QString &file,
                                                     const QString &smallPath,
                                                     const QString &thumbnailsDirectory,
                                                     ThumbnailQuality quality) {
    const Result<QImage> decoded = ImageDecoder::decode(file);
    if (!decoded)
        return;
    // Fitted as the reader fits an ordinary image's thumbnail, sides rounded, so that the large file
    // of a phone screenshot is the quality's width rather than a pixel short of it.
    const QSize largeSize = ImageDecoder::fittedSize(
        decoded->size(), ThumbnailFiles::tallMaxPixelSize(asset.width, asset.height, quality));
    const QImage large = decoded->scaled(largeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (large.isNull())
        return;
    (void)ImageEncoder::writeJpeg(large, ThumbnailFiles::largeFilePath(thumbnailsDirectory, asset.id),
                                  thumbnailQuality);

    const QImage top =
        decoded->copy(0, 0, decoded->width(), std::min(decoded->height(), ThumbnailFiles::tallTopRows));
    const QImage small = scaleImageToFit(top, ThumbnailFiles::smallMaxPixelSize);
    (void)ImageEncoder::writeJpeg(small.isNull() ? large : small, smallPath, thumbnailQuality);
}

void ThumbnailGenerator::generateVideoThumbnail(const QString &video, const QString &smallPath) {
    const std::optional<QImage> frame = extractVideoPosterFrame(
        video, QSize(ThumbnailFiles::smallMaxPixelSize, ThumbnailFiles::smallMaxPixelSize));
    if (!frame || !ImageEncoder::writeJpeg(*frame, smallPath, thumbnailQuality)) {
        Console::print(QStringLiteral("⚠️ Failed to generate video thumbnail from ") +
                       QFileInfo(video).fileName());
        return;
    }
    Console::print(QStringLiteral("✅ Generated video thumbnail: ") + QFileInfo(smallPath).fileName());
}

} // namespace tarvel
