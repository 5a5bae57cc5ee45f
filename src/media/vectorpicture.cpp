/*
 * Draws a PDF page or an SVG drawing through the reader for its format. The PDF test decides, and
 * whatever fails it goes to SvgDrawing. The white variants pass the reader's result through
 * onWhite, which hands a failure on unchanged.
 */
#include "media/vectorpicture.h"

#include "media/imagedecoder.h"
#include "media/pdffirstpage.h"
#include "media/svgdrawing.h"

#include <QPainter>

#include <algorithm>

namespace tarvel {

namespace {

// `drawing`, drawn from `path`, flattened onto white.
Result<QImage> onWhite(const QString &path, const Result<QImage> &drawing) {
    if (!drawing)
        return drawing;
    QImage image(drawing->size(), QImage::Format_RGB32);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("No memory for a picture of %1").arg(path));
    // QImage leaves new pixels uninitialised, so the fill must precede the blending.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, *drawing);
    painter.end();
    return image;
}

} // namespace

bool VectorPicture::isVector(const QString &path) {
    return PdfFirstPage::isPdf(path) || ImageDecoder::isDrawing(path);
}

Result<QImage> VectorPicture::draw(const QString &path, int longSide, const CancellationToken &cancellation) {
    // A side of 0 becomes 1, and one of 10000 becomes 4096. Only the SVG reader gets the
    // cancellation token.
    const int side = std::clamp(longSide, 1, largestSide);
    return PdfFirstPage::isPdf(path) ? PdfFirstPage::renderAtLongSide(path, side)
                                     : SvgDrawing::renderAtLongSide(path, side, cancellation);
}

Result<QImage> VectorPicture::drawOnWhite(const QString &path, int longSide,
                                          const CancellationToken &cancellation) {
    return onWhite(path, draw(path, longSide, cancellation));
}

Result<QImage> VectorPicture::drawOnWhiteWithin(const QString &path, int maxLongSide,
                                                const CancellationToken &cancellation) {
    if (PdfFirstPage::isPdf(path))
        return drawOnWhite(path, maxLongSide, cancellation);
    // Here the side is an upper bound, not a target: a 16-pixel icon with a limit of 1000 stays at
    // 16.
    return onWhite(path, SvgDrawing::render(path, std::clamp(maxLongSide, 1, largestSide), cancellation));
}

} // namespace tarvel
