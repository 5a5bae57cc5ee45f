#include "library/assetfilejournal.h"
#include "library/assetfilenames.h"
#include "library/assetlookup.h"
#include "library/heldfilepaths.h"
#include "library/librarymanager.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sentencetext.h"
#include "platform/softassert.h"
#include "platform/taskhandle.h"
#include "storage/folderurl.h"
#include "storage/pathcomponent.h"

#include <QFileInfo>

// Storing an edited asset, and renaming an asset together with its file.

namespace tarvel {

namespace {

const QString renameFailedOnDisk = QStringLiteral("⚠️ Failed to rename file on disk: ");

bool isOpen(const std::optional<Library> &library, const Uuid &libraryID) {
    return library && library->id == libraryID;
}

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

std::optional<QString> LibraryManager::renameAsset(const Asset &asset, const QString &newName,
                                                   RenameRefused fileRefused) {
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
    // One rename of an asset at a time: the next would move a file from where the first has not yet put it.
    if (m_writesAfterRename.contains(stored.id)) {
        const QString reason = QStringLiteral("its previous rename is still being saved; try again");
        Console::print(renameFailedOnDisk + reason);
        return reason;
    }

    const QString extension = QFileInfo(*oldFile).suffix();
    // Known before anything is stored: the file moves only once the row holds the name, which the window
    // would show meanwhile.
    if (candidateFileName(name, extension, 0).toUtf8().size() > maxFileNameBytes) {
        Console::print(QStringLiteral("⚠️ Failed to rename asset: a file name holds at most %1 bytes")
                           .arg(maxFileNameBytes));
        return std::nullopt;
    }
    const qsizetype lastSlash = stored.filePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = lastSlash < 0 ? QString() : stored.filePath.left(lastSlash + 1);
    // A name is taken by a file, by another asset, also one whose file is missing (two assets on one path
    // would lose the file when either is deleted), and by a name an import on its way chose, claimed until
    // the file moves: claimed before it is looked at, as the import does, so that of the two one finds it
    // taken. The asset's own file does not count as taken, so a name that is already the file's keeps it.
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
    editAssetsInPlace({position}, [&](AssetList &list) {
        list[position].name = name;
        list[position].dateModified = now;
    });
    notifyAssetsDidChange(false);
    if (*newFile == *oldFile) {
        startAssetWriteBack(stored.id, position, QString(), QStringLiteral("⚠️ Failed to update asset name: "));
        return std::nullopt;
    }
    // The asset keeps its path until its file has moved; the new name stays claimed until then.
    m_writesAfterRename.insert(stored.id, {});
    AssetFileJournal::Rename rename{library->databaseURL(), folderPath(library->path), stored, stored, *oldFile,
                                    *newFile};
    startTask(this, [this, rename = std::move(rename), newPath, claimed = std::move(claimed), libraryID = library->id,
                     fileRefused = std::move(fileRefused)](CancellationToken token) mutable -> QCoro::Task<void> {
        const Uuid assetID = rename.renamed.id;
        // The row as the list holds it when the write starts, edits made in the same turn included.
        const std::optional<Asset> current = assetWithID(assetID);
        // Gone already (deleted, or the library closed): nothing to rename.
        if (!current || !isOpen(currentLibrary.get(), libraryID)) {
            settleRename(assetID);
            co_return;
        }
        rename.renamed = *current;
        rename.renamed.filePath = newPath;
        QCoro::Task<AssetFileJournal::RenameResult> renaming = m_fileJournal->renameWithRow(rename);
        const AssetFileJournal::RenameResult renamed = co_await std::move(renaming);
        // With the manager gone the file and its row are settled already: the rest is the list's.
        token.throwIfCancelled();
        applyRename(libraryID, rename, renamed);
        settleRename(assetID);
        if (renamed.outcome == AssetFileJournal::RenameOutcome::fileRefused && fileRefused)
            fileRefused(renamed.reason);
    });
    return std::nullopt;
}

void LibraryManager::applyRename(const Uuid &libraryID, const AssetFileJournal::Rename &rename,
                                 const AssetFileJournal::RenameResult &result) {
    const QString &name = rename.renamed.name;
    const QString &newPath = rename.renamed.filePath;
    switch (result.outcome) {
    case AssetFileJournal::RenameOutcome::renamed:
        Console::print(QStringLiteral("✏️ Renamed asset to: ") + name + QStringLiteral(" (") + newPath +
                       QLatin1Char(')'));
        break;
    case AssetFileJournal::RenameOutcome::rowRefused:
        Console::print(QStringLiteral("⚠️ Failed to update renamed asset: ") + result.reason);
        tellAboutFiles({QStringLiteral("“%1” could not be renamed to “%2”: %3. Its file keeps its name.")
                            .arg(rename.former.name, name, withoutFinalStop(result.reason))});
        break;
    case AssetFileJournal::RenameOutcome::fileRefused:
        Console::print(renameFailedOnDisk + result.reason);
        break;
    }
    // The list is another library's now, or the asset is gone from it.
    if (!isOpen(currentLibrary.get(), libraryID))
        return;
    const bool moved = result.outcome == AssetFileJournal::RenameOutcome::renamed;
    const Asset &former = rename.former;
    // An asset edited whole since (another hand's copy of it stored) keeps that edit.
    const std::optional<Asset> current = assetWithID(rename.renamed.id);
    if (!current)
        return;
    if (moved && current->filePath == former.filePath) {
        editAssetInPlace(current->id, [&](Asset &asset) { asset.filePath = newPath; });
        m_heldFilePaths->move(former.filePath, newPath);
    } else if (!moved && current->name == name && current->dateModified == rename.renamed.dateModified) {
        editAssetInPlace(current->id, [&](Asset &asset) {
            asset.name = former.name;
            asset.dateModified = former.dateModified;
        });
    } else {
        return;
    }
    notifyAssetsDidChange(false);
}

void LibraryManager::settleRename(const Uuid &assetID) {
    const QList<std::function<void()>> waiting = m_writesAfterRename.take(assetID);
    for (const std::function<void()> &write : waiting)
        write();
}

} // namespace tarvel
