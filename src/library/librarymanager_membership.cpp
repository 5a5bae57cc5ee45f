#include "library/assetlookup.h"
#include "library/librarymanager.h"
#include "library/searchindex.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "storage/databasemanager.h"

#include <utility>

// Folder and tag membership, favourites, and the asset write-back task that every asset edit shares.

namespace tarvel {

namespace {

// Reports success itself, because only the write knows whether there was anything to write: the line
// once for each of the `records` written.
QCoro::Task<VoidResult> writeAndReport(QCoro::Task<std::optional<VoidResult>> write, QString successLine,
                                       qsizetype records = 1) {
    const std::optional<VoidResult> written = co_await std::move(write);
    if (!written)
        co_return success();
    if (*written && !successLine.isEmpty()) {
        for (qsizetype record = 0; record < records; ++record)
            Console::print(successLine);
    }
    co_return *written;
}

// Writes the assets in one transaction; none to write when the list is empty.
QCoro::Task<std::optional<VoidResult>>
updateStoredAssets(DatabaseManager &database, QList<Asset> assets,
                   std::function<void(const QString &reason)> afterFailedWrite) {
    if (assets.isEmpty())
        co_return std::nullopt;
    const VoidResult written = co_await database.updateAssets(std::move(assets));
    if (!afterFailedWrite)
        co_return written;
    if (!written) {
        afterFailedWrite(written.error());
        co_return written;
    }
    // A write that reached the database after it closed (the library closing meanwhile) did nothing; for an
    // edit that can be undone that is a refusal too, though there is no error to print.
    const std::optional<QUrl> openDatabase = co_await database.currentDatabaseURL();
    if (!openDatabase) {
        afterFailedWrite(QStringLiteral("The library's database closed before the change was stored"));
        co_return std::nullopt;
    }
    co_return written;
}

// The console lines of one kind of asset edit.
struct EditLines {
    QString success; // empty: success is not reported
    QString failurePrefix;
};

const EditLines addedToFolder{QStringLiteral("📦 Added asset to folder"),
                              QStringLiteral("⚠️ Failed to add asset to folder: ")};
const EditLines removedFromFolder{QStringLiteral("📦 Removed asset from folder"),
                                  QStringLiteral("⚠️ Failed to remove asset from folder: ")};
const EditLines movedBetweenFolders{QStringLiteral("📦 Moved asset between folders"),
                                    QStringLiteral("⚠️ Failed to move asset between folders: ")};

// The membership changes. Each says whether it changed the asset; an unchanged asset is neither stamped
// nor written.

std::function<bool(Asset &)> addingFolder(const Uuid &folderID) {
    return [folderID](Asset &asset) {
        if (asset.folderIDs.contains(folderID))
            return false;
        asset.folderIDs.append(folderID);
        return true;
    };
}

std::function<bool(Asset &)> removingFolder(const Uuid &folderID) {
    return [folderID](Asset &asset) {
        return asset.folderIDs.removeAll(folderID) > 0;
    };
}

std::function<bool(Asset &)> movingBetweenFolders(const std::optional<Uuid> &fromFolderID,
                                                  const std::optional<Uuid> &toFolderID) {
    return [fromFolderID, toFolderID](Asset &asset) {
        QList<Uuid> moved = asset.folderIDs;
        if (fromFolderID)
            moved.removeAll(*fromFolderID);
        if (toFolderID && !moved.contains(*toFolderID))
            moved.append(*toFolderID);
        if (moved == asset.folderIDs)
            return false;
        asset.folderIDs = std::move(moved);
        return true;
    };
}

} // namespace

void LibraryManager::startRecordWrite(RecordWrite write, QString successLine, QString failurePrefix,
                                      qsizetype records) {
    startDatabaseWrite(
        [write = std::move(write), successLine = std::move(successLine), records](DatabaseManager &database) {
            return writeAndReport(write(database), successLine, records);
        },
        QString(), std::move(failurePrefix));
}

void LibraryManager::startAssetWriteBack(const Uuid &assetID, qsizetype position, QString successLine,
                                         QString failurePrefix, AfterFailedWrite afterFailedWrite) {
    // Written now, an edit of an asset whose rename is under way carried a name and path that the rename
    // may yet give back: a favourite queued beside a refused rename stored the path of a file that was
    // never moved there.
    if (const auto renaming = m_writesAfterRename.find(assetID); renaming != m_writesAfterRename.end()) {
        renaming->append([this, assetID, successLine = std::move(successLine),
                          failurePrefix = std::move(failurePrefix),
                          afterFailedWrite = std::move(afterFailedWrite)] {
            startAssetWriteBack(assetID, -1, successLine, failurePrefix, afterFailedWrite);
        });
        return;
    }
    // The asset is looked up when the task runs, by id: positions shift when assets are deleted meanwhile.
    startRecordWrite(
        [this, assetID, position, afterFailedWrite = std::move(afterFailedWrite)](DatabaseManager &database) {
            const AssetList current = assets.get();
            const qsizetype found = position >= 0 && position < current.size() && current[position].id == assetID
                                        ? position
                                        : indexOfAsset(current, assetID);
            return updateStoredAssets(database, found < 0 ? QList<Asset>() : QList<Asset>{current[found]},
                                      afterFailedWrite);
        },
        std::move(successLine), std::move(failurePrefix));
}

void LibraryManager::startBatchWriteBack(QList<Uuid> assetIDs, QString successLine, QString failurePrefix,
                                         AfterFailedWrite afterFailedWrite) {
    // As startAssetWriteBack: the batch waits, whole, for each rename under way among its assets.
    for (const Uuid &assetID : std::as_const(assetIDs)) {
        if (const auto renaming = m_writesAfterRename.find(assetID); renaming != m_writesAfterRename.end()) {
            renaming->append([this, assetIDs = std::move(assetIDs), successLine = std::move(successLine),
                              failurePrefix = std::move(failurePrefix),
                              afterFailedWrite = std::move(afterFailedWrite)] {
                startBatchWriteBack(assetIDs, successLine, failurePrefix, afterFailedWrite);
            });
            return;
        }
    }
    startDatabaseWrite(
        [this, assetIDs = std::move(assetIDs), successLine = std::move(successLine),
         afterFailedWrite = std::move(afterFailedWrite)](DatabaseManager &database) {
            QList<Asset> batch;
            {
                const AssetList current = assets.get();
                for (const qsizetype position : positionsOfAssets(current, assetIDs))
                    batch.append(current[position]);
            }
            const qsizetype records = batch.size();
            return writeAndReport(updateStoredAssets(database, std::move(batch), afterFailedWrite),
                                  successLine, records);
        },
        QString(), std::move(failurePrefix));
}

QList<LibraryManager::AssetEdit> LibraryManager::applyAssetEdits(const QList<Uuid> &assetIDs,
                                                                 const std::function<bool(Asset &)> &change,
                                                                 ModifiedDate modifiedDate) {
    QList<AssetEdit> edits;
    bool searchedFieldsKept = true;
    {
        // This copy of the list is gone before the list changes, so that the change does not copy the
        // chunks it writes.
        const AssetList current = assets.get();
        for (const qsizetype position : positionsOfAssets(current, assetIDs)) {
            Asset edited = current[position];
            if (change(edited)) {
                searchedFieldsKept = searchedFieldsKept && SearchIndex::searchesAlike(current[position], edited);
                edits.append({position, std::move(edited)});
            }
        }
    }
    if (edits.isEmpty())
        return edits;
    if (modifiedDate == ModifiedDate::renew) {
        const QDateTime now = m_clock.now();
        for (AssetEdit &edit : edits)
            edit.after.dateModified = now;
    }
    const quint64 revisionBefore = m_assetAppendLog.revision();
    QList<qsizetype> positions;
    for (const AssetEdit &edit : std::as_const(edits))
        positions.append(edit.position);
    editAssetsInPlace(positions, [&edits](AssetList &list) {
        for (const AssetEdit &edit : std::as_const(edits))
            list[edit.position] = edit.after;
    });
    if (searchedFieldsKept)
        keepSearchIndexAcross(revisionBefore);
    return edits;
}

void LibraryManager::editAssets(const QList<Uuid> &assetIDs, const std::function<bool(Asset &)> &change,
                                const QString &successLine, const QString &failurePrefix,
                                ModifiedDate modifiedDate) {
    for (const AssetEdit &edit : applyAssetEdits(assetIDs, change, modifiedDate))
        startAssetWriteBack(edit.after.id, edit.position, successLine, failurePrefix);
}

void LibraryManager::addAssetToFolder(const Uuid &assetID, const Uuid &folderID) {
    editAssets({assetID}, addingFolder(folderID), addedToFolder.success, addedToFolder.failurePrefix);
}

void LibraryManager::addAssetsToFolder(const QSet<Uuid> &assetIDs, const Uuid &folderID) {
    editAssets(assetIDs.values(), addingFolder(folderID), addedToFolder.success, addedToFolder.failurePrefix);
}

void LibraryManager::removeAssetFromFolder(const Uuid &assetID, const Uuid &folderID) {
    editAssets({assetID}, removingFolder(folderID), removedFromFolder.success,
               removedFromFolder.failurePrefix);
}

void LibraryManager::removeAssetsFromFolder(const QSet<Uuid> &assetIDs, const Uuid &folderID) {
    editAssets(assetIDs.values(), removingFolder(folderID), removedFromFolder.success,
               removedFromFolder.failurePrefix);
}

void LibraryManager::moveAssetBetweenFolders(const Uuid &assetID, const std::optional<Uuid> &fromFolderID,
                                             const std::optional<Uuid> &toFolderID) {
    editAssets({assetID}, movingBetweenFolders(fromFolderID, toFolderID), movedBetweenFolders.success,
               movedBetweenFolders.failurePrefix);
}

void LibraryManager::moveAssetsBetweenFolders(const QSet<Uuid> &assetIDs,
                                              const std::optional<Uuid> &fromFolderID,
                                              const std::optional<Uuid> &toFolderID) {
    editAssets(assetIDs.values(), movingBetweenFolders(fromFolderID, toFolderID), movedBetweenFolders.success,
               movedBetweenFolders.failurePrefix);
}

void LibraryManager::toggleFavorite(const Uuid &assetID) {
    editAssets(
        {assetID},
        [](Asset &asset) {
            asset.isFavorite = !asset.isFavorite;
            return true;
        },
        QString(), QStringLiteral("⚠️ Failed to toggle favorite: "));
}

void LibraryManager::addTagToAssets(const QSet<Uuid> &assetIDs, const Uuid &tagID) {
    editAssets(
        assetIDs.values(),
        [tagID](Asset &asset) {
            if (asset.tagIDs.contains(tagID))
                return false;
            asset.tagIDs.append(tagID);
            return true;
        },
        QString(), QStringLiteral("⚠️ Failed to add tag to asset: "));
}

void LibraryManager::removeTagFromAssets(const QSet<Uuid> &assetIDs, const Uuid &tagID) {
    // Unlike the other membership edits, every asset found is stamped and written, carrying the tag or not.
    editAssets(
        assetIDs.values(),
        [tagID](Asset &asset) {
            asset.tagIDs.removeAll(tagID);
            return true;
        },
        QString(), QStringLiteral("⚠️ Failed to remove tag from asset: "));
}

void LibraryManager::removeAllTagsFromAssets(const QSet<Uuid> &assetIDs) {
    editAssets(
        assetIDs.values(),
        [](Asset &asset) {
            if (asset.tagIDs.isEmpty())
                return false;
            asset.tagIDs.clear();
            return true;
        },
        QString(), QStringLiteral("⚠️ Failed to remove tags from asset: "));
    notifyAssetsDidChange(false);
}

} // namespace tarvel
