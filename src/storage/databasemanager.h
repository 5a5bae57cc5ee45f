#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "model/folder.h"
#include "model/smartcollection.h"
#include "model/tag.h"
#include "platform/actorexecutor.h"
#include "platform/result.h"
#include "platform/uuid.h"
#include "storage/librarydatabase.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

namespace tarvel {

// The one database service of the open library, an actor: its operations run one at a time on its
// own thread, each as one synchronous LibraryDatabase call, so opening, closing, reads and writes
// never overlap. Callers co_await each operation and resume on their own thread. Only the library
// manager calls it.
class DatabaseManager final {
public:
    DatabaseManager() = default;
    Q_DISABLE_COPY_MOVE(DatabaseManager)

    static DatabaseManager &shared();

    QCoro::Task<VoidResult> openDatabase(QUrl url);
    QCoro::Task<VoidResult> closeDatabase();
    QCoro::Task<std::optional<QUrl>> currentDatabaseURL();

    QCoro::Task<VoidResult> insertAsset(Asset asset);
    // See LibraryDatabase::insertAssetInto.
    QCoro::Task<VoidResult> insertAssetInto(QUrl databaseURL, Asset asset,
                                            std::optional<QString> captureID = std::nullopt);
    QCoro::Task<VoidResult> updateAsset(Asset asset);
    // In one transaction: either every asset is stored or none is.
    QCoro::Task<VoidResult> updateAssets(QList<Asset> assets);
    // See LibraryDatabase::renameAssetInto, updateAssetInto and forgetMovedAssetFile.
    QCoro::Task<VoidResult> renameAssetInto(QUrl databaseURL, Asset asset, QString formerFilePath);
    QCoro::Task<VoidResult> updateAssetInto(QUrl databaseURL, Asset asset);
    QCoro::Task<VoidResult> forgetMovedAssetFile(QUrl databaseURL, Uuid assetID, QString filePath);
    // See LibraryDatabase::deleteAssetsFrom.
    QCoro::Task<VoidResult> deleteAssetsFrom(QUrl databaseURL, QList<Uuid> ids);
    // See LibraryDatabase::noteImportedAssetFiles, forgetAssetFiles, forgetNotes and takeUnclaimedAssetFiles.
    QCoro::Task<VoidResult> noteImportedAssetFiles(QUrl databaseURL, Uuid assetID, QString filePath);
    QCoro::Task<VoidResult> forgetAssetFiles(QList<Uuid> assetIDs);
    QCoro::Task<VoidResult> forgetNotes(QStringList storedIDs);
    QCoro::Task<AssetFilesAtOpen> takeUnclaimedAssetFiles();
    QCoro::Task<Result<QList<Uuid>>> assetsOfCapture(QString captureID);
    // In one transaction: either every digest is stored or none is.
    QCoro::Task<VoidResult> updateFileHashes(QList<std::pair<Uuid, QString>> hashes);
    QCoro::Task<VoidResult> updateEmbedding(Uuid id, QByteArray embedding);
    // In one transaction: either every embedding is removed or none is.
    QCoro::Task<VoidResult> clearEmbeddings(QList<Uuid> ids);
    QCoro::Task<VoidResult> insertFolder(Folder folder);
    QCoro::Task<VoidResult> updateFolder(Folder folder);
    QCoro::Task<VoidResult> deleteFolder(Uuid id);
    QCoro::Task<VoidResult> insertTag(Tag tag);
    QCoro::Task<VoidResult> updateTag(Tag tag);
    QCoro::Task<VoidResult> deleteTag(Uuid id);
    // In one transaction: either every collection is stored or none is.
    QCoro::Task<VoidResult> insertSmartCollections(QList<SmartCollection> collections);
    QCoro::Task<VoidResult> updateSmartCollection(SmartCollection collection);
    QCoro::Task<VoidResult> deleteSmartCollection(Uuid id);

    QCoro::Task<Result<AssetList>> fetchAllAssets();
    // See LibraryDatabase::takeUnreadableAssetRows.
    QCoro::Task<QStringList> takeUnreadableAssetRows();
    QCoro::Task<Result<QList<Folder>>> fetchAllFolders();
    QCoro::Task<Result<QList<Tag>>> fetchAllTags();
    QCoro::Task<Result<QList<SmartCollection>>> fetchAllSmartCollections();
    QCoro::Task<Result<QList<std::pair<Uuid, QByteArray>>>> fetchEmbeddings();

private:
    // Runs `operation` on the database, on the actor's thread.
    template <typename Operation, typename... Args> auto run(Operation operation, Args... args) {
        return m_actor.call(operation, &m_database, std::move(args)...);
    }

    LibraryDatabase m_database;                               // touched only on the actor's thread
    ActorExecutor m_actor{QStringLiteral("DatabaseManager")}; // last: stops before the database goes
};

} // namespace tarvel
