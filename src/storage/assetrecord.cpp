#include "storage/assetrecord.h"

#include "storage/databasedate.h"
#include "storage/jsoncolumn.h"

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

Result<QString> requiredDateText(const QDateTime &time, const char *field) {
    if (const std::optional<QString> text = databasedate::toText(time))
        return *text;
    return Result<QString>::failure(
        QStringLiteral("%1 is not a date that can be stored").arg(QLatin1String(field)));
}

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
    const Result<QString> dateAdded = requiredDateText(asset.dateAdded, "dateAdded");
    const Result<QString> dateModified = requiredDateText(asset.dateModified, "dateModified");
    if (!dateAdded)
        return Outcome::failure(dateAdded.error());
    if (!dateModified)
        return Outcome::failure(dateModified.error());
    std::optional<QString> aiProcessedAt;
    if (asset.aiProcessedAt) {
        const Result<QString> text = requiredDateText(*asset.aiProcessedAt, "aiProcessedAt");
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

AssetRecord::Reader::Reader(const SqliteStatement &statement) {
    m_index.reserve(ColumnCount);
    for (const QString &name : columns())
        m_index.push_back(statement.columnIndex(name));
}

Result<AssetRecord::Row> AssetRecord::Reader::read(const SqliteStatement &row) const {
    // An absent column (an older layout) reads like NULL.
    const auto present = [&](Column column) {
        return m_index[column] >= 0 && !row.isNull(m_index[column]);
    };
    const auto text = [&](Column column) {
        return present(column) ? row.text(m_index[column]) : QString();
    };
    const auto optionalText = [&](Column column) {
        return present(column) ? std::optional<QString>(row.text(m_index[column])) : std::nullopt;
    };
    const auto integer = [&](Column column) {
        return present(column) ? row.integer(m_index[column]) : qint64(0);
    };
    const auto utf8 = [&](Column column) {
        return present(column) ? row.utf8(m_index[column]) : QByteArrayView();
    };
    const auto date = [&](Column column) -> std::optional<QDateTime> {
        return present(column) ? databasedate::fromText(row.utf8(m_index[column])) : std::nullopt;
    };
    const auto unreadable = [&](Column column, const char *what) {
        return Result<Row>::failure(
            QStringLiteral("%1 \"%2\" is %3")
                .arg(columns().at(column), QString::fromUtf8(utf8(column)), QLatin1String(what)));
    };

    Row result;
    result.idText = utf8(Id).toByteArray();
    const std::optional<Uuid> id = Uuid::parse(QString::fromUtf8(result.idText));
    if (!id)
        return unreadable(Id, "not a UUID");
    const std::optional<QDateTime> dateAdded = date(DateAdded);
    if (!dateAdded)
        return unreadable(DateAdded, "not a date");
    const std::optional<QDateTime> dateModified = date(DateModified);
    if (!dateModified)
        return unreadable(DateModified, "not a date");

    Asset &asset = result.asset;
    asset.id = *id;
    asset.name = text(Name);
    asset.fileType = fileTypeRawValues.parse(text(FileTypeColumn)).value_or(FileType::image);
    asset.filePath = text(FilePath);
    asset.fileHash = text(FileHash);
    asset.fileSize = integer(FileSize);
    asset.width = integer(Width);
    asset.height = integer(Height);
    if (present(Duration))
        asset.duration = row.real(m_index[Duration]);
    asset.isFavorite = integer(IsFavorite) != 0;
    asset.isInTrash = integer(IsInTrash) != 0;
    asset.notes = text(Notes);
    asset.rating = integer(Rating);
    asset.colorPalette = jsoncolumn::decodeStrings(utf8(ColorPalette));
    asset.aiLabels = text(AiLabels);
    asset.ocrText = text(OcrText);
    if (present(Embedding))
        asset.embedding = row.blob(m_index[Embedding]);
    asset.aiPlatform = optionalText(AiPlatform);
    asset.aiSurface = optionalText(AiSurface);
    asset.aiScreenType = optionalText(AiScreenType);
    asset.aiContentSubtype = optionalText(AiContentSubtype);
    asset.aiColorScheme = optionalText(AiColorScheme);
    asset.aiNavPattern = optionalText(AiNavPattern);
    asset.aiComponentsCore = jsoncolumn::decodeStrings(utf8(AiComponentsCoreJSON));
    asset.aiComponentsFree = jsoncolumn::decodeStrings(utf8(AiComponentsFreeJSON));
    asset.aiCaption = optionalText(AiCaption);
    asset.aiConfidence = optionalText(AiConfidence);
    asset.aiModelId = optionalText(AiModelId);
    // A date text that cannot be read is treated like a missing analysis date rather than losing the row.
    asset.aiProcessedAt = date(AiProcessedAt);
    asset.aiSummary = text(AiSummary);
    asset.uiElementTags = jsoncolumn::decodeScoredTags(utf8(UiElementTagsJSON));
    asset.highLevelTags = jsoncolumn::decodeScoredTags(utf8(HighLevelTagsJSON));
    if (const std::optional<QString> source = optionalText(SourceURL)) {
        const QUrl url(*source, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            asset.sourceURL = url;
    }
    asset.sourceTitle = optionalText(SourceTitle);
    asset.dateAdded = *dateAdded;
    asset.dateModified = *dateModified;

    if (const std::optional<QString> folder = optionalText(FolderID))
        result.legacyFolderID = Uuid::parse(*folder);
    return result;
}

} // namespace tarvel
