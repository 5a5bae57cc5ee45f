#include "storage/assetrecord.h"

#include "storage/databasedate.h"
#include "storage/jsoncolumn.h"
#include "storage/recordsql.h"

namespace tarvel {

namespace {

// Positions in `AssetRecord::columns()`.
enum Column {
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
    ColumnCount
};

} // namespace

const QString AssetRecord::table = QStringLiteral("assets");

const QStringList &AssetRecord::columns() {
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
    };
    static_assert(ColumnCount == 37);
    return names;
}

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
        sourceURL = asset.sourceURL->toString(QUrl::FullyEncoded);
    std::optional<QString> legacyFolderID;
    if (!asset.folderIDs.isEmpty())
        legacyFolderID = asset.folderIDs.first().toString();

    const auto jsonText = [](const QByteArray &utf8) {
        return QString::fromUtf8(utf8);
    };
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
    };
    return values;
}

Result<AssetRecord::Row> AssetRecord::fromRow(const SqliteStatement &row, TextInterner &texts) {
    // NULL reads as empty text, 0 and an empty list, so the columns older layouts lacked need no
    // special case.
    const auto sharedText = [&](Column column) {
        return row.isNull(column) ? std::nullopt : std::optional<QString>(texts.intern(row.utf8(column)));
    };
    const Result<Uuid> id = recordsql::readId(row, Id, columns().at(Id));
    if (!id)
        return Result<Row>::failure(id.error());
    const Result<QDateTime> dateAdded = recordsql::readDate(row, DateAdded, columns().at(DateAdded));
    if (!dateAdded)
        return Result<Row>::failure(dateAdded.error());
    const Result<QDateTime> dateModified = recordsql::readDate(row, DateModified, columns().at(DateModified));
    if (!dateModified)
        return Result<Row>::failure(dateModified.error());

    Row result;
    result.idText = row.utf8(Id).toByteArray();
    Asset &asset = result.asset;
    asset.id = *id;
    asset.name = row.text(Name);
    asset.fileType =
        fileTypeRawValues.parse(texts.intern(row.utf8(FileTypeColumn))).value_or(FileType::image);
    asset.filePath = row.text(FilePath);
    asset.fileHash = row.text(FileHash);
    asset.fileSize = row.integer(FileSize);
    asset.width = row.integer(Width);
    asset.height = row.integer(Height);
    asset.duration = row.optionalReal(Duration);
    asset.isFavorite = row.integer(IsFavorite) != 0;
    asset.isInTrash = row.integer(IsInTrash) != 0;
    asset.notes = row.text(Notes);
    asset.rating = row.integer(Rating);
    asset.colorPalette = jsoncolumn::decodeStrings(row.utf8(ColorPalette), texts);
    asset.aiLabels = row.text(AiLabels);
    asset.ocrText = row.text(OcrText);
    asset.embedding = row.optionalBlob(Embedding);
    asset.aiPlatform = sharedText(AiPlatform);
    asset.aiSurface = sharedText(AiSurface);
    asset.aiScreenType = sharedText(AiScreenType);
    asset.aiContentSubtype = sharedText(AiContentSubtype);
    asset.aiColorScheme = sharedText(AiColorScheme);
    asset.aiNavPattern = sharedText(AiNavPattern);
    asset.aiComponentsCore = jsoncolumn::decodeStrings(row.utf8(AiComponentsCoreJSON), texts);
    asset.aiComponentsFree = jsoncolumn::decodeStrings(row.utf8(AiComponentsFreeJSON), texts);
    asset.aiCaption = row.optionalText(AiCaption);
    asset.aiConfidence = sharedText(AiConfidence);
    asset.aiModelId = sharedText(AiModelId);
    // An analysis date that cannot be read counts as no analysis date rather than costing the row.
    if (!row.isNull(AiProcessedAt))
        asset.aiProcessedAt = databasedate::fromText(row.utf8(AiProcessedAt));
    asset.aiSummary = row.text(AiSummary);
    asset.uiElementTags = jsoncolumn::decodeScoredTags(row.utf8(UiElementTagsJSON), texts);
    asset.highLevelTags = jsoncolumn::decodeScoredTags(row.utf8(HighLevelTagsJSON), texts);
    if (const std::optional<QString> source = row.optionalText(SourceURL)) {
        const QUrl url(*source, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            asset.sourceURL = url;
    }
    asset.sourceTitle = row.optionalText(SourceTitle);
    asset.dateAdded = *dateAdded;
    asset.dateModified = *dateModified;

    if (!row.isNull(FolderID))
        result.legacyFolderID = recordsql::parseUuid(row.utf8(FolderID));
    return result;
}

} // namespace tarvel
