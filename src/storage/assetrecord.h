#pragma once

#include "model/asset.h"
#include "platform/result.h"
#include "platform/uuid.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"
#include "storage/textinterner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

// An asset as one row of the `assets` table. The folder and tag links live in their own tables;
// the row keeps only the legacy single-folder column `folderID` (the first folder, or NULL).
class AssetRecord final {
public:
    static const QString table;
    // The 37 columns in the record's order; "id" first.
    static const QStringList &columns();

    // The row's values in column order. Fails for an asset whose dates cannot be stored.
    static Result<QList<SqliteValue>> fromAsset(const Asset &asset);

    // One row read back, before its links are attached.
    struct Row {
        Asset asset;       // `folderIDs` and `tagIDs` empty
        QByteArray idText; // the stored id, exactly as the link tables hold it
        std::optional<Uuid> legacyFolderID;
    };

    // Maps a row of `recordsql::selectAll(table, columns())`. NULL in a column that older layouts
    // lacked reads as its fallback (empty text, empty list, none). Fails, naming the reason, for a
    // row whose id is no UUID or whose dates cannot be read. Texts that repeat across assets are
    // shared through `texts`.
    static Result<Row> fromRow(const SqliteStatement &row, TextInterner &texts);
};

} // namespace tarvel
