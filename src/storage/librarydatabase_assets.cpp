/*
 * Stores, rewrites, deletes and reads asset rows together with their tag and folder links. Inserts
 * and updates of whole assets funnel through writeAssets inside one pool write, so a failure on a
 * late asset also undoes the earlier ones. The calls that take a database URL check it first,
 * because a write with no database open succeeds without storing anything. Imports, renames and
 * deletions also change assetFileJournal in the same transaction as the row, which is what lets
 * the next open tell where files were left. Reads give empty lists while no database is open.
 */
#include "platform/freememory.h"
#include "storage/assetlinktable.h"
#include "storage/assetlistload.h"
#include "storage/assetrecord.h"
#include "storage/librarydatabase.h"
#include "storage/recordsql.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvel {

namespace {

// One link row per id, in list order. An id listed twice is linked once: the link is a set, and a
// repeated id must not cost the user the whole edit through a key conflict.
VoidResult insertLinks(SqliteConnection &db, const AssetLinkTable &links, const QString &assetID,
                       const QList<Uuid> &ids) {
    // Returning here spares preparing a statement that would never run; an asset without tags or
    // folders is no error.
    if (ids.isEmpty())
        return success();
    // SQL parameters can stand for values but not for table or column names, so those two are put
    // into the text from the link table's description, while the ids are bound.
    Result<SqliteStatement> insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (assetID, %2) VALUES (?, ?)").arg(links.table, links.linkedColumn));
    if (!insert)
        return VoidResult::failure(insert.error());
    QSet<Uuid> linked;
    for (const Uuid &id : ids) {
        // For the ids A, B, A the third is skipped and two rows are written.
        if (linked.contains(id))
            continue;
        linked.insert(id);
        if (const VoidResult bound = insert->bind({assetID, id.toString()}); !bound)
            return bound;
        if (const VoidResult ran = insert->run(); !ran)
            return ran;
    }
    return success();
}

// Clears the asset's links and writes the given ones, so an empty list leaves it with none. It
// must run inside a transaction: if an insert fails after the delete, only the rollback brings the
// old links back.
VoidResult replaceLinks(SqliteConnection &db, const AssetLinkTable &links, const QString &assetID,
                        const QList<Uuid> &ids) {
    if (const VoidResult deleted =
            db.execute(QStringLiteral("DELETE FROM %1 WHERE assetID = ?").arg(links.table), {assetID});
        !deleted)
        return deleted;
    return insertLinks(db, links, assetID, ids);
}

// Picks both halves of a write, the row's and the links', so that the two cannot be mixed.
enum class AssetWrite { insert, update };

// Each asset's row, inserted or rewritten, with its links; stops at the first failure, which the caller's
// transaction then rolls back whole.
VoidResult writeAssets(SqliteConnection &db, const QList<Asset> &assets, AssetWrite kind) {
    // An insert adds links without deleting any first; an update has to drop the old set, or links
    // the user removed would stay.
    const auto writeLinks = kind == AssetWrite::insert ? insertLinks : replaceLinks;
    for (const Asset &asset : assets) {
        // A value that cannot be turned into a record stops the write before this asset's row is
        // touched; assets earlier in the list are already written by then and depend on the
        // rollback.
        const Result<QList<SqliteValue>> values = AssetRecord::fromAsset(asset);
        if (!values)
            return VoidResult::failure(values.error());
        // The row goes before the links: an update of an asset that was never stored fails here,
        // so no links are written for an id without a row.
        if (const VoidResult written =
                kind == AssetWrite::insert
                    ? recordsql::insert(db, AssetRecord::table, AssetRecord::columns(), *values)
                    : recordsql::updateById(db, AssetRecord::table, AssetRecord::columns(), *values);
            !written)
            return written;
        const QString id = asset.id.toString();
        if (const VoidResult tagged = writeLinks(db, AssetLinkTable::tags, id, asset.tagIDs); !tagged)
            return tagged;
        if (const VoidResult filed = writeLinks(db, AssetLinkTable::folders, id, asset.folderIDs); !filed)
            return filed;
    }
    return success();
}

} // namespace

VoidResult LibraryDatabase::insertAsset(const Asset &asset) {
    return insertAssets({asset});
}

VoidResult LibraryDatabase::insertAssets(const QList<Asset> &assets) {
    return writeIfOpen([&](SqliteConnection &db) { return writeAssets(db, assets, AssetWrite::insert); });
}

VoidResult LibraryDatabase::updateAsset(const Asset &asset) {
    return updateAssets({asset});
}

