/*
 * Joins a stored path to its folder and refuses results outside it, by text alone.
 */
#include "library/libraryassetpath.h"

#include <QDir>

namespace tarvel {

std::optional<QString> assetFileInFolder(const QString &assetsFolder, const QString &filePath) {
    if (filePath.isEmpty() || QDir::isAbsolutePath(filePath) || filePath.contains(QChar(QChar::Null)))
        return std::nullopt;
    const QString folder = QDir::cleanPath(assetsFolder);
    const QString file = QDir::cleanPath(folder + QLatin1Char('/') + filePath);
    // The slash matters: "../Assets2/a.png" cleans to a path that starts with ".../Assets".
    if (!file.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return file;
}

} // namespace tarvel
