#include "services/vectorimagerasterizer.h"

#include "media/pdffirstpage.h"
#include "media/svgdrawing.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>

namespace tarvel {

namespace {

bool isPdfDocument(const QString &path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

std::optional<QImage> drawSvg(const QString &path, int longSide) {
    const Result<QImage> drawing = SvgDrawing::renderAtLongSide(path, longSide);
    if (!drawing)
        return std::nullopt;
    QImage image(drawing->size(), QImage::Format_RGB32);
    image.fill(Qt::white); // transparent areas read as the page they would be shown on
    QPainter painter(&image);
    painter.drawImage(0, 0, *drawing);
    painter.end();
    return image;
}

std::optional<QImage> drawPdf(const QString &path, int longSide) {
    Result<QImage> page = PdfFirstPage::renderAtLongSide(path, longSide);
    if (!page)
        return std::nullopt;
    return std::move(*page);
}

} // namespace

bool VectorImageRasterizer::isVectorImage(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("svg") || suffix == QLatin1String("svgz") || isPdfDocument(path);
}

std::optional<QString> VectorImageRasterizer::rasterizeToTemporaryPNG(const QString &path) {
    const std::optional<QImage> image = isPdfDocument(path) ? drawPdf(path, longSide) : drawSvg(path, longSide);
    if (!image)
        return std::nullopt;

    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tarvel-vision-XXXXXX.png")));
    file.setAutoRemove(false);
    if (!file.open() || !image->save(&file, "PNG")) {
        file.remove();
        return std::nullopt;
    }
    return file.fileName();
}

} // namespace tarvel
