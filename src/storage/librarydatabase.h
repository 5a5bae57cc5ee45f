#pragma once

#include "model/asset.h"
#include "model/assetlist.h"
#include "model/folder.h"
#include "model/smartcollection.h"
#include "model/tag.h"
#include "platform/result.h"
#include "platform/uuid.h"
#include "storage/sqlitepool.h"
#include "storage/unclaimedassetfile.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

// The database of the open library, worked on the calling thread. DatabaseManager runs it on its
// own executor; tests and tools use it directly. At most one database is open at a time.
//
// With no database open, writes do nothing and succeed, and reads give empty lists: the library
// manager relies on that while no library is open.
class LibraryDatabase final {
public:
    LibraryDatabase() = default;
    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;
    ~LibraryDatabase();

    // Closes any open database, creates the file's folder and the file when missing, and brings the
    // schema up to date. When the schema step fails nothing stays open. Reads the unclaimed asset files
    // (takeUnclaimedAssetFiles) before any other call can write.
    VoidResult openDatabase(const QUrl &url);
    VoidResult closeDatabase();

    bool isOpen() const { return m_dbPool != nullptr; }
    std::optional<QUrl> currentDatabaseURL() const { return m_currentDatabaseURL; }
    // The open pool, for tools that read the file through the same connections; null while closed.
    SqlitePool *dbPool() const { return m_dbPool.get(); }

    // The idempotent schema step: creates what is missing and upgrades older layouts in place,
    // deciding each upgrade by the tables and columns present. Runs inside the open's write
    // transaction on the writer connection.
    static VoidResult createTables(SqliteConnection &writer);
    // The schema step's copy of legacy single-folder links into the link table.
    static const QString copyLegacyFolderLinks;

    // Stores the asset's row and its folder and tag links in one transaction.
    VoidResult insertAsset(const Asset &asset);
    // insertAsset for a caller that took the database's URL before it waited: fails, storing nothing, when
    // that database is no longer the open one (the library closed meanwhile), instead of succeeding
    // without a database. In the same transaction it clears the note of the asset's files
    // (noteImportedAssetFiles) and stores the capture the asset was imported from, when it was.
    VoidResult insertAssetInto(const QUrl &databaseURL, const Asset &asset,
                               const std::optional<QString> &captureID = std::nullopt);
    // Rewrites the row of an asset whose file is about to move, from `formerFilePath` to the asset's
    // filePath, and notes in the same transaction where the file lies until it moves: the next open moves a
    // file that a process left there to the row's path (AssetFilesAtOpen::moved). Fails, storing nothing,
    // when that database is no longer the open one or the asset has no row; then nothing may move.
    VoidResult renameAssetInto(const QUrl &databaseURL, const Asset &asset, const QString &formerFilePath);
    // Rewrites the asset's row, as updateAsset, in the database that was open when the caller took its URL,
    // and clears in the same transaction the note of its file: a rename whose file could not move writes its
    // row back to the path the file kept.
    VoidResult updateAssetInto(const QUrl &databaseURL, const Asset &asset);
    // Stores several assets in one transaction: all of them, or none when one fails.
    VoidResult insertAssets(const QList<Asset> &assets);
    // Rewrites the asset's row and replaces its links; fails when the asset was never stored.
    VoidResult updateAsset(const Asset &asset);
    // updateAsset for several assets in one transaction: all of them, or none when one fails.
    VoidResult updateAssets(const QList<Asset> &assets);
    // Deletes the assets' rows, links and capture ids in one transaction, noting their files (each row's
    // filePath and the thumbnails named by its id) in the same transaction: the caller removes the files
    // and then forgets the note, and files a process left behind between the two go at the next open. An
    // id that is not stored is passed over.
    VoidResult deleteAssets(const QList<Uuid> &ids);
    // deleteAssets for a caller that took the database's URL before it waited: fails, deleting nothing,
    // when that database is no longer the open one.
    VoidResult deleteAssetsFrom(const QUrl &databaseURL, const QList<Uuid> &ids);
    VoidResult updateFileHash(const Uuid &id, const QString &hash);
    // Stores several assets' digests in one transaction: all of them, or none when one fails. An asset
    // that is not stored is passed over.
    VoidResult updateFileHashes(const QList<std::pair<Uuid, QString>> &hashes);
    VoidResult updateEmbedding(const Uuid &id, const QByteArray &embedding);
    // Removes several assets' embeddings in one transaction: all of them, or none when one fails.
    VoidResult clearEmbeddings(const QList<Uuid> &ids);

