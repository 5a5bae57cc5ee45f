// Deleting a library folder: what Tarvel made there goes to the trash as one item, and nothing else.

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

QStringList folderEntries(const QString &path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A name for the gathering folder that nothing in `folder` has yet.
QString unusedGatheringPath(const QString &folder) {
    const QDir directory(folder);
    QString path = directory.filePath(gatheredLibraryFolderName);
    for (int number = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++number)
        path = directory.filePath(gatheredLibraryFolderName + QStringLiteral(" %1").arg(number));
    return path;
}

// Moves each item into `into`; on the first that cannot move, those moved go back and the failure says why.
VoidResult gatherItems(const QStringList &items, const QString &into) {
    QStringList moved;
    for (const QString &item : items) {
        const QString target = QDir(into).filePath(QFileInfo(item).fileName());
        if (QDir().rename(item, target)) {
            moved << item;
            continue;
        }
        for (const QString &back : moved)
            QDir().rename(QDir(into).filePath(QFileInfo(back).fileName()), back);
        return VoidResult::failure(tr("\"%1\" could not be moved into \"%2\"")
                                       .arg(QDir::toNativeSeparators(item), QDir::toNativeSeparators(into)));
    }
    return success();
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

bool libraryFolderHoldsOnlyTarvelItems(const QString &folder) {
    if (QFileInfo(folder).isSymLink())
        return false; // the link would go to the trash and the library stay where it points
    const QStringList items = libraryItemsMadeByTarvel(folder);
    return folderEntries(folder).size() == items.size();
}

VoidResult moveLibraryFolderToTrash(const QString &folder, const MoveToTrash &moveToTrash) {
    if (!QFileInfo(folder).isDir())
        return success();
    const auto trash = [&moveToTrash](const QString &path) -> VoidResult {
        if (const VoidResult moved = moveToTrash(path); !moved)
            return VoidResult::failure(tr("\"%1\" could not be moved to the trash: %2")
                                           .arg(QDir::toNativeSeparators(path), moved.error()));
        return success();
    };
    if (libraryFolderHoldsOnlyTarvelItems(folder))
        return trash(QDir::cleanPath(folder)); // a folder URL's path ends in a separator
    const QStringList items = libraryItemsMadeByTarvel(folder);
    if (items.isEmpty())
        return success();
    const QString gathering = unusedGatheringPath(folder);
    if (!QDir().mkdir(gathering))
        return VoidResult::failure(tr("\"%1\" could not be made").arg(QDir::toNativeSeparators(gathering)));
    if (const VoidResult gathered = gatherItems(items, gathering); !gathered) {
        QDir().rmdir(gathering);
        return gathered;
    }
    const VoidResult trashed = trash(gathering);
    if (!trashed) {
        // The library stays whole where it was, to be deleted again or opened.
        QStringList gathered;
        for (const QString &name : folderEntries(gathering))
            gathered << QDir(gathering).filePath(name);
        // What cannot be put back stays gathered, and the user is told where.
        if (const VoidResult back = gatherItems(gathered, folder); !back)
            return VoidResult::failure(trashed.error() + QLatin1Char('\n') + back.error());
        QDir().rmdir(gathering);
    }
    return trashed;
}

} // namespace tarvel
