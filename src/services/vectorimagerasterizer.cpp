#include "services/vectorimagerasterizer.h"

#include "media/vectorpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tarvel {

bool VectorImageRasterizer::isVectorImage(const QString &path) {
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf") || VectorPicture::isVector(path);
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
