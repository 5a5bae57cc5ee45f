#include "media/thumbnailgenerator.h"

#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "media/posterframe.h"
#include "media/svgdrawing.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailpalette.h"
#include "platform/console.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

constexpr double thumbnailQuality = 1.0;

// The rows from the top of a tall picture of `height` rows that its small thumbnail shows.
int topRows(int height) {
    return std::min(height, ThumbnailFiles::tallTopRows);
}

// The longer side of the large thumbnail of a tall picture of `size`.
int tallLongSide(QSize size, ThumbnailQuality quality) {
    return ThumbnailFiles::tallMaxPixelSize(size.width(), size.height(), quality);
}

// Why a thumbnail was not written; none when it was.
std::optional<QString> notWritten(const VoidResult &written) {
    if (written)
        return std::nullopt;
    return written.error();
}

// Why a picture's thumbnails were not made, when its file is at fault; none when the reader is.
ThumbnailGenerator::Shortfall notDecoded(const ReadFailure &failure) {
    if (failure.cause != ReadFailure::Cause::theFile)
        return {};
    return {std::nullopt, std::nullopt, failure.reason};
}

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

ThumbnailGenerator::Shortfall ThumbnailGenerator::generateThumbnails(const Asset &asset, const QString &file,
                                                                     const QString &thumbnailsDirectory,
                                                                     ThumbnailQuality quality, bool overwrite,
                                                                     const CancellationToken &cancellation) {
    const QString smallPath = ThumbnailFiles::smallFilePath(thumbnailsDirectory, asset.id);
    if (QFileInfo::exists(smallPath)) {
        if (!overwrite)
            return {};
        QFile::remove(smallPath);
        QFile::remove(ThumbnailFiles::largeFilePath(thumbnailsDirectory, asset.id));
    }

    if (videoExtensions().contains(QFileInfo(file).suffix().toLower()))
        return {std::nullopt, notWritten(generateVideoThumbnail(file, smallPath)), std::nullopt};
    // Drawn at the thumbnail's size, whatever size the drawing claims.
    if (ImageDecoder::isDrawing(file)) {
        const Result<DrawingThumbnails> drawn =
            generateDrawingThumbnails(asset.id, file, thumbnailsDirectory, quality, cancellation);
        if (!drawn)
            return {drawn.error(), std::nullopt, std::nullopt};
        return {drawn->notDrawn, drawn->notWritten, std::nullopt};
    }
    if (ThumbnailFiles::isTall(asset.width, asset.height))
        return generateTallImageThumbnails(asset, file, smallPath, thumbnailsDirectory, quality);
    const ImageDecoder::Decoding thumbnail = ImageDecoder::decodePicture(file, ThumbnailFiles::smallMaxPixelSize);
    if (const ReadFailure *failure = std::get_if<ReadFailure>(&thumbnail))
        return notDecoded(*failure);
    return {std::nullopt,
            notWritten(ImageEncoder::writeJpeg(std::get<QImage>(thumbnail), smallPath, thumbnailQuality)),
            std::nullopt};
}

Result<ThumbnailGenerator::DrawingThumbnails>
ThumbnailGenerator::generateDrawingThumbnails(const Uuid &assetID, const QString &file,
                                              const QString &thumbnailsDirectory, ThumbnailQuality quality,
                                              const CancellationToken &cancellation, DrawingProcess::Share share) {
    // Drawn once, at the larger of the two scales the thumbnails need: the large one's, and the one at
    // which the small one's top fits its limit.
    const auto thumbnailSize = [quality](QSize natural) {
        if (!ThumbnailFiles::isTall(natural.width(), natural.height()))
            return ImageDecoder::fittedSize(natural, ThumbnailFiles::smallMaxPixelSize);
        const double large =
            double(ImageDecoder::fittedSize(natural, tallLongSide(natural, quality)).height()) /
            natural.height();
        const double smallTop =
            double(ThumbnailFiles::smallMaxPixelSize) / std::max(natural.width(), topRows(natural.height()));
        const double scale = std::min(1.0, std::max(large, smallTop));
        return QSize(std::max(1, int(std::lround(natural.width() * scale))),
                     std::max(1, int(std::lround(natural.height() * scale))));
    };
    Result<SvgDrawing::Drawn> drawn = SvgDrawing::draw(file, thumbnailSize, cancellation, share);
    if (!drawn)
        return Error{drawn.error()};
    if (drawn->setAside)
        return DrawingThumbnails{drawn->naturalSize, drawn->image.error(), std::nullopt, {},
                                 std::make_shared<SetAsideThumbnails>(
                                     SetAsideThumbnails{std::move(drawn->setAside), drawn->naturalSize, quality})};
    return writeDrawingThumbnails(assetID, drawn->naturalSize, drawn->image, thumbnailsDirectory, quality);
}