    VoidResult insertFolder(const Folder &folder);
    VoidResult updateFolder(const Folder &folder);
    VoidResult deleteFolder(const Uuid &id);
    VoidResult insertTag(const Tag &tag);
    VoidResult updateTag(const Tag &tag);
    VoidResult deleteTag(const Uuid &id);
    VoidResult insertSmartCollection(const SmartCollection &collection);
    // All in one transaction: either every collection is stored or none is.
    VoidResult insertSmartCollections(const QList<SmartCollection> &collections);
    VoidResult updateSmartCollection(const SmartCollection &collection);
    VoidResult deleteSmartCollection(const Uuid &id);

    // ---- The files of assets on their way in or out (librarydatabase_assetfiles.cpp) ----
    // Notes the files an import is about to write for the asset with this id (its file at filePath under
    // "Library/Assets" and its thumbnails), before it writes them; the insert of its row clears the note.
    // Fails, noting nothing, when that database is no longer the open one: nothing may then be written.
    VoidResult noteImportedAssetFiles(const QUrl &databaseURL, const Uuid &assetID, const QString &filePath);
    // Clears the note of a rename (renameAssetInto) once its file has moved, unless another note of the
    // asset (a deletion's) has taken its place.
    VoidResult forgetMovedAssetFile(const QUrl &databaseURL, const Uuid &assetID, const QString &filePath);
    // Clears the notes of these assets' files, once the files are removed.
    VoidResult forgetAssetFiles(const QList<Uuid> &assetIDs);
    // Clears the notes with these ids as the journal holds them (UnclaimedAssetFile::storedID).
    VoidResult forgetNotes(const QStringList &storedIDs);
    // The noted files whose asset had no row when this database was opened, and the noted moves whose row
    // names another path than the note, with every row's filePath; handed out once. Read by the open itself, so an import noting its files after it is never among them.
    AssetFilesAtOpen takeUnclaimedAssetFiles();
    // The ids of the assets imported from the capture with this normalised id.
    Result<QList<Uuid>> assetsOfCapture(const QString &captureID);

    // Every asset with its links, in the order SQLite returns the rows. Rows that cannot be read
    // (an id that is no UUID, a date that is no date) are left out with a console line, and kept for
    // takeUnreadableAssetRows.
    Result<AssetList> fetchAllAssets();
    // Why each row that the last fetchAllAssets left out could not be read; handed out once.
    QStringList takeUnreadableAssetRows();
    Result<QList<Folder>> fetchAllFolders();
    // Newest first.
    Result<QList<Tag>> fetchAllTags();
    Result<QList<SmartCollection>> fetchAllSmartCollections();
    // The stored embeddings of the assets not in the trash.
    Result<QList<std::pair<Uuid, QByteArray>>> fetchEmbeddings();

private:
    enum class RecordWrite { Insert, Update };
    // Inserts a record's row, or rewrites the row with its id (failing when there is none).
    VoidResult writeRecord(RecordWrite kind, const QString &table, const QStringList &columns,
                           const Result<QList<SqliteValue>> &values);
    VoidResult deleteRecord(const QString &table, const Uuid &id);

    // Runs a write, or succeeds without doing anything while no database is open.
    template <typename Work> VoidResult writeIfOpen(Work &&work) {
        if (!m_dbPool)
            return success();
        return m_dbPool->write(std::forward<Work>(work));
    }
    // Runs a read, or gives an empty list while no database is open.
    template <typename T, typename Work> Result<QList<T>> readIfOpen(Work &&work) {
        if (!m_dbPool)
            return QList<T>();
        return m_dbPool->read(std::forward<Work>(work));
    }

    // Fails unless the database at this URL is the open one.
    VoidResult requireOpen(const QUrl &databaseURL) const;
    // The journal's notes as the open finds them: the files that no asset row claims (with the rows'
    // filePaths), the notes whose asset has its row (their ids as the journal holds them), and the notes
    // whose id is no asset id at all (their row ids in the journal).
    struct NotesAtOpen {
        AssetFilesAtOpen unclaimed;
        QStringList claimedByRows;
        QList<qint64> notAssetIDs;
    };
    Result<NotesAtOpen> readNotesAtOpen();
    // Clears the notes whose ids are no asset ids, by their row ids.
    VoidResult forgetNotesByRow(const QList<qint64> &rowIDs);

    std::unique_ptr<SqlitePool> m_dbPool;
    std::optional<QUrl> m_currentDatabaseURL;
    AssetFilesAtOpen m_unclaimedAtOpen;
    QStringList m_unreadableAssetRows;
};

} // namespace tarvel
