#include "services/vectorimagerasterizer.h"

#include "media/pdffirstpage.h"
#include "media/svgreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryFile>

namespace tarvel {

namespace {

bool isPdfDocument(const QString &path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

std::optional<QImage> drawSvg(const QString &path, int longSide) {
    // The renderer would load the files the drawing names.
    if (SvgReferences::fileNamesOtherFiles(path))
        return std::nullopt;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return std::nullopt;
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    if (size.isEmpty())
        size = QSizeF(longSide, longSide);
    size.scale(longSide, longSide, Qt::KeepAspectRatio);
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white); // transparent areas read as the page they would be shown on
    QPainter painter(&image);
    renderer.render(&painter);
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
