/*
 * Turns assets into rows of column values for the assets table and reads such rows back into
 * assets. Both directions rest on one column order, held by the enum, the name list and the value
 * list alike. Reading checks the id and the two required dates first and gives up the row if one
 * fails; other unreadable values fall back to a default or to nothing. What a read shares between
 * rows (interned texts, decoded lists, blocks of memory) lives in the caller's Sharing, which is
 * changed without a lock, so one thread at a time may use it.
 */
#include "storage/assetrecord.h"

#include "storage/databasedate.h"
#include "storage/jsoncolumn.h"
#include "storage/plainurltext.h"
#include "storage/recordsql.h"

#include <algorithm>

namespace tarvel {

namespace {

// Positions in `AssetRecord::columns()`.
enum Column {
    // Counts from 0 with no gaps, since each value doubles as an index into the selected row. A
    // column inserted here has to go in at the same place in `columns()` and in the values of
    // `fromAsset`, or every later column is read from its neighbour.
    Id,
    Name,
    FileTypeColumn,
    FilePath,
    FileHash,
    FileSize,
    Width,
    Height,
    Duration,
    FolderID,
    IsFavorite,
    IsInTrash,
    Notes,
    Rating,
    ColorPalette,
    AiLabels,
    OcrText,
    Embedding,
    AiPlatform,
    AiSurface,
    AiScreenType,
    AiContentSubtype,
    AiColorScheme,
    AiNavPattern,
    AiComponentsCoreJSON,
    AiComponentsFreeJSON,
    AiCaption,
    AiConfidence,
    AiModelId,
    AiProcessedAt,
    AiSummary,
    UiElementTagsJSON,
    HighLevelTagsJSON,
    SourceURL,
    SourceTitle,
    DateAdded,
    DateModified,
    AnalysisFailureJSON,
    // Has to stay last: its value is the number of columns only because the names above count up
    // from 0.
    ColumnCount
};

// The value a column's text holds (a JSON list, the labels), decoded once per distinct text while `seen`
// has room.
template <typename Value, typename Decode>
Value sharedValue(QHash<QByteArray, Value> &seen, QByteArrayView text, Decode decode) {
    // The key wraps the row's bytes without copying them, so a hit allocates no key. It serves for
    // this lookup alone and is never stored.
    const auto found = seen.constFind(QByteArray::fromRawData(text.data(), text.size()));
    if (found != seen.cend())
        return *found;
    Value value = decode(text);
    // Past the limit a new text is still decoded, just not remembered, which bounds the memory the
    // cache takes. The stored key is a deep copy because the row's bytes do not outlive the step
    // to the next row.
    if (seen.size() < AssetRecord::Sharing::sharedListLimit)
        seen.insert(text.toByteArray(), value);
    return value;
}

} // namespace

const QString AssetRecord::table = QStringLiteral("assets");

const QStringList &AssetRecord::columns() {
    // Built once, on the first call; the language makes that safe even when several reader threads
    // arrive together.
    static const QStringList names{
        "id",
        "name",
        "fileType",
        "filePath",
        "fileHash",
        "fileSize",
        "width",
        "height",
        "duration",
        "folderID",
        "isFavorite",
        "isInTrash",
        "notes",
        "rating",
        "colorPalette",
        "aiLabels",
        "ocrText",
        "embedding",
        "aiPlatform",
        "aiSurface",
        "aiScreenType",
        "aiContentSubtype",
        "aiColorScheme",
        "aiNavPattern",
        "aiComponentsCoreJSON",
        "aiComponentsFreeJSON",
        "aiCaption",
        "aiConfidence",
        "aiModelId",
        "aiProcessedAt",
        "aiSummary",
        "uiElementTagsJSON",
        "highLevelTagsJSON",
        "sourceURL",
        "sourceTitle",
        "dateAdded",
        "dateModified",
        "analysisFailureJSON",
    };
    // Catches a change to the enum only. The names above and the values in `fromAsset` are not
    // counted here and must be kept in step by hand.
    static_assert(ColumnCount == 38);
    return names;
}

// Fails when a date has no text form, so no partial row is handed back. An absent analysis date is
// fine and is stored as NULL.
Result<QList<SqliteValue>> AssetRecord::fromAsset(const Asset &asset) {
    using Outcome = Result<QList<SqliteValue>>;
    const Result<QString> dateAdded = recordsql::dateText(asset.dateAdded, columns().at(DateAdded));
    const Result<QString> dateModified = recordsql::dateText(asset.dateModified, columns().at(DateModified));
    if (!dateAdded)
        return Outcome::failure(dateAdded.error());
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    std::optional<QString> aiProcessedAt;
    if (asset.aiProcessedAt) {
        const Result<QString> text = recordsql::dateText(*asset.aiProcessedAt, columns().at(AiProcessedAt));
        if (!text)
            return Outcome::failure(text.error());
        aiProcessedAt = *text;
    }
    std::optional<QString> sourceURL;
    if (asset.sourceURL)
        sourceURL = asset.sourceURL.encodedText();
    // The column has room for one folder, so an asset in three folders records the first here. The
    // load falls back on it only for an asset that got no folder from the link table.
    std::optional<QString> legacyFolderID;
    if (!asset.folderIDs.isEmpty())
        legacyFolderID = asset.folderIDs.first().toString();

    const auto jsonText = [](const QByteArray &utf8) {
        return QString::fromUtf8(utf8);
    };
    // Matched to columns by position alone, in the order of `Column`.
    QList<SqliteValue> values{
        asset.id.toString(),
        asset.name,
        fileTypeRawValues.text(asset.fileType),
        asset.filePath,
        asset.fileHash,
        asset.fileSize,
        asset.width,
        asset.height,
        asset.duration,
        legacyFolderID,
        asset.isFavorite,
        asset.isInTrash,
        asset.notes,
        asset.rating,
        jsonText(jsoncolumn::encodeStrings(asset.colorPalette)),
        asset.aiLabels,
        asset.ocrText,
        asset.embedding,
        asset.aiPlatform,
        asset.aiSurface,
        asset.aiScreenType,
        asset.aiContentSubtype,
        asset.aiColorScheme,
        asset.aiNavPattern,
        jsonText(jsoncolumn::encodeStrings(asset.aiComponentsCore)),
        jsonText(jsoncolumn::encodeStrings(asset.aiComponentsFree)),
        asset.aiCaption,
        asset.aiConfidence,
        asset.aiModelId,
        aiProcessedAt,
        asset.aiSummary,
        jsonText(ScoredTag::encodeList(asset.uiElementTags)),
        jsonText(ScoredTag::encodeList(asset.highLevelTags)),
        sourceURL,
        asset.sourceTitle,
        *dateAdded,
        *dateModified,
        asset.analysisFailure ? std::optional(jsonText(asset.analysisFailure->encoded())) : std::nullopt,
    };
    return values;
}

Result<AssetRecord::Row> AssetRecord::fromRow(const SqliteStatement &row, Sharing &sharing) {
    TextInterner &texts = sharing.texts;
    // Rows with the same JSON text get copies of one decoded list, which share their data until
    // one is changed.
    const auto strings = [&](Column column) {
        return sharedValue(sharing.stringLists, row.utf8(column),
                          [&texts](QByteArrayView json) { return jsoncolumn::decodeStrings(json, texts); });
    };
    const auto scoredTags = [&](Column column) {
        return sharedValue(sharing.scoredTagLists, row.utf8(column),
                          [&texts](QByteArrayView json) { return jsoncolumn::decodeScoredTags(json, texts); });
    };
    // NULL reads as empty text, 0 and an empty list, so the columns older layouts lacked need no
    // special case.
    const auto text = [&](Column column) {
        return textInBlocks(sharing.textArrays, row.utf8(column));
    };
    const auto optionalText = [&](Column column) {
        return row.isNull(column) ? std::nullopt : std::optional<QString>(text(column));
    };
    // For columns whose few values recur across rows: equal texts come from the interner instead
    // of taking block space per row.
    const auto sharedText = [&](Column column) {
        return row.isNull(column) ? std::nullopt : std::optional<QString>(texts.intern(row.utf8(column)));
    };
    // Checked before anything else is decoded, so a refused row leaves nothing in the caches or
    // text blocks.
    const Result<Uuid> id = recordsql::readAssetId(row, Id, columns().at(Id));
    if (!id)
        return Result<Row>::failure(id.error());
    const Result<QDateTime> dateAdded = recordsql::readDate(row, DateAdded, columns().at(DateAdded));
    if (!dateAdded)
        return Result<Row>::failure(dateAdded.error());
    const Result<QDateTime> dateModified = recordsql::readDate(row, DateModified, columns().at(DateModified));
    if (!dateModified)
        return Result<Row>::failure(dateModified.error());

    Row result;
    Asset &asset = result.asset;
    asset.id = *id;
    asset.name = text(Name);
    // An unknown file type reads as an image rather than costing the row.
    asset.fileType =
        fileTypeRawValues.parse(texts.intern(row.utf8(FileTypeColumn))).value_or(FileType::image);
    asset.filePath = text(FilePath);
    asset.fileHash = text(FileHash);
    asset.fileSize = row.integer(FileSize);
    asset.width = row.integer(Width);
    asset.height = row.integer(Height);
    asset.duration = row.optionalReal(Duration);
    asset.isFavorite = row.integer(IsFavorite) != 0;
    asset.isInTrash = row.integer(IsInTrash) != 0;
    asset.notes = text(Notes);
    asset.rating = row.integer(Rating);
    asset.colorPalette = strings(ColorPalette);
    // Whole label texts repeat between assets, so the finished string is cached by its bytes and
    // takes block space once while the cache has room.
    asset.aiLabels = sharedValue(sharing.labels, row.utf8(AiLabels), [&sharing](QByteArrayView labels) {
        return textInBlocks(sharing.textArrays, labels);
    });
    asset.ocrText = text(OcrText);
    if (!row.isNull(Embedding)) {
        // A zero-length blob reads as an empty array, as a copy of it would.
        const QByteArrayView embedding = row.bytes(Embedding);
        asset.embedding = embedding.isEmpty() ? QByteArray() : sharing.embeddings.add(embedding);
    }
    asset.aiPlatform = sharedText(AiPlatform);
    asset.aiSurface = sharedText(AiSurface);
    asset.aiScreenType = sharedText(AiScreenType);
    asset.aiContentSubtype = sharedText(AiContentSubtype);
    asset.aiColorScheme = sharedText(AiColorScheme);
    asset.aiNavPattern = sharedText(AiNavPattern);
    asset.aiComponentsCore = strings(AiComponentsCoreJSON);
    asset.aiComponentsFree = strings(AiComponentsFreeJSON);
    asset.aiCaption = optionalText(AiCaption);
    asset.aiConfidence = sharedText(AiConfidence);
    asset.aiModelId = sharedText(AiModelId);
    // An analysis date that cannot be read counts as no analysis date rather than costing the row.
    if (!row.isNull(AiProcessedAt))
        asset.aiProcessedAt = databasedate::fromText(row.utf8(AiProcessedAt));
    asset.aiSummary = text(AiSummary);
    asset.uiElementTags = scoredTags(UiElementTagsJSON);
    asset.highLevelTags = scoredTags(HighLevelTagsJSON);
    if (!row.isNull(SourceURL)) {
        // The record writes the encoded text, so the stored text is kept as it is, in the text blocks,
        // unless it encodes otherwise (written by another writer). A plain address needs no parse to
        // tell; any other is parsed, and the parsed URL goes.
        const QString stored = text(SourceURL);
        // The plain case keeps the stored text without building a QUrl. Text that strict parsing
        // rejects leaves the asset with no source address, but the row is still read.
        if (isPlainEncodedUrl(row.utf8(SourceURL))) {
            asset.sourceURL = OptionalUrl::fromEncodedText(stored);
        } else if (const QUrl url(stored, QUrl::StrictMode); url.isValid() && !url.isEmpty()) {
            const QString encoded = url.toString(QUrl::FullyEncoded);
            // When both texts match, the copy in the blocks is kept and the new string dropped. A
            // path holding é differs, as it encodes to %C3%A9, so the encoded form is kept.
            asset.sourceURL = OptionalUrl::fromEncodedText(encoded == stored ? stored : encoded);
        }
    }
    asset.sourceTitle = optionalText(SourceTitle);
    asset.dateAdded = *dateAdded;
    asset.dateModified = *dateModified;
    if (!row.isNull(AnalysisFailureJSON))
        asset.analysisFailure = AnalysisFailure::decode(row.utf8(AnalysisFailureJSON).toByteArray());

    // Returned beside the asset, not put in `folderIDs`, because only after the link tables are
    // attached is it known whether the asset needs it.
    if (!row.isNull(FolderID))
        result.legacyFolderID = recordsql::parseUuid(row.utf8(FolderID));
    return result;
}

} // namespace tarvel
