// The journal of asset files on their way into, out of or within the library (noted before an import writes
// them, when a deletion removes their rows and when a rename stores its row before moving its file), and the
// captures the assets were imported from.

#include "storage/librarydatabase.h"
#include "storage/recordsql.h"

#include <QHash>

#include <optional>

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

VoidResult LibraryDatabase::forgetMovedAssetFile(const QUrl &databaseURL, const Uuid &assetID,
                                                 const QString &filePath) {
    if (const VoidResult open = requireOpen(databaseURL); !open)
        return open;
    return writeIfOpen([&](SqliteConnection &db) {
        return db.execute(QStringLiteral("DELETE FROM assetFileJournal WHERE assetID = ? AND filePath = ?"),
                          {assetID.toString(), filePath});
    });
}

VoidResult LibraryDatabase::forgetAssetFiles(const QList<Uuid> &assetIDs) {
    // A note read from the library may hold its id in lower case; the key finds either form.
    QStringList storedIDs;
    for (const Uuid &id : assetIDs)
        storedIDs << id.toString() << id.toString().toLower();
    return forgetNotes(storedIDs);
}

VoidResult LibraryDatabase::forgetNotes(const QStringList &storedIDs) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        Result<SqliteStatement> forget = db.prepare(QStringLiteral("DELETE FROM assetFileJournal WHERE assetID = ?"));
        if (!forget)
            return VoidResult::failure(forget.error());
        for (const QString &id : storedIDs) {
            if (const VoidResult bound = forget->bind({id}); !bound)
                return bound;
            if (const VoidResult ran = forget->run(); !ran)
                return ran;
        }
        return success();
    });
}

VoidResult LibraryDatabase::forgetNotesByRow(const QList<qint64> &rowIDs) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        Result<SqliteStatement> forget = db.prepare(QStringLiteral("DELETE FROM assetFileJournal WHERE rowid = ?"));
        if (!forget)
            return VoidResult::failure(forget.error());
        for (const qint64 rowID : rowIDs) {
            if (const VoidResult bound = forget->bind({rowID}); !bound)
                return bound;
            if (const VoidResult ran = forget->run(); !ran)
                return ran;
        }
        return success();
    });
}

AssetFilesAtOpen LibraryDatabase::takeUnclaimedAssetFiles() {
    return std::exchange(m_unclaimedAtOpen, {});
}

Result<LibraryDatabase::NotesAtOpen> LibraryDatabase::readNotesAtOpen() {
    struct Note {
        qint64 rowID = 0;
        std::optional<Uuid> id;
        QString storedID;
        QString filePath;
    };
    return m_dbPool->read([](SqliteConnection &db) -> Result<NotesAtOpen> {
        // An open reads nothing of the assets while the journal is empty, as it is but after a crash.
        const Result<QList<Note>> noted = recordsql::selectRecords(
            db, QStringLiteral("assetFileJournal"),
            QStringLiteral("SELECT rowid, assetID, filePath FROM assetFileJournal"),
            [](const SqliteStatement &row) -> Result<Note> {
                return Note{row.integer(0), recordsql::parseUuid(row.utf8(1)), row.text(1), row.text(2)};
            });
        if (!noted)
            return Result<NotesAtOpen>::failure(noted.error());
        if (noted->isEmpty())
            return NotesAtOpen{};
        // The journal is read from the library itself, which may come from someone else: an id is matched
        // by its value, not its text ("abc…" is the asset "ABC…"). Which files the rows keep is for the
        // sweep to tell by the files themselves, so every row's path goes with the notes. One pass over the
        // assets for every note together.
        QHash<Uuid, QString> livePathsByID;
        QStringList livePaths;
        struct LiveRow {
            std::optional<Uuid> id;
            QString filePath;
        };
        const VoidResult read = recordsql::forEachRecord(
            db, QStringLiteral("assets"), QStringLiteral("SELECT id, filePath FROM assets"),
            [](const SqliteStatement &row) -> Result<LiveRow> {
                return LiveRow{recordsql::parseUuid(row.utf8(0)), row.text(1)};
            },
            [&](LiveRow &&row) {
                if (row.id)
                    livePathsByID.insert(*row.id, row.filePath);
                livePaths.append(std::move(row.filePath));
            });
        if (!read)
            return Result<NotesAtOpen>::failure(read.error());
        NotesAtOpen notes;
        for (const Note &note : *noted) {
            const auto live = note.id ? livePathsByID.constFind(*note.id) : livePathsByID.cend();
            if (!note.id)
                notes.notAssetIDs.append(note.rowID);
            else if (live == livePathsByID.cend())
                notes.unclaimed.unclaimed.append({*note.id, note.storedID, note.filePath});
            else if (*live != note.filePath)
                notes.unclaimed.moved.append({*note.id, note.storedID, note.filePath, *live});
            else
                notes.claimedByRows.append(note.storedID);
        }
        if (!notes.unclaimed.isEmpty())
            notes.unclaimed.liveFilePaths = std::move(livePaths);
        return notes;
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
