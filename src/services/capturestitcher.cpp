#include "services/capturestitcher.h"

#include "library/captureimporterror.h"
#include "platform/hugepages.h"
#include "platform/parallelblocks.h"
#include "platform/uuid.h"
#include "services/canvaspngencoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>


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

// A frame's image file, opened from its Base64 text. Its header is read first, so a frame's size is
// known, and a frame too large for any canvas is refused, before a pixel is decoded.
class FrameFile final {
public:
    explicit FrameFile(const std::optional<QString> &blobBase64) {
        // Characters outside the Base64 alphabet (line breaks, spaces) are skipped.
        if (blobBase64)
            m_buffer.setData(QByteArray::fromBase64(blobBase64->toLatin1()));
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        // A frame is a screenshot. Qt's SVG reader would load the files a drawing names, for its size too.
        m_unreadable = m_buffer.size() == 0 || m_reader.format().startsWith("svg");
        if (!m_unreadable)
            m_size = m_reader.size();
    }
    Q_DISABLE_COPY_MOVE(FrameFile)

    // Invalid when the header does not tell it.
    QSize size() const { return m_size; }
    // A few bytes of header can claim gigabytes of pixels.
    bool isOversized() const { return m_size.isValid() && !fitsCanvasLimits(m_size.width(), m_size.height()); }
    QImage::Format format() const { return m_reader.imageFormat(); }

    // Decodes the image into `image`, writing into its pixels when it already has the image's size and
    // format; false when there is none or it is larger than a canvas may be.
    bool read(QImage &image) {
        if (m_unreadable || isOversized() || !m_reader.read(&image))
            return false;
        return fitsCanvasLimits(image.width(), image.height());
    }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
    bool m_unreadable = false;
    QSize m_size;
};

// The pixels the canvas holds are premultiplied; a frame decoded with a straight alpha is made so in place.
void premultiply(uchar *rows, int width, int height, qsizetype bytesPerLine) {
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(rows + y * bytesPerLine);
        for (int x = 0; x < width; ++x)
            line[x] = qPremultiply(line[x]);
    }
}

enum class InPlace { decoded, decodedApart, undecodable, notPossible };

// Decodes a frame straight into the canvas rows from `top` down, so that no frame-sized image is held
// beside the canvas: a frame of the canvas's own size would double the memory a stitch takes. Only for a
// frame as wide as the canvas that lies wholly inside it and decodes to pixels the canvas can hold (opaque
// ones as they are, translucent ones once premultiplied); `notPossible` otherwise. A reader that makes an
// image of its own after all leaves it in `apart` (`decodedApart`), to be drawn as any other frame.
InPlace decodeIntoCanvas(FrameFile &file, QImage &canvas, qint64 top, QImage &apart) {
    const QSize size = file.size();
    const QImage::Format format = file.format();
    const bool canvasPixels = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                              format == QImage::Format_ARGB32_Premultiplied;
    if (!canvasPixels || !size.isValid() || size.width() != canvas.width() || top < 0 ||
        top + size.height() > canvas.height())
        return InPlace::notPossible;
    uchar *rows = canvas.scanLine(int(top));
    QImage view(rows, size.width(), size.height(), canvas.bytesPerLine(), format);
    const bool decoded = file.read(view);
    if (decoded && view.constBits() == rows && view.format() == format && view.size() == size) {
        if (format == QImage::Format_ARGB32)
            premultiply(rows, size.width(), size.height(), canvas.bytesPerLine());
        return InPlace::decoded;
    }
    // Whatever the reader wrote into the canvas goes; the rows are as the canvas was made.
    QImage(rows, size.width(), size.height(), canvas.bytesPerLine(), QImage::Format_ARGB32_Premultiplied)
        .fill(Qt::transparent);
    if (!decoded)
        return InPlace::undecodable;
    apart = std::move(view);
    return InPlace::decodedApart;
}

// Rows no frame covers stay transparent (all bits clear) rather than showing whatever memory held.
// Cleared in bands on several threads: this is the canvas's first touch, where a busy machine spends its
// time in the kernel handing pages out, and each thread is served on its own.
void clearCanvas(QImage &canvas) {
    static constexpr qsizetype bandBytes = 16 << 20;
    uchar *const bits = canvas.bits();
    const qsizetype size = canvas.sizeInBytes();
    runBlocksInParallel((size + bandBytes - 1) / bandBytes, [bits, size](qsizetype band) {
        const qsizetype start = band * bandBytes;
        std::memset(bits + start, 0, size_t(std::min(bandBytes, size - start)));
    });
}

