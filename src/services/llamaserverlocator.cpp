/*
 * Finds the server program: first in the folder of the running executable, then in the resources
 * folder, then on PATH, and the first hit wins. The overloads without arguments fill in the real
 * folders; the others work only on what they are given.
 */
#include "services/llamaserverlocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvel {

namespace {

// "/opt/app/bin" gives "/opt/app/share/tarvel". The path is worked out as text, so the folder need
// not exist.
QString resourcesFolderBeside(const QString &executableFolder) {
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/tarvel"));
}

} // namespace

std::optional<QString> LlamaServerLocator::locate() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return locate(executableFolder, resourcesFolderBeside(executableFolder), qEnvironmentVariable("PATH"));
}

QString LlamaServerLocator::searchedPlaces() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    return searchedPlaces(executableFolder, resourcesFolderBeside(executableFolder));
}

QString LlamaServerLocator::searchedPlaces(const QString &executableFolder, const QString &resourcesFolder) {
    // Both folders go into one arg() call, so a "%2" inside the first path is not taken for a
    // placeholder.
    return QStringLiteral("beside the program (%1), in %2 or on PATH")
        .arg(QDir::toNativeSeparators(executableFolder), QDir::toNativeSeparators(resourcesFolder));
}

std::optional<QString> LlamaServerLocator::locate(const QString &executableFolder,
                                                  const QString &resourcesFolder, const QString &searchPath) {
    const QString name = QString::fromLatin1(programName);
    for (const QString &folder : {executableFolder, resourcesFolder}) {
        // QDir reads an empty path as the current directory, which would otherwise be searched
        // too.
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).filePath(name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    const QStringList pathFolders = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // findExecutable falls back to the system's own PATH when given no folders, so an empty search
    // path has to end here.
    if (pathFolders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(name, pathFolders);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

bool LlamaServerLocator::isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    // isExecutable alone can also be true for a folder, hence the check for a file.
    return info.isFile() && info.isExecutable();
}

} // namespace tarvel
