#include "services/llamaserverlocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvel {

std::optional<QString> LlamaServerLocator::locate() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString resourcesFolder = QDir::cleanPath(executableFolder + QStringLiteral("/../share/tarvel"));
    return locate(executableFolder, resourcesFolder, qEnvironmentVariable("PATH"));
}

std::optional<QString> LlamaServerLocator::locate(const QString &executableFolder,
                                                  const QString &resourcesFolder, const QString &searchPath) {
    const QString name = QString::fromLatin1(programName);
    for (const QString &folder : {executableFolder, resourcesFolder}) {
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).filePath(name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    const QStringList pathFolders = searchPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (pathFolders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(name, pathFolders);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

bool LlamaServerLocator::isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace tarvel