std::optional<qint64> frameTop(const WebCapturePayload &frame, double dpr) {
    const double scrollY = frame.clientMeta ? frame.clientMeta->stitchScrollY.value_or(0.0) : 0.0;
    const double topPixels = std::round(dpr * scrollY);
    if (!std::isfinite(topPixels) || std::abs(topPixels) > maxOffsetPixels)
        return std::nullopt;
    return qint64(topPixels);
}

} // namespace

std::optional<QImage> CaptureStitcher::decodeFrameImage(const std::optional<QString> &blobBase64) {
    FrameFile file(blobBase64);
    QImage image;
    if (!file.read(image))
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

    // The one decoded frame held beside the canvas at a time; the next frame of the same size and format
    // is decoded into its pixels. Fresh memory is what a stitch at the size limit spends its time on: a
    // frame-sized image made, and its pages touched, for every frame took most of a 40-second stitch.
    QImage frameImage;
    FrameFile firstFile(first.blobBase64);
    if (firstFile.isOversized())
        return decodeFailure();
    QSize firstSize = firstFile.size();
    if (!firstSize.isValid()) {
        if (!firstFile.read(frameImage))
            return decodeFailure();
        firstSize = frameImage.size();
    }

    const int canvasWidth = firstSize.width();
    const double heightPixels = std::ceil(dpr * pageHeight);
    if (!std::isfinite(heightPixels) || heightPixels < 1 || !fitsCanvasLimits(canvasWidth, heightPixels)) {
        return canvasFailure(canvasWidth, std::isfinite(heightPixels) ? QString::number(heightPixels, 'f', 0)
                                                                      : QStringLiteral("?"));
    }
    const int canvasHeight = int(heightPixels);
    QImage canvas(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return canvasFailure(canvasWidth, QString::number(canvasHeight));
    // Its first touch, 4 KiB at a time a fault each, took 3 to 5 s for a 512 MiB canvas on a busy machine.
    adviseHugePages(canvas.bits(), canvas.sizeInBytes());
    clearCanvas(canvas);

    const std::optional<qint64> firstTop = frameTop(first, dpr);
    if (!firstTop)
        return failure(QStringLiteral("Invalid stitch offset"));
    if (frameImage.isNull()) {
        switch (decodeIntoCanvas(firstFile, canvas, *firstTop, frameImage)) {
        case InPlace::undecodable:
            return decodeFailure();
        case InPlace::notPossible:
            if (!firstFile.read(frameImage))
                return decodeFailure();
            break;
        case InPlace::decoded:
        case InPlace::decodedApart:
            break;
        }
    }

    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!frameImage.isNull())
            painter.drawImage(QRect(0, int(*firstTop), canvasWidth, frameImage.height()), frameImage);
        qint64 covered = *firstTop + firstSize.height();
        for (qsizetype i = 1; i < frames.size(); ++i) {
            FrameFile file(frames[i].blobBase64);
            if (file.isOversized())
                continue;
            QSize size = file.size();
            bool decoded = false;
            if (!size.isValid()) {
                if (!file.read(frameImage))
                    continue;
                size = frameImage.size();
                decoded = true;
            }
            const std::optional<qint64> top = frameTop(frames[i], dpr);
            if (!top)
                return failure(QStringLiteral("Invalid stitch offset"));
            const qint64 height = size.height();
            const qint64 overlap = std::max<qint64>(0, covered - *top);
            const qint64 remaining = height - overlap;
            // Rows an earlier frame already painted are left to it, whether or not this one decodes.
            if (remaining < 1)
                continue;
            const QRect target(0, int(*top + overlap), canvasWidth, int(remaining));
            // A last frame with nothing to paint inside the canvas is not decoded: whether it would have
            // decoded matters only to frames after it.
            if (!target.intersects(canvas.rect()) && i == frames.size() - 1)
                continue;
            // A reader that decodes another size than its header told is not trusted with the placement.
            if (!decoded && (!file.read(frameImage) || frameImage.size() != size))
                continue;
            // Drawn from the part of the frame below the overlap, stretched to the canvas's width when
            // narrower: no cut copy of the frame is made.
            painter.drawImage(target, frameImage,
                              QRect(0, int(overlap), std::min(canvasWidth, frameImage.width()), int(remaining)));
            covered = std::max(covered, *top + height);
        }
    }
    frameImage = QImage();

    const std::optional<QByteArray> png = CanvasPngEncoder::encode(canvas);
    // The canvas is not needed beside the PNG's text.
    canvas = QImage();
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
