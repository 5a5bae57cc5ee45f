/*
 * Tells vector files by their path and draws them on white, either as an image in memory or as a
 * temporary PNG file.
 */
#include "services/vectorimagerasterizer.h"

#include "media/vectorpicture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tarvel {

bool VectorImageRasterizer::isVectorImage(const QString &path) {
    // The suffix is lowercased, so "Scan.PDF" counts too.
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf") || VectorPicture::isVector(path);
}

Result<QImage> VectorImageRasterizer::draw(const QString &path) {
    // Transparent areas read as the page they would be shown on.
    return VectorPicture::drawOnWhite(path, longSide);
}

Result<QString> VectorImageRasterizer::rasterizeToTemporaryPNG(const QString &path) {
    const Result<QImage> image = draw(path);
    if (!image)
        return Result<QString>::failure(image.error());

    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tarvel-vision-XXXXXX.png")));
    // The file must outlive this object, so deleting it after a success falls to the caller.
    file.setAutoRemove(false);
    if (!file.open() || !image->save(&file, "PNG")) {
        // Read before remove(), which could change the error.
        const QString reason = file.errorString();
        file.remove();
        return Result<QString>::failure(QStringLiteral("The drawn picture could not be saved: ") + reason);
    }
    return file.fileName();
}

} // namespace tarvel