VoidResult LibraryDatabase::updateAssets(const QList<Asset> &assets) {
    return writeIfOpen([&](SqliteConnection &db) { return writeAssets(db, assets, AssetWrite::update); });
}

// The URL check has to come before writeIfOpen. After a close the current URL is empty and equals
// no URL, so the call fails, whereas writeIfOpen alone would report success for an asset that was
// not stored.
VoidResult LibraryDatabase::insertAssetInto(const QUrl &databaseURL, const Asset &asset,
                                            const std::optional<QString> &captureID) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        if (const VoidResult written = writeAssets(db, {asset}, AssetWrite::insert); !written)
            return written;
        const QString id = asset.id.toString();
        // A failure to store the capture fails the whole import write, taking the new row and its
        // links back with it and leaving the note of the files in place.
        if (captureID) {
            if (const VoidResult noted = db.execute(
                    QStringLiteral("INSERT INTO assetCaptures (assetID, captureID) VALUES (?, ?)"), {id, *captureID});
                !noted)
                return noted;
        }
        // The files are claimed by the row from now on.
        return db.execute(QStringLiteral("DELETE FROM assetFileJournal WHERE assetID = ?"), {id});
    });
}

// The asset already carries its new path, and the note keeps the former one. Renaming a.jpg to
// b.jpg leaves a row with b.jpg and a note with a.jpg; an open that finds the two differing lists
// the file as moved. Once the move is done, forgetMovedAssetFile needs the same former path to
// clear the note.
VoidResult LibraryDatabase::renameAssetInto(const QUrl &databaseURL, const Asset &asset,
                                            const QString &formerFilePath) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        if (const VoidResult written = writeAssets(db, {asset}, AssetWrite::update); !written)
            return written;
        // The row and the note reach the disk together: a process that ends before the file moves leaves
        // the note for the next open, which moves the file to the row's path.
        return db.execute(
            QStringLiteral("INSERT OR REPLACE INTO assetFileJournal (assetID, filePath) VALUES (?, ?)"),
            {asset.id.toString(), formerFilePath});
    });
}

VoidResult LibraryDatabase::updateAssetInto(const QUrl &databaseURL, const Asset &asset) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        if (const VoidResult written = writeAssets(db, {asset}, AssetWrite::update); !written)
            return written;
        // Deletes by id alone, whatever path the note holds, unlike forgetMovedAssetFile, which
        // also compares the path.
        return db.execute(QStringLiteral("DELETE FROM assetFileJournal WHERE assetID = ?"), {asset.id.toString()});
    });
}

VoidResult LibraryDatabase::deleteAssets(const QList<Uuid> &ids) {
    // The order of the statements matters: the note is selected from the asset's row, so run after
    // the row's deletion it would find nothing and the files would go unrecorded. For an id that
    // is not stored the select gives no row, so no note is made and the call still succeeds.
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        // One statement of each kind, run per asset: emptying a trash of thousands of assets stays one
        // short transaction.
        const QStringList statements{
            // Noted from the row itself, in the transaction that deletes it: the note and the row's absence
            // reach the disk together.
            QStringLiteral("INSERT OR REPLACE INTO assetFileJournal (assetID, filePath) "
                           "SELECT id, filePath FROM assets WHERE id = ?"),
            QStringLiteral("DELETE FROM assets WHERE id = ?"),
            // Nothing would read the links of a deleted asset again; they only take up room.
            QStringLiteral("DELETE FROM assetTags WHERE assetID = ?"),
            QStringLiteral("DELETE FROM assetFolders WHERE assetID = ?"),
            QStringLiteral("DELETE FROM assetCaptures WHERE assetID = ?"),
        };
        std::vector<SqliteStatement> prepared;
        for (const QString &statement : statements) {
            Result<SqliteStatement> ready = db.prepare(statement);
            if (!ready)
                return VoidResult::failure(ready.error());
            prepared.push_back(std::move(*ready));
        }
        // Every statement takes the asset's id as its single parameter, so the same binding serves
        // all five. They run in list order for one asset before the next begins; two ids make ten
        // runs.
        for (const Uuid &id : ids) {
            const QString idText = id.toString();
            for (SqliteStatement &statement : prepared) {
                if (const VoidResult bound = statement.bind({idText}); !bound)
                    return bound;
                if (const VoidResult ran = statement.run(); !ran)
                    return ran;
            }
        }
        return success();
    });
}

VoidResult LibraryDatabase::deleteAssetsFrom(const QUrl &databaseURL, const QList<Uuid> &ids) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return deleteAssets(ids);
}