ThumbnailGenerator::DrawingThumbnails
ThumbnailGenerator::finishDrawingThumbnails(const Uuid &assetID, SetAsideThumbnails &setAside,
                                            const QString &thumbnailsDirectory, const CancellationToken &cancellation) {
    return writeDrawingThumbnails(assetID, setAside.naturalSize, setAside.process->finishDrawing(cancellation),
                                  thumbnailsDirectory, setAside.quality);
}

ThumbnailGenerator::DrawingThumbnails
ThumbnailGenerator::writeDrawingThumbnails(const Uuid &assetID, QSize natural, const Result<QImage> &drawn,
                                           const QString &thumbnailsDirectory, ThumbnailQuality quality) {
    if (!drawn)
        return DrawingThumbnails{natural, drawn.error(), std::nullopt, {}};
    const QImage &image = *drawn;
    const QString smallPath = ThumbnailFiles::smallFilePath(thumbnailsDirectory, assetID);
    // The palette is taken from the small thumbnail as drawn: decoding the file just written for it
    // cost as much as writing it.
    if (!ThumbnailFiles::isTall(natural.width(), natural.height()))
        return DrawingThumbnails{natural, std::nullopt,
                                 notWritten(ImageEncoder::writeJpeg(image, smallPath, thumbnailQuality)),
                                 thumbnailPalette(image)};
    const int drawnTopRows =
        std::max(1, int(std::lround(double(topRows(natural.height())) * image.height() / natural.height())));
    QImage small;
    const VoidResult written =
        writeTallThumbnails(image, tallLongSide(natural, quality), drawnTopRows, smallPath,
                            ThumbnailFiles::largeFilePath(thumbnailsDirectory, assetID), &small);
    return DrawingThumbnails{natural, std::nullopt, notWritten(written), thumbnailPalette(small)};
}

// The small thumbnail of a tall image shows its top, where a page or a screen begins; the large one
// shows it whole for the viewer. Both come from one decode of the file.
ThumbnailGenerator::Shortfall ThumbnailGenerator::generateTallImageThumbnails(const Asset &asset, const QString &file,
                                                                             const QString &smallPath,
                                                                             const QString &thumbnailsDirectory,
                                                                             ThumbnailQuality quality) {
    const ImageDecoder::Decoding decoded = ImageDecoder::decodePicture(file);
    if (const ReadFailure *failure = std::get_if<ReadFailure>(&decoded))
        return notDecoded(*failure);
    const QImage &whole = std::get<QImage>(decoded);
    return {std::nullopt, notWritten(writeTallThumbnails(
                              whole, ThumbnailFiles::tallMaxPixelSize(asset.width, asset.height, quality),
                              topRows(whole.height()), smallPath,
                              ThumbnailFiles::largeFilePath(thumbnailsDirectory, asset.id))),
            std::nullopt};
}

// The thumbnails of a tall picture from `whole`, the picture decoded or drawn at a size no smaller than
// either needs: the large one fits `largeLongSide`, the small one shows its first `topRows` rows, and is
// handed back in `small` when asked for. A failure to write either is the first one's.
VoidResult ThumbnailGenerator::writeTallThumbnails(const QImage &whole, int largeLongSide, int topRows,
                                                   const QString &smallPath, const QString &largePath,
                                                   QImage *small) {
    // Fitted as the reader fits an ordinary image's thumbnail, sides rounded, so that the large file
    // of a phone screenshot is the quality's width rather than a pixel short of it.
    const QSize largeSize = ImageDecoder::fittedSize(whole.size(), largeLongSide);
    const QImage large = whole.scaled(largeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (large.isNull())
        return success();
    const VoidResult largeWritten = ImageEncoder::writeJpeg(large, largePath, thumbnailQuality);

    const QImage top = whole.copy(0, 0, whole.width(), std::min(whole.height(), topRows));
    const QImage fitted = scaleImageToFit(top, ThumbnailFiles::smallMaxPixelSize);
    const QImage &written = fitted.isNull() ? large : fitted;
    const VoidResult smallWritten = ImageEncoder::writeJpeg(written, smallPath, thumbnailQuality);
    if (small)
        *small = written;
    return largeWritten ? smallWritten : largeWritten;
}

VoidResult ThumbnailGenerator::generateVideoThumbnail(const QString &video, const QString &smallPath) {
    const std::optional<QImage> frame = extractVideoPosterFrame(
        video, QSize(ThumbnailFiles::smallMaxPixelSize, ThumbnailFiles::smallMaxPixelSize));
    const VoidResult written =
        frame ? ImageEncoder::writeJpeg(*frame, smallPath, thumbnailQuality) : success();
    if (!frame || !written) {
        Console::print(QStringLiteral("⚠️ Failed to generate video thumbnail from ") +
                       QFileInfo(video).fileName());
        return written;
    }
    Console::print(QStringLiteral("✅ Generated video thumbnail: ") + QFileInfo(smallPath).fileName());
    return written;
}

} // namespace tarvel
