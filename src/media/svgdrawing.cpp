#include "media/svgdrawing.h"

#include "media/cancellablefile.h"
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

namespace tarvel {

namespace {

// cairo's largest image side.
constexpr int largestSurfaceSide = 32767;

QString drawingFailure(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot read drawing \"%1\": %2").arg(path, reason);
}

bool isGzip(const QByteArray &bytes) {
    return bytes.startsWith("\x1f\x8b");
}

// The gzip stream inflated, none when it is broken or inflates beyond the limit.
std::optional<QByteArray> inflatedWithinLimit(const QByteArray &compressed) {
    z_stream stream{};
    // 16 + the largest window: a gzip header, as .svgz files have.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray inflated;
    int status = Z_OK;
    constexpr qsizetype step = 1 << 20;
    while (status == Z_OK && inflated.size() <= SvgDrawing::maxDocumentBytes) {
        const qsizetype before = inflated.size();
        inflated.resize(before + step);
        stream.next_out = reinterpret_cast<Bytef *>(inflated.data() + before);
        stream.avail_out = uInt(step);
        status = inflate(&stream, Z_NO_FLUSH);
        inflated.resize(before + step - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || inflated.size() > SvgDrawing::maxDocumentBytes)
        return std::nullopt;
    return inflated;
}

// The document without the white space before its first mark, nor a UTF-8 byte-order mark before that:
// libxml2 refuses an XML declaration anywhere but at the very start, and the blank lines, spaces or tabs
// that editors and scripts leave before one made a drawing it otherwise reads undrawable.
QByteArray fromFirstMark(QByteArray document) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const qsizetype byteOrderMark = document.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype first = byteOrderMark;
    while (first < document.size() && isBlank(document.at(first)))
        ++first;
    if (first > byteOrderMark)
        document.remove(0, first);
    return document;
}

// The drawing's text, read through the cancellable file and inflated when it is compressed.
Result<QByteArray> readDocument(const QString &path, const CancellationToken &cancellation) {
    CancellableFile file(path, cancellation);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(drawingFailure(path, file.errorString()));
    const QByteArray stored = file.read(SvgDrawing::maxDocumentBytes + 1);
    if (cancellation.isCancelled())
        return Result<QByteArray>::failure(drawingFailure(path, QStringLiteral("cancelled")));
    if (stored.size() > SvgDrawing::maxDocumentBytes)
        return Result<QByteArray>::failure(drawingFailure(path, QStringLiteral("the drawing is too large")));
    if (!isGzip(stored))
        return fromFirstMark(stored);
    std::optional<QByteArray> inflated = inflatedWithinLimit(stored);
    if (!inflated)
        return Result<QByteArray>::failure(
            drawingFailure(path, QStringLiteral("the compressed drawing does not inflate within the limit")));
    // librsvg would inflate a second layer itself, without a limit.
    if (isGzip(*inflated))
        return Result<QByteArray>::failure(drawingFailure(path, QStringLiteral("the drawing is compressed twice")));
    return fromFirstMark(*std::move(inflated));
}

QSize roundedSize(double width, double height) {
    return QSize(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))));
}

// `size` made small enough for the pixels a drawing is drawn with and cairo's largest side, keeping its
// proportions.
QSize withinSurfaceLimits(QSize size) {
    const double pixels = double(size.width()) * size.height();
    const double scale = std::min({1.0, std::sqrt(double(SvgDrawing::maxDrawnPixels) / pixels),
                                   double(largestSurfaceSide) / std::max(size.width(), size.height())});
    if (scale >= 1.0)
        return size;
    return QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
}

// The picture, or the sentence that names the drawing and why it has none.
Result<QImage> imageOf(const QString &path, Result<SvgDrawing::Drawn> drawn) {
    if (!drawn)
        return Error{drawn.error()};
    if (!drawn->image)
        return Error{drawingFailure(path, drawn->image.error())};
    return std::move(drawn->image);
}

} // namespace

std::optional<QSize> SvgDrawing::size(const QString &path) {
    const Result<QByteArray> document = readDocument(path, CancellationToken());
    if (!document)
        return std::nullopt;
    DrawingProcess process(*document, CancellationToken());
    const Result<QSize> natural = process.naturalSize();
    return natural ? std::optional(*natural) : std::nullopt;
}

Result<QImage> SvgDrawing::render(const QString &path, int maxPixelSize, const CancellationToken &cancellation) {
    return imageOf(path, draw(
        path, [maxPixelSize](QSize natural) { return ImageDecoder::fittedSize(natural, maxPixelSize); },
        cancellation));
}

Result<QImage> SvgDrawing::renderAtLongSide(const QString &path, int longSide,
                                            const CancellationToken &cancellation) {
    return imageOf(path, draw(
        path,
        [longSide](QSize natural) {
            const double scale = double(longSide) / std::max(natural.width(), natural.height());
            return roundedSize(natural.width() * scale, natural.height() * scale);
        },
        cancellation));
}

Result<SvgDrawing::Drawn> SvgDrawing::draw(const QString &path, const SizeChoice &sizeFor,
                                           const CancellationToken &cancellation, DrawingProcess::Share share) {
    const Result<QByteArray> document = readDocument(path, cancellation);
    if (!document)
        return Error{document.error()};
    auto process = std::make_unique<DrawingProcess>(*document, cancellation);
    const Result<QSize> natural = process->naturalSize();
    if (!natural)
        return Error{drawingFailure(path, natural.error())};
    Result<QImage> image = process->draw(withinSurfaceLimits(sizeFor(*natural)), share);
    if (!process->isSetAside())
        process.reset();
    return Drawn{*natural, std::move(image), std::move(process)};
}

} // namespace tarvel
