#pragma once

#include "model/asset.h"
#include "model/embeddingblocks.h"
#include "platform/result.h"
#include "platform/uuid.h"
#include "storage/arrayblocks.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"
#include "storage/textinterner.h"

#include <QHash>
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
    // The 38 columns in the record's order; "id" first.
    static const QStringList &columns();

    // The row's values in column order. Fails for an asset whose dates cannot be stored.
    static Result<QList<SqliteValue>> fromAsset(const Asset &asset);

    // One row read back, before its links are attached.
    struct Row {
        Asset asset; // `folderIDs` and `tagIDs` empty
        std::optional<Uuid> legacyFolderID;
    };

    // What the rows of one load share: texts and list columns that repeat across assets (one value
    // per distinct text, implicitly shared), the blocks the other texts are written into (see
    // ArrayBlocks) and the blocks the embeddings are copied into (see EmbeddingBlocks). The list and
    // label tables stop growing at `sharedListLimit` distinct texts each, so a library whose lists are
    // all different (palettes) pays a bounded amount for them.
    struct Sharing {
        static constexpr qsizetype sharedListLimit = 4096;
        explicit Sharing(EmbeddingBlocks &embeddings)
            : embeddings(embeddings) {}
        TextInterner texts;
        // A reader of a load fills many blocks with the texts of its rows.
        ArrayBlocks<char16_t> textArrays{ArrayBlockStore::FirstBlock::hugePages};
        QHash<QByteArray, QStringList> stringLists;
        QHash<QByteArray, QList<ScoredTag>> scoredTagLists;
        // The labels column is a list too: the classifier's labels above its threshold, joined, out of
        // a fixed vocabulary, so that pictures of a kind carry the same text. A copy per asset is some
        // 120 bytes: 100,000 assets labelled alike kept 11 MiB of copies of one text.
        QHash<QByteArray, QString> labels;
        EmbeddingBlocks &embeddings; // may be shared with the readers of other rows, on other threads
    };

    // Maps a row of `recordsql::selectAll(table, columns())`. NULL in a column that older layouts
    // lacked reads as its fallback (empty text, empty list, none). Fails, naming the reason, for a
    // row whose id is no UUID or whose dates cannot be read.
    static Result<Row> fromRow(const SqliteStatement &row, Sharing &sharing);
};

} // namespace tarvel
