#include "library/assetfilejournal.h"
#include "library/assetfilenames.h"
#include "library/assetlookup.h"
#include "library/heldfilepaths.h"
#include "library/librarymanager.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/softassert.h"
#include "storage/folderurl.h"
#include "storage/pathcomponent.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

// Storing an edited asset, and renaming an asset together with its file.

namespace tarvel {

namespace {

const QString renameFailedOnDisk = QStringLiteral("⚠️ Failed to rename file on disk: ");

// The new name becomes a file name in the asset's folder, so it must stay one path component.
bool isSingleFileName(const QString &name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(QChar::Null)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// "Logo.png" for the first candidate, then "Logo (1).png", "Logo (2).png", ...; no dot without extension.
QString candidateFileName(const QString &name, const QString &extension, int counter) {
    const QString dottedExtension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    if (counter == 0)
        return name + dottedExtension;
    // A name that fills the bytes a file name may take loses characters at its end to make room for its
    // number: the rename failed with "File name too long" otherwise.
    return fittedFileName(name, QStringLiteral(" (%1)").arg(counter) + dottedExtension);
}

// A file moved by a rename whose database write may still fail.
struct RenamedFile {
    Uuid libraryID;
    QString libraryFolder;
    QString fromFile; // local paths
    QString toFile;
    QString oldName;
    QString newName;
    QString oldPath; // stored filePath values
    QString newPath;
    // The name the file left, claimed until the write is done, so that the file can go back to it: an import
    // that chose it meanwhile failed with "File exists" once the file went back there.
    std::shared_ptr<const AssetFileNames::Claim> oldFileName;
};

// Moves an asset's file from `fromFile` to `toFile` (local paths), where its row's stored path becomes
// `toPath`, and fails with the system's reason. A removal under way knows the rows as they were when it
// began: a rename beside an Empty Trash took the name of a deleted row whose file was missing, and the
// removal then took the renamed file. The file is held while it moves, so that no removal takes it. A file
// that has the name `toFile` stays: QFile refuses to rename onto it.
VoidResult moveAssetFile(AssetFileJournal &journal, const QString &libraryFolder, const QString &fromFile,
                         const QString &toFile, const QString &toPath) {
    const std::shared_ptr<AssetFileJournal::Hold> moving = journal.holdMovedFile(libraryFolder, toPath);
    QFile file(fromFile);
    if (file.rename(toFile))
        return success();
    return VoidResult::failure(file.errorString());
}

// After the database refused a rename for `reason`, the file goes back to the name the database still
// holds, and so does the asset in memory (and the path it holds): a library reopened later finds the file
// where its row says it is. A file that has taken that name since stays, and the asset's file keeps its new
// one. The user is told either way.
void undoRename(const QPointer<LibraryManager> &manager, HeldFilePaths &held, AssetFileJournal &journal,
                const Uuid &assetID, const RenamedFile &renamed, const QString &reason) {
    const std::optional<Library> library = manager ? manager->currentLibrary.get() : std::nullopt;
    // With the library closed (or the manager gone) only the file needs to go back.
    qsizetype position = -1;
    if (library && library->id == renamed.libraryID) {
        const AssetList current = manager->assets.get();
        position = indexOfAsset(current, assetID);
        // Renamed again or deleted since: the file belongs to that later edit now.
        if (position < 0 || current[position].filePath != renamed.newPath)
            return;
    }
    const QString refused = QStringLiteral("“%1” could not be renamed to “%2”: %3.")
                                .arg(renamed.oldName, renamed.newName, reason);
    const VoidResult movedBack =
        moveAssetFile(journal, renamed.libraryFolder, renamed.toFile, renamed.fromFile, renamed.oldPath);
    if (!movedBack) {
        journal.tell({refused + QStringLiteral(" Its file could not take its name back and stays as “%1”: %2")
                                    .arg(QFileInfo(renamed.toFile).fileName(), movedBack.error())});
        return;
    }
    journal.tell({refused + QStringLiteral(" Its file keeps its name.")});
    if (position < 0)
        return;
    manager->editAssetsInPlace({position}, [&](AssetList &list) {
        list[position].name = renamed.oldName;
        list[position].filePath = renamed.oldPath;
    });
    held.move(renamed.newPath, renamed.oldPath);
    manager->notifyAssetsDidChange(false);
}

} // namespace

void LibraryManager::updateAsset(const Asset &asset) {
    const qsizetype position = indexOfAsset(assets.get(), asset.id);
    if (position < 0)
        return;
    const QString oldPath = assets.get().at(position).filePath;
    editAssetsInPlace({position}, [&](AssetList &list) { list[position] = asset; });
    if (asset.filePath != oldPath)
        m_heldFilePaths->move(oldPath, asset.filePath);
    startAssetWriteBack(asset.id, position, QStringLiteral("💾 Updated asset: ") + asset.name,
                        QStringLiteral("⚠️ Failed to update asset: "));
    notifyAssetsDidChange(false);
}

std::optional<QString> LibraryManager::renameAsset(const Asset &asset, const QString &newName) {
    Asset stored;
    qsizetype position = -1;
    {
        const AssetList current = assets.get();
        position = indexOfAsset(current, asset.id);
        if (position < 0)
            return std::nullopt;
        stored = current[position];
    }
    const std::optional<Library> library = currentLibrary.get();
    if (!library || !assetsDirectory())
        return std::nullopt;
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (!isSingleFileName(name)) {
        // The name itself is not repeated: it may hold the null character.
        Console::print(
            QStringLiteral("⚠️ Failed to rename asset: a file name cannot contain \"/\" or a null "
                           "character, nor be \".\" or \"..\""));
        return std::nullopt;
    }
    const std::optional<QString> oldFile = libraryAssetPath(stored.filePath);
    if (!oldFile) {
        const QString reason =
            QStringLiteral("the stored path \"") + stored.filePath + QStringLiteral("\" is outside the library's Assets folder");
        Console::print(renameFailedOnDisk + reason);
        return reason;
    }

    const QString extension = QFileInfo(*oldFile).suffix();
    const qsizetype lastSlash = stored.filePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = lastSlash < 0 ? QString() : stored.filePath.left(lastSlash + 1);
    // A name is taken by a file, by another asset, also one whose file is missing (two assets on one path
    // would lose the file when either is deleted), and by a name an import on its way chose, claimed until
    // the file moves: claimed before it is looked at, as the import does, so that of the two one finds it
    // taken. The asset's own file does not count as taken, so a name that is already the file's keeps it.
    const std::shared_ptr<HeldFilePaths> held = m_heldFilePaths;
    int counter = 0;
    QString newPath;
    std::optional<QString> newFile;
    std::shared_ptr<AssetFileNames::Claim> claimed;
    const auto isTaken = [&] {
        if (!newFile || *newFile == *oldFile)
            return false;
        claimed = m_assetFileNames->claim(*newFile);
        return !claimed || holdsFilePath(newPath) || QFileInfo::exists(*newFile);
    };
    do {
        newPath = folder + candidateFileName(name, extension, counter++);
        newFile = libraryAssetPath(newPath);
    } while (isTaken());
    // One checked file name in a folder that is inside the library cannot lead out of it.
    TARVEL_ASSERT(newFile, return std::nullopt);

    const QDateTime now = m_clock.now();
    if (*newFile == *oldFile) {
        editAssetsInPlace({position}, [&](AssetList &list) {
            list[position].name = name;
            list[position].dateModified = now;
        });
        startAssetWriteBack(stored.id, position, QString(), QStringLiteral("⚠️ Failed to update asset name: "));
        notifyAssetsDidChange(false);
        return std::nullopt;
    }

    // A new name that differs from the old only in case has claimed the old one with it.
    std::shared_ptr<AssetFileNames::Claim> oldFileName =
        claimed && claimed->covers(*oldFile) ? claimed : m_assetFileNames->claim(*oldFile);
    if (!oldFileName) {
        const QString reason = QStringLiteral("an import is still choosing or writing the name \"") + stored.filePath +
                               QStringLiteral("\"; try again");
        Console::print(renameFailedOnDisk + reason);
        return reason;
    }
    const QString libraryFolder = folderPath(library->path);
    if (const VoidResult moved = moveAssetFile(*m_fileJournal, libraryFolder, *oldFile, *newFile, newPath);
        !moved) {
        Console::print(renameFailedOnDisk + moved.error());
        return moved.error();
    }
    editAssetsInPlace({position}, [&](AssetList &list) {
        list[position].name = name;
        list[position].filePath = newPath;
        list[position].dateModified = now;
    });
    held->move(stored.filePath, newPath);
    const RenamedFile renamed{library->id,     libraryFolder, *oldFile,
                              *newFile,        stored.name,   name,
                              stored.filePath, newPath,       std::move(oldFileName)};
    startAssetWriteBack(
        stored.id, position,
        QStringLiteral("✏️ Renamed asset to: ") + name + QStringLiteral(" (") + newPath +
            QLatin1Char(')'),
        QStringLiteral("⚠️ Failed to update renamed asset: "),
        [manager = QPointer<LibraryManager>(this), held, journal = m_fileJournal, assetID = stored.id,
         renamed](const QString &reason) { undoRename(manager, *held, *journal, assetID, renamed, reason); });
    notifyAssetsDidChange(false);
    return std::nullopt;
}

} // namespace tarvel
