#include "library/assetfilejournal.h"
#include "library/assetlookup.h"
#include "library/heldfilepaths.h"
#include "library/labelanalysiscontrol.h"
#include "library/librarymanager.h"
#include "library/thumbnailcachecontrol.h"
#include "platform/console.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <utility>

// The trash (a flag on the asset), restoring from it, and permanent deletion.

namespace tarvel {

namespace {

std::optional<Uuid> libraryID(const std::optional<Library> &library) {
    return library ? std::optional(library->id) : std::nullopt;
}

// Another library is open now, or none: the rows are not in the open database, and the files stay.
QCoro::Task<std::optional<VoidResult>> rowsNotOpen() {
    co_return std::nullopt;
}

// What trashing changed of an asset, to put back should the batch be refused.
struct TrashedAsset {
    bool wasInTrash = false;
    QDateTime dateModified;
};

// A refused batch leaves none of its assets trashed in memory either, so that the list shows what the
// database holds. An asset edited again since keeps that later edit.
void untrashRefusedBatch(const QPointer<LibraryManager> &manager, const Uuid &trashingLibrary,
                         const QHash<Uuid, TrashedAsset> &batch, const QDateTime &trashedAt) {
    if (!manager || libraryID(manager->currentLibrary.get()) != trashingLibrary)
        return;
    const auto untouchedSince = [&](const Asset &asset) {
        return asset.isInTrash && asset.dateModified == trashedAt && batch.contains(asset.id);
    };
    QList<qsizetype> positions;
    {
        const AssetList current = manager->assets.get();
        for (qsizetype position = 0; position < current.size(); ++position) {
            if (untouchedSince(current[position]))
                positions.append(position);
        }
    }
    if (positions.isEmpty())
        return;
    manager->editAssetsInPlace(positions, [&](AssetList &list) {
        for (const qsizetype position : std::as_const(positions)) {
            Asset &asset = list[position];
            const TrashedAsset before = batch.value(asset.id);
            asset.isInTrash = before.wasInTrash;
            asset.dateModified = before.dateModified;
        }
    });
    manager->notifyAssetsDidChange(false);
}

} // namespace

AssetList LibraryManager::trashedAssets() const {
    AssetList trashed;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (asset.isInTrash)
            trashed.append(asset);
    }
    return trashed;
}

void LibraryManager::withdrawFromAnalysis(const Uuid &assetID) {
    cancelVisionProcessing(assetID);
    // The label analysis keeps its pending items on its own executor; the asset leaves them once this runs.
    startTask(this, [labelAnalysis = m_services.labelAnalysis, assetID] {
        return labelAnalysis->removePendingItems(assetID);
    });
}

void LibraryManager::trashAssets(const QList<Uuid> &assetIDs) {
    const std::optional<Uuid> trashingLibrary = libraryID(currentLibrary.get());
    QList<Uuid> found;
    QHash<Uuid, TrashedAsset> batch;
    {
        const AssetList current = assets.get();
        for (const qsizetype position : positionsOfAssets(current, assetIDs)) {
            const Asset &asset = current[position];
            found.append(asset.id);
            batch.insert(asset.id, {asset.isInTrash, asset.dateModified});
        }
    }
    if (!trashingLibrary || found.isEmpty())
        return;
    // Out of the vision queue before the flag changes, so no view sees a trashed asset queued.
    for (const Uuid &assetID : found)
        withdrawFromAnalysis(assetID);
    const QList<AssetEdit> edits = applyAssetEdits(
        found,
        [](Asset &asset) {
            asset.isInTrash = true;
            return true;
        },
        ModifiedDate::renew);
    // One write for the whole batch: trashed one by one, a process killed during a trash of 150 copies
    // left some of them trashed and the rest not.
    startBatchWriteBack(found, QStringLiteral("🗑️ Moved asset to trash"),
                        QStringLiteral("⚠️ Failed to trash asset: "),
                        [manager = QPointer<LibraryManager>(this), library = *trashingLibrary, batch,
                         trashedAt = edits.first().after.dateModified](const QString &) {
                            untrashRefusedBatch(manager, library, batch, trashedAt);
                        });
}

