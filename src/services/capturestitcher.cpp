#include "services/capturestitcher.h"

#include "library/captureimporterror.h"
#include "platform/uuid.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

// Offsets beyond this many pixels lie far outside any canvas that may be made.
constexpr double maxOffsetPixels = 1 << 24;

qint64 indexOf(const WebCapturePayload &frame) {
    return frame.clientMeta ? frame.clientMeta->stitchIndex.value_or(0) : 0;
}

Result<WebCapturePayload> failure(const QString &message) {
    return Result<WebCapturePayload>::failure(message);
}

Result<WebCapturePayload> decodeFailure() {
    return failure(CaptureImportError::decodeFailure().description());
}

Result<WebCapturePayload> canvasFailure(int width, const QString &height) {
    return failure(QStringLiteral("Failed to create stitch canvas (") + QString::number(width) +
                   QChar(0x00D7) + height + QLatin1Char(')'));
}

// Compared as doubles, so an absurd height or ratio is refused instead of overflowing.
bool fitsCanvasLimits(double width, double height) {
    return width <= CaptureStitcher::maxCanvasWidth && height <= CaptureStitcher::maxCanvasHeight &&
           width * height <= double(CaptureStitcher::maxCanvasPixels);
}

std::optional<QByteArray> encodePNG(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QImage> CaptureStitcher::decodeFrameImage(const std::optional<QString> &blobBase64) {
    if (!blobBase64 || blobBase64->isEmpty())
        return std::nullopt;
    // Characters outside the Base64 alphabet (line breaks, spaces) are skipped.
    const QByteArray bytes = QByteArray::fromBase64(blobBase64->toLatin1());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size comes first: a few bytes of PNG can claim gigabytes of pixels.
    const QSize size = reader.size();
    if (size.isValid() && !fitsCanvasLimits(size.width(), size.height()))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || !fitsCanvasLimits(image.width(), image.height()))
        return std::nullopt;
    return image;
}

Result<WebCapturePayload> CaptureStitcher::stitch(const QList<WebCapturePayload> &unordered) {
    QList<WebCapturePayload> frames = unordered;
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const WebCapturePayload &a, const WebCapturePayload &b) { return indexOf(a) < indexOf(b); });
    if (frames.isEmpty())
        return decodeFailure();

    const WebCapturePayload &first = frames.front();
    const std::optional<WebCaptureClientMeta> &firstMeta = first.clientMeta;
    const double dpr = firstMeta ? firstMeta->stitchDPR.value_or(2.0) : 2.0;
    const double pageHeight = firstMeta ? firstMeta->stitchTotalHeight.value_or(0.0) : 0.0;
    if (!(pageHeight > 0))
        return failure(QStringLiteral("Missing stitchTotalHeight"));

    const std::optional<QImage> firstImage = decodeFrameImage(first.blobBase64);
    if (!firstImage)
        return decodeFailure();

    const int canvasWidth = firstImage->width();
    const double heightPixels = std::ceil(dpr * pageHeight);
    if (!std::isfinite(heightPixels) || heightPixels < 1 || !fitsCanvasLimits(canvasWidth, heightPixels)) {
        return canvasFailure(canvasWidth, std::isfinite(heightPixels) ? QString::number(heightPixels, 'f', 0)
                                                                      : QStringLiteral("?"));
    }
    const int canvasHeight = int(heightPixels);
    QImage canvas(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return canvasFailure(canvasWidth, QString::number(canvasHeight));
    // Rows no frame covers stay transparent rather than showing whatever memory held.
    canvas.fill(Qt::transparent);

    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qint64 covered = 0;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const std::optional<QImage> image = i == 0 ? firstImage : decodeFrameImage(frames[i].blobBase64);
            if (!image)
                continue;
            const double scrollY =
                frames[i].clientMeta ? frames[i].clientMeta->stitchScrollY.value_or(0.0) : 0.0;
            const double topPixels = std::round(dpr * scrollY);
            if (!std::isfinite(topPixels) || std::abs(topPixels) > maxOffsetPixels)
                return failure(QStringLiteral("Invalid stitch offset"));
            const qint64 top = qint64(topPixels);
            const qint64 height = image->height();
            if (i == 0) {
                painter.drawImage(QRect(0, int(top), canvasWidth, int(height)), *image);
                covered = top + height;
                continue;
            }
            const qint64 overlap = std::max<qint64>(0, covered - top);
            const qint64 remaining = height - overlap;
            if (remaining < 1)
                continue;
            const QImage cut =
                image->copy(QRect(0, int(overlap), std::min(canvasWidth, image->width()), int(remaining)));
            if (cut.isNull())
                continue;
            painter.drawImage(QRect(0, int(top + overlap), canvasWidth, cut.height()), cut);
            covered = std::max(covered, top + overlap + cut.height());
        }
    }

    const std::optional<QByteArray> png = encodePNG(canvas);
    if (!png)
        return decodeFailure();

    WebCapturePayload stitched;
    stitched.version = 1;
    stitched.captureID = Uuid::create().toString();
    stitched.captureType = WebCaptureType::fullpageScreenshot;
    stitched.pageURL = first.pageURL;
    stitched.pageTitle = first.pageTitle;
    stitched.mimeType = QStringLiteral("image/png");
    stitched.fileNameHint = first.fileNameHint;
    stitched.blobBase64 = QString::fromLatin1(png->toBase64());
    stitched.width = canvasWidth;
    stitched.height = canvasHeight;
    stitched.capturedAt = first.capturedAt;
    stitched.siteAdapter = first.siteAdapter;
    WebCaptureClientMeta meta;
    if (firstMeta) {
        meta.extensionVersion = firstMeta->extensionVersion;
        meta.tabURL = firstMeta->tabURL;
    }
    meta.captureMethod = QStringLiteral("fullpage_stitch_combined");
    stitched.clientMeta = meta;
    return stitched;
}

} // namespace tarvel
