/*
 * Turns an image file's bytes into what is sent to the vision model: the same bytes or a newly
 * encoded JPEG. The image is decoded first, since its size and format decide everything after.
 * Images with a small side skip resizing; the others get a target size from VisionPictureFit, may
 * be cut to their top rows, and are redrawn and encoded unless they already fit.
 */
#include "services/visionimagepreparation.h"

#include "media/imagedecoder.h"
#include "media/imageencoder.h"
#include "media/visionpicturefit.h"
#include "platform/console.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace tarvel {

namespace {

constexpr int smallestSide = 200;
// An exclusive limit: a file of exactly 500,000 bytes is encoded again.
constexpr qsizetype passUnchangedBelow = 500'000;
constexpr qsizetype jpegSizeTarget = 300'000;
// Tried in order, best first. encodedForModel recognises the last entry by its value and accepts
// any size there, so the values must stay distinct and the lowest must stay last.
constexpr double qualities[] = {0.85, 0.75, 0.65, 0.55, 0.45};

// An image read from its file, and whether the server could read the file's own bytes.
struct StoredImage {
    QImage image;
    bool serverReadsFile = false;
};

// llama-server decodes these formats itself, and no others.
bool serverReads(const QByteArray &format) {
    return format == "jpeg" || format == "png" || format == "gif" || format == "bmp";
}

// Tries the bytes in memory first. The path serves only as the fallback, so without one an image
// Qt cannot read gives nothing.
std::optional<StoredImage> decodeAsStored(const QByteArray &bytes, const QString &filePath) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Asked before the read, which leaves the reader without a device to look at.
    const QByteArray format = reader.format();
    // Qt's SVG reader would load the files a drawing names: a drawing is read as the library reads it.
    const QImage image = format.startsWith("svg") ? QImage() : reader.read();
    if (!image.isNull())
        return StoredImage{image, serverReads(format)};
    if (filePath.isEmpty())
        return std::nullopt;
    const Result<QImage> decoded = ImageDecoder::decode(filePath);
    if (!decoded)
        return std::nullopt;
    // False keeps the file's own bytes from counting as readable, which steers prepareVisionImage
    // towards a JPEG.
    return StoredImage{*decoded, false};
}

// The image as a JPEG of at most jpegSizeTarget bytes where a quality of the ladder allows.
std::optional<QByteArray> encodedForModel(const QImage &bitmap) {
    // A bitmap that takes 420,000 bytes at 0.85 and 290,000 at 0.75 stops at 0.75 and prints a
    // payload of 283KB. A quality that fails to encode is skipped like one that is too large.
    for (const double quality : qualities) {
        const Result<QByteArray> encoded = ImageEncoder::encodeJpeg(bitmap, quality);
        const bool isLastQuality = quality == std::end(qualities)[-1];
        if (encoded && (encoded->size() <= jpegSizeTarget || isLastQuality)) {
            if (quality < qualities[0])
                Console::print(QStringLiteral("   🗜️ JPEG quality fallback: q=%1, payload=%2KB")
                                   .arg(QString::asprintf("%.2f", quality))
                                   .arg(encoded->size() / 1024));
            return *encoded;
        }
    }
    // Reached only when the last quality failed to encode, since a result there is taken whatever
    // its size.
    return std::nullopt;
}

// Stretches the source over the whole canvas without regard to its proportions, so the caller must
// pass a size that matches them. The fill is needed because a new QImage holds uninitialised
// pixels.
QImage drawn(const QImage &source, int width, int height) {
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height), source);
    return canvas;
}

} // namespace

std::optional<PreparedVisionImage> prepareVisionImage(const QByteArray &fileBytes, const QString &filePath) {
    const PreparedVisionImage unchanged{fileBytes, false};
    const std::optional<StoredImage> stored = decodeAsStored(fileBytes, filePath);
    if (!stored)
        return std::nullopt;
    const QImage &image = stored->image;
    const int w = image.width();
    const int h = image.height();
    // One short side is enough: a 150×2000 image is neither scaled nor cut here, only converted
    // when the server cannot read its format.
    if (w < smallestSide || h < smallestSide) {
        if (stored->serverReadsFile)
            return unchanged;
        const std::optional<QByteArray> converted = encodedForModel(image);
        return converted ? PreparedVisionImage{*converted, true} : unchanged;
    }

    const VisionPictureFit fit = VisionPictureFit::of(image.size());
    const int tw = fit.size.width();
    const int th = fit.size.height();
    const QString label = fit.shape == VisionPictureFit::Shape::square      ? QStringLiteral("SQUARE")
                          : fit.shape == VisionPictureFit::Shape::landscape ? QStringLiteral("LANDSCAPE")
                                                                            : QStringLiteral("PORTRAIT");
    QString sourceLabel = QStringLiteral("no-crop");
    QImage source = image;
    bool stripCut = false;
    // sourceRows counts rows of the source, not of the target: a 2160×4000 image keeps its top
    // 1400 rows, which are then drawn at 1080×700.
    if (fit.sourceRows < h) {
        const QImage strip = image.copy(0, 0, w, fit.sourceRows);
        if (!strip.isNull()) {
            source = strip;
            stripCut = true;
            sourceLabel = QStringLiteral("%1×%2").arg(w).arg(fit.sourceRows);
        }
    }
    Console::print(QStringLiteral("   📐 Optimize: %1×%2 → %3×%4 [%5] src:%6")
                       .arg(w)
                       .arg(h)
                       .arg(tw)
                       .arg(th)
                       .arg(label, sourceLabel));
    // A 1080×600 PNG of 200,000 bytes goes out as it is; at 600,000 bytes it is encoded again at
    // the same size.
    if (!stripCut && tw == w && th == h && fileBytes.size() < passUnchangedBelow && stored->serverReadsFile)
        return unchanged;

    const QImage bitmap = drawn(source, tw, th);
    if (bitmap.isNull())
        return unchanged;
    const std::optional<QByteArray> taken = encodedForModel(bitmap);
    return taken ? PreparedVisionImage{*taken, true} : unchanged;
}

} // namespace tarvel