void LibraryManager::moveAssetToTrash(const Uuid &assetID) {
    trashAssets({assetID});
}

void LibraryManager::moveAssetsToTrash(const QSet<Uuid> &assetIDs) {
    trashAssets(assetIDs.values());
    notifyAssetsDidChange(false);
}

void LibraryManager::restoreAssetFromTrash(const Uuid &assetID) {
    restoreAssetsFromTrash(QSet<Uuid>{assetID});
}

void LibraryManager::restoreAssetsFromTrash(const QSet<Uuid> &assetIDs) {
    // Nothing is queued for analysis again.
    editAssets(
        assetIDs.values(),
        [](Asset &asset) {
            asset.isInTrash = false;
            return true;
        },
        QStringLiteral("♻️ Restored asset from trash"),
        QStringLiteral("⚠️ Failed to restore asset: "));
}

void LibraryManager::deleteAssetPermanently(const Uuid &assetID) {
    deleteAssets({assetID});
}

void LibraryManager::deleteAssetsPermanently(const QSet<Uuid> &assetIDs) {
    deleteAssets(assetIDs.values());
}

void LibraryManager::emptyTrash() {
    QList<Uuid> trashedIDs;
    for (const Asset &asset : trashedAssets())
        trashedIDs.append(asset.id);
    deleteAssets(trashedIDs);
    notifyAssetsDidChange(false);
}

void LibraryManager::deleteAssets(const QList<Uuid> &assetIDs) {
    QList<Asset> doomed;
    {
        const AssetList current = assets.get();
        for (const qsizetype position : positionsOfAssets(current, assetIDs))
            doomed.append(current[position]);
    }
    if (doomed.isEmpty())
        return;

    const std::optional<Uuid> deletingLibrary = libraryID(currentLibrary.get());
    QSet<Uuid> doomedIDs;
    for (const Asset &asset : doomed) {
        withdrawFromAnalysis(asset.id);
        m_services.thumbnailCache->removeImages(asset.id);
        doomedIDs.insert(asset.id);
    }
    changeAssets(
        [&doomedIDs](AssetList &list) {
            list.removeIf([&doomedIDs](const Asset &asset) { return doomedIDs.contains(asset.id); });
        },
        std::nullopt);
    QList<Uuid> deletedIDs;
    QList<AssetFileJournal::DoomedAsset> doomedFiles;
    for (const Asset &asset : doomed) {
        m_heldFilePaths->remove(asset.filePath);
        deletedIDs.append(asset.id);
        doomedFiles.append({asset.id, asset.filePath});
    }
    // One write for all of them: deleted one by one, a process killed while the trash of 150 assets was
    // emptied left 19 rows deleted and the rest not, and the files of all of them on the disk for good.
    const std::optional<Library> library = currentLibrary.get();
    const QUrl databaseURL = library ? library->databaseURL() : QUrl();
    const QString libraryFolder = library ? folderPath(library->path) : QString();
    // The rows go first and the files only after them, so that a failed delete never leaves a row whose
    // file is gone: the asset then comes back with the library, file and all. Whether an asset still in
    // the library keeps a file is asked of the list as it is when the files go.
    startRecordWrite(
        [this, deletingLibrary, databaseURL, libraryFolder, deletedIDs,
         doomedFiles](DatabaseManager &) -> QCoro::Task<std::optional<VoidResult>> {
            const std::optional<Uuid> openLibrary = libraryID(currentLibrary.get());
            if (!openLibrary || openLibrary != deletingLibrary)
                return rowsNotOpen();
            return m_fileJournal->deleteRowsThenFiles(
                databaseURL, libraryFolder, doomedFiles,
                [manager = QPointer<LibraryManager>(this)]() -> std::optional<AssetList> {
                    if (!manager)
                        return std::nullopt;
                    return manager->assets.get();
                });
        },
        QStringLiteral("🗑️ Permanently deleted asset"), QStringLiteral("⚠️ Failed to delete asset: "),
        deletedIDs.size());
}

} // namespace tarvel