VoidResult LibraryDatabase::updateFileHash(const Uuid &id, const QString &hash) {
    return updateFileHashes({{id, hash}});
}

// An id without a row matches nothing in the UPDATE, which is still a success, so an asset deleted
// while its digest was being computed does not undo the other digests.
VoidResult LibraryDatabase::updateFileHashes(const QList<std::pair<Uuid, QString>> &hashes) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        // Prepared once: a first search of a large library stores a digest for every asset.
        Result<SqliteStatement> update =
            db.prepare(QStringLiteral("UPDATE assets SET fileHash = ? WHERE id = ?"));
        if (!update)
            return VoidResult::failure(update.error());
        for (const auto &[id, hash] : hashes) {
            // The pair holds the id first, but the statement's first parameter is the hash;
            // swapping them would match no row and raise no error.
            if (const VoidResult bound = update->bind({hash, id.toString()}); !bound)
                return bound;
            if (const VoidResult updated = update->run(); !updated)
                return updated;
        }
        return success();
    });
}

// Touches this one column and leaves the links alone, unlike updateAsset. An id that is not stored
// changes nothing and succeeds.
VoidResult LibraryDatabase::updateEmbedding(const Uuid &id, const QByteArray &embedding) {
    return writeIfOpen([&](SqliteConnection &db) {
        return db.execute(QStringLiteral("UPDATE assets SET embedding = ? WHERE id = ?"),
                          {embedding, id.toString()});
    });
}

// Sets the column to NULL, which is what fetchEmbeddings tests to leave an asset out.
VoidResult LibraryDatabase::clearEmbeddings(const QList<Uuid> &ids) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        Result<SqliteStatement> clear =
            db.prepare(QStringLiteral("UPDATE assets SET embedding = NULL WHERE id = ?"));
        if (!clear)
            return VoidResult::failure(clear.error());
        for (const Uuid &id : ids) {
            if (const VoidResult bound = clear->bind({id.toString()}); !bound)
                return bound;
            if (const VoidResult cleared = clear->run(); !cleared)
                return cleared;
        }
        return success();
    });
}

Result<AssetList> LibraryDatabase::fetchAllAssets() {
    if (!m_dbPool)
        return AssetList();
    // Turning 100,000 rows into values is most of an open: it is shared among readers, as many as pay off.
    const int readerCount = std::min(assetlistload::readersWorthStarting(QThread::idealThreadCount()),
                                     SqlitePool::maximumReaderCount);
    Result<SqlitePool::SnapshotReaders> readers = m_dbPool->borrowSnapshotReaders(readerCount);
    if (!readers)
        return Result<AssetList>::failure(readers.error());
    // Emptied before the load so that the reasons describe this load and not an earlier one. If
    // borrowing the readers fails, the previous list is still there.
    m_unreadableAssetRows.clear();
    Result<AssetList> assets = assetlistload::load(*readers, &m_unreadableAssetRows);
    // Runs whether the load succeeded or failed, since the result is checked by the caller.
    returnFreeMemoryToSystem();
    return assets;
}

QStringList LibraryDatabase::takeUnreadableAssetRows() {
    // The exchange leaves an empty list behind, so a second call without a new load returns
    // nothing.
    return std::exchange(m_unreadableAssetRows, {});
}

Result<QList<std::pair<Uuid, QByteArray>>> LibraryDatabase::fetchEmbeddings() {
    using Pair = std::pair<Uuid, QByteArray>;
    return readIfOpen<Pair>([](SqliteConnection &db) -> Result<QList<Pair>> {
        // A row whose isInTrash is NULL is left out too, because NULL = 0 is not true in SQL.
        Result<SqliteStatement> query =
            db.prepare(QStringLiteral("    SELECT id, embedding FROM assets\n"
                                      "    WHERE embedding IS NOT NULL AND isInTrash = 0"));
        if (!query)
            return Result<QList<Pair>>::failure(query.error());
        QList<Pair> pairs;
        // The list is returned only when the rows run out; an error part way discards the pairs
        // gathered so far rather than passing off a partial list as complete.
        for (;;) {
            const Result<bool> row = query->step();
            if (!row)
                return Result<QList<Pair>>::failure(row.error());
            if (!*row)
                return pairs;
            if (query->isNull(0) || query->isNull(1))
                continue;
            // An id that does not parse drops its row without failing the read, and nothing is
            // added to the unreadable rows that fetchAllAssets keeps.
            if (const std::optional<Uuid> id = recordsql::parseAssetId(query->utf8(0)))
                pairs.append({*id, query->blob(1)});
        }
    });
}

} // namespace tarvel
