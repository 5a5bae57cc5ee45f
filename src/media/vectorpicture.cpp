#include "media/vectorpicture.h"

#include "media/imagedecoder.h"
#include "media/pdffirstpage.h"
#include "media/svgdrawing.h"

#include <QPainter>

#include <algorithm>

namespace tarvel {

bool VectorPicture::isVector(const QString &path) {
    return PdfFirstPage::isPdf(path) || ImageDecoder::isDrawing(path);
}

Result<QImage> VectorPicture::draw(const QString &path, int longSide, const CancellationToken &cancellation) {
    const int side = std::clamp(longSide, 1, largestSide);
    return PdfFirstPage::isPdf(path) ? PdfFirstPage::renderAtLongSide(path, side)
                                     : SvgDrawing::renderAtLongSide(path, side, cancellation);
}

Result<QImage> VectorPicture::drawOnWhite(const QString &path, int longSide,
                                          const CancellationToken &cancellation) {
    const Result<QImage> drawing = draw(path, longSide, cancellation);
    if (!drawing)
        return drawing;
    QImage image(drawing->size(), QImage::Format_RGB32);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("No memory for a picture of %1").arg(path));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, *drawing);
    painter.end();
    return image;
}

} // namespace tarvel
