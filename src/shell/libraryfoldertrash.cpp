// Deleting a library folder: only what Tarvel made there goes to the trash.

#include "shell/libraryfoldertrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvel {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("LibraryFolderTrash", text); }

// The names Tarvel gives the items of a library folder, in the order they are moved: the database files
// before the folders they describe, the settings before the folder that holds them all.
QStringList namesMadeByTarvel() {
    QStringList names;
    for (const QString &database : {QStringLiteral("tarvel.sqlite"), QStringLiteral("quarn.sqlite")}) {
        names << database;
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            names << database + suffix;
    }
    names << QStringLiteral("settings.json") << QStringLiteral("Library");
    return names;
}

bool isEmptyFolder(const QString &path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

VoidResult moveToSystemTrash(const QString &path) {
    QFile file(path);
    if (file.moveToTrash())
        return success();
    return VoidResult::failure(file.errorString());
}

QStringList libraryItemsMadeByTarvel(const QString &folder) {
    const QDir directory(folder);
    QStringList items;
    for (const QString &name : namesMadeByTarvel()) {
        const QString path = directory.filePath(name);
        // A dangling link is still an item of the folder.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            items << path;
    }
    return items;
}

VoidResult moveLibraryFolderToTrash(const QString &folder, const MoveToTrash &moveToTrash) {
    if (!QFileInfo(folder).isDir())
        return success();
    QStringList failures;
    const auto move = [&](const QString &path) {
        if (const VoidResult moved = moveToTrash(path); !moved)
            failures << tr("\"%1\" could not be moved to the trash: %2").arg(QDir::toNativeSeparators(path), moved.error());
    };
    for (const QString &item : libraryItemsMadeByTarvel(folder))
        move(item);
    if (failures.isEmpty() && isEmptyFolder(folder))
        move(folder);
    if (failures.isEmpty())
        return success();
    return VoidResult::failure(failures.join(QLatin1Char('\n')));
}

} // namespace tarvel
