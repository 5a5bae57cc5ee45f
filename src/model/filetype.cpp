#include "model/filetype.h"

#include <QString>
#include <QStringList>

namespace tarvel {

FileType fileTypeFromExtension(QStringView extension) {
    static const QStringList videoExtensions{"mp4", "mov", "m4v", "webm", "mkv", "avi"};

    const QString lowered = extension.toString().toLower();
    if (videoExtensions.contains(lowered))
        return FileType::video;
    if (lowered == QLatin1String("gif"))
        return FileType::gif;
    if (lowered == QLatin1String("svg"))
        return FileType::svg;
    if (lowered == QLatin1String("pdf"))
        return FileType::pdf;
    // jpg, jpeg, png, heic, heif, webp, tiff and bmp, and whatever else arrives: the importer treats
    // unknown files as images and lets the image reader decide.
    return FileType::image;
}

} // namespace tarvel
