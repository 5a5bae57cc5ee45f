/*
 * Converts library folders between local paths and directory URLs, and compares them by cleaned
 * path.
 */
#include "storage/folderurl.h"

#include <QDir>
#include <QFileInfo>

namespace tarvel {

QUrl folderURL(const QString &localPath) {
    const QString path = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
    // The root "/" already ends in a slash; adding another would give "//".
    return QUrl::fromLocalFile(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
}

QString folderPath(const QUrl &folder) {
    if (!folder.isLocalFile())
        return {};
    return QDir::cleanPath(folder.toLocalFile());
}

bool sameFolder(const QUrl &a, const QUrl &b) {
    if (a.isLocalFile() && b.isLocalFile())
        return folderPath(a) == folderPath(b);
    return a == b;
}

} // namespace tarvel
