#include "services/vectorimagerasterizer.h"

#include "media/vectorpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tarvel {

bool VectorImageRasterizer::isVectorImage(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool named =
        suffix == QLatin1String("svg") || suffix == QLatin1String("svgz") || suffix == QLatin1String("pdf");
    return named || VectorPicture::isVector(path);
}

std::optional<QImage> VectorImageRasterizer::draw(const QString &path) {
    // Transparent areas read as the page they would be shown on.
    Result<QImage> image = VectorPicture::drawOnWhite(path, longSide);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

std::optional<QString> VectorImageRasterizer::rasterizeToTemporaryPNG(const QString &path) {
    const std::optional<QImage> image = draw(path);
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
