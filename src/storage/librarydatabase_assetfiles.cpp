// The journal of asset files on their way into or out of the library (noted before an import writes them
// and when a deletion removes their rows), and the captures the assets were imported from.

#include "storage/librarydatabase.h"
#include "storage/recordsql.h"

#include <QSet>

namespace tarvel {

VoidResult LibraryDatabase::noteImportedAssetFiles(const QUrl &databaseURL, const Uuid &assetID,
                                                   const QString &filePath) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return writeIfOpen([&](SqliteConnection &db) {
        return db.execute(QStringLiteral("INSERT OR REPLACE INTO assetFileJournal (assetID, filePath) VALUES (?, ?)"),
                          {assetID.toString(), filePath});
    });
}

VoidResult LibraryDatabase::forgetAssetFiles(const QList<Uuid> &assetIDs) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        Result<SqliteStatement> forget = db.prepare(QStringLiteral("DELETE FROM assetFileJournal WHERE assetID = ?"));
        if (!forget)
            return VoidResult::failure(forget.error());
        for (const Uuid &id : assetIDs) {
            if (const VoidResult bound = forget->bind({id.toString()}); !bound)
                return bound;
            if (const VoidResult ran = forget->run(); !ran)
                return ran;
        }
        return success();
    });
}

QList<UnclaimedAssetFile> LibraryDatabase::takeUnclaimedAssetFiles() {
    return std::exchange(m_unclaimedAtOpen, {});
}

Result<QList<UnclaimedAssetFile>> LibraryDatabase::readUnclaimedAssetFiles() {
    using Files = QList<UnclaimedAssetFile>;
    return readIfOpen<UnclaimedAssetFile>([](SqliteConnection &db) -> Result<Files> {
        // Each noted id is looked up through the primary key, so an open reads nothing of the assets while
        // the journal is empty, as it is but after a crash.
        Result<Files> unclaimed = recordsql::selectRecords(
            db, QStringLiteral("assetFileJournal"),
            QStringLiteral("SELECT assetID, filePath FROM assetFileJournal "
                           "WHERE NOT EXISTS (SELECT 1 FROM assets WHERE assets.id = assetFileJournal.assetID)"),
            [](const SqliteStatement &row) -> Result<UnclaimedAssetFile> {
                const Result<Uuid> id = recordsql::readId(row, 0, QStringLiteral("assetID"));
                if (!id)
                    return Result<UnclaimedAssetFile>::failure(id.error());
                return UnclaimedAssetFile{*id, row.text(1), false};
            });
        if (!unclaimed || unclaimed->isEmpty())
            return unclaimed;
        // One pass over the assets for every noted path together: a path has no index, and a pass per
        // file would read a large library once for each file of an emptied trash.
        const Result<QStringList> held = db.selectTexts(
            QStringLiteral("SELECT DISTINCT filePath FROM assets WHERE filePath IN "
                           "(SELECT filePath FROM assetFileJournal)"));
        if (!held)
            return Result<Files>::failure(held.error());
        const QSet<QString> heldPaths(held->cbegin(), held->cend());
        for (UnclaimedAssetFile &file : *unclaimed)
            file.filePathHeld = heldPaths.contains(file.filePath);
        return unclaimed;
    });
}

Result<QList<Uuid>> LibraryDatabase::assetsOfCapture(const QString &captureID) {
    return readIfOpen<Uuid>([&](SqliteConnection &db) -> Result<QList<Uuid>> {
        const Result<QStringList> ids =
            db.selectTexts(QStringLiteral("SELECT assetID FROM assetCaptures WHERE captureID = ?"), {captureID});
        if (!ids)
            return Result<QList<Uuid>>::failure(ids.error());
        QList<Uuid> assets;
        for (const QString &text : *ids) {
            if (const std::optional<Uuid> id = recordsql::parseUuid(text.toUtf8()))
                assets.append(*id);
        }
        return assets;
    });
}

} // namespace tarvel
