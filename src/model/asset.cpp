/*
 * Derives display texts from an asset, converts it to and from JSON, and hashes it. The two JSON
 * functions mirror each other key by key, so a key, a type or a date form changed in one must be
 * changed in the other. The analysis failure is the one field that does not make the trip. Hashing
 * takes in every field, that one included, to agree with equality.
 */
#include "model/asset.h"

#include "model/valuehasher.h"

#include <cmath>

namespace tarvel {

namespace {

using json::DateForm;

// The last path component's text after its last dot; empty when it has no dot.
QString pathExtension(const QString &path) {
    // The view points into `path`, so nothing is copied until the result is made.
    QStringView component(path);
    // Trailing slashes go first, or the last component would be empty: "a/Logo.png/" still gives
    // "png".
    while (component.endsWith(QLatin1Char('/')))
        component.chop(1);
    // Without a slash lastIndexOf() gives -1, and the added 1 makes that the start of the path.
    // Cutting to the component first keeps a folder's dot out of it: "v1.2/Logo" has no extension.
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A dot at the very end also gives an empty text, which nameWithoutExtension() treats like no
    // extension at all.
    return dot < 0 ? QString() : component.mid(dot + 1).toString();
}

} // namespace

std::optional<QString> Asset::formattedDuration() const {
    if (!duration)
        return std::nullopt;
    // Fractions are dropped, not rounded, so 59.9 seconds show as "0:59" and not as a minute.
    const double wholeSeconds = std::trunc(*duration);
    // NaN fails both comparisons; 2^63 itself does not fit a signed 64-bit integer.
    if (!(wholeSeconds >= -0x1p63 && wholeSeconds < 0x1p63))
        return std::nullopt;
    // The range check above has to come first, as converting a double that does not fit is
    // undefined. 75.9 gives 75 here, then 1 minute and 75 - 60 = 15 seconds: "1:15".
    const qint64 seconds = qint64(wholeSeconds);
    const qint64 minutes = seconds / 60;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(seconds - 60 * minutes));
}

QString Asset::nameWithoutExtension() const {
    // The extension comes from the stored file and not from the name, which may hold dots of its
    // own: "Logo v1.2" with the path "2025/03/Logo.png" stays whole.
    const QString extension = pathExtension(filePath);
    if (extension.isEmpty())
        return name;
    const QString suffix = QLatin1Char('.') + extension;
    // The case must match too: "Logo.PNG" keeps its ending when the path ends in ".png".
    return name.endsWith(suffix, Qt::CaseSensitive) ? name.chopped(suffix.size()) : name;
}

// An asset with an analysis failure does not compare equal to itself after a trip through JSON,
// because `analysisFailure` is not written.
QJsonObject Asset::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("name"), name);
    // Written as text from the table that fromJson() reads with, so the enum's numeric order is
    // not part of the format.
    writer.set(QStringLiteral("fileType"), fileTypeRawValues.text(fileType));
    writer.set(QStringLiteral("filePath"), filePath);
    writer.set(QStringLiteral("fileHash"), fileHash);
    writer.set(QStringLiteral("fileSize"), fileSize);
    writer.set(QStringLiteral("width"), width);
    writer.set(QStringLiteral("height"), height);
    writer.setOptional(QStringLiteral("duration"), duration);
    writer.set(QStringLiteral("folderIDs"), folderIDs);
    writer.set(QStringLiteral("tagIDs"), tagIDs);
    writer.set(QStringLiteral("isFavorite"), isFavorite);
    writer.set(QStringLiteral("isInTrash"), isInTrash);
    writer.set(QStringLiteral("notes"), notes);
    writer.set(QStringLiteral("rating"), rating);
    writer.set(QStringLiteral("colorPalette"), colorPalette);
    writer.set(QStringLiteral("aiLabels"), aiLabels);
    writer.set(QStringLiteral("ocrText"), ocrText);
    writer.setOptional(QStringLiteral("embedding"), embedding);
    // The OptionalText fields are handed over as plain optionals; fromJson() assigns the optional
    // it reads straight back to them.
    writer.setOptional(QStringLiteral("aiPlatform"), aiPlatform.toOptional());
    writer.setOptional(QStringLiteral("aiSurface"), aiSurface.toOptional());
    writer.setOptional(QStringLiteral("aiScreenType"), aiScreenType.toOptional());
    writer.setOptional(QStringLiteral("aiContentSubtype"), aiContentSubtype.toOptional());
    writer.setOptional(QStringLiteral("aiColorScheme"), aiColorScheme.toOptional());
    writer.setOptional(QStringLiteral("aiNavPattern"), aiNavPattern.toOptional());
    writer.set(QStringLiteral("aiComponentsCore"), aiComponentsCore);
    writer.set(QStringLiteral("aiComponentsFree"), aiComponentsFree);
    writer.setOptional(QStringLiteral("aiCaption"), aiCaption.toOptional());
    writer.setOptional(QStringLiteral("aiConfidence"), aiConfidence.toOptional());
    writer.setOptional(QStringLiteral("aiModelId"), aiModelId.toOptional());
    writer.setOptional(QStringLiteral("aiProcessedAt"), aiProcessedAt, DateForm::Plain);
    // Part of the JSON although the database has no column for it, so this form can carry a value
    // that a stored row cannot.
    writer.setOptional(QStringLiteral("aiProcessingTime"), aiProcessingTime);
    writer.set(QStringLiteral("aiSummary"), aiSummary);
    writer.set(QStringLiteral("uiElementTags"), QJsonValue(ScoredTag::listToJson(uiElementTags)));
    writer.set(QStringLiteral("highLevelTags"), QJsonValue(ScoredTag::listToJson(highLevelTags)));
    writer.setOptional(QStringLiteral("sourceURL"), sourceURL.toOptional());
    writer.setOptional(QStringLiteral("sourceTitle"), sourceTitle.toOptional());
    // The date form is named at each date on both sides; reading with another form than the one
    // written would break the round trip.
    writer.set(QStringLiteral("dateAdded"), dateAdded, DateForm::Plain);
    writer.set(QStringLiteral("dateModified"), dateModified, DateForm::Plain);
    return writer.object();
}

// Members are read one after another into a local asset. A DecodeError leaves the function at the
// first bad one, so a caller never gets a half-filled asset.
Asset Asset::fromJson(const json::ObjectReader &reader) {
    // Starts from the defaults, so `analysisFailure`, which is not read below, stays absent.
    Asset asset;
    asset.id = reader.uuid(QStringLiteral("id"));
    asset.name = reader.string(QStringLiteral("name"));
    asset.fileType = fileTypeRawValues.read(reader, QStringLiteral("fileType"));
    asset.filePath = reader.string(QStringLiteral("filePath"));
    asset.fileHash = reader.string(QStringLiteral("fileHash"));
    asset.fileSize = reader.integer(QStringLiteral("fileSize"));
    asset.width = reader.integer(QStringLiteral("width"));
    asset.height = reader.integer(QStringLiteral("height"));
    // Read as optional, so an asset without a duration stays apart from one whose duration is 0. A
    // plain number here would refuse the former.
    asset.duration = reader.optionalNumber(QStringLiteral("duration"));
    asset.folderIDs = reader.uuidList(QStringLiteral("folderIDs"));
    asset.tagIDs = reader.uuidList(QStringLiteral("tagIDs"));
    asset.isFavorite = reader.boolean(QStringLiteral("isFavorite"));
    asset.isInTrash = reader.boolean(QStringLiteral("isInTrash"));
    asset.notes = reader.string(QStringLiteral("notes"));
    asset.rating = reader.integer(QStringLiteral("rating"));
    asset.colorPalette = reader.stringList(QStringLiteral("colorPalette"));
    asset.aiLabels = reader.string(QStringLiteral("aiLabels"));
    asset.ocrText = reader.string(QStringLiteral("ocrText"));
    asset.embedding = reader.optionalBytes(QStringLiteral("embedding"));
    asset.aiPlatform = reader.optionalString(QStringLiteral("aiPlatform"));
    asset.aiSurface = reader.optionalString(QStringLiteral("aiSurface"));
    asset.aiScreenType = reader.optionalString(QStringLiteral("aiScreenType"));
    asset.aiContentSubtype = reader.optionalString(QStringLiteral("aiContentSubtype"));
    asset.aiColorScheme = reader.optionalString(QStringLiteral("aiColorScheme"));
    asset.aiNavPattern = reader.optionalString(QStringLiteral("aiNavPattern"));
    asset.aiComponentsCore = reader.stringList(QStringLiteral("aiComponentsCore"));
    asset.aiComponentsFree = reader.stringList(QStringLiteral("aiComponentsFree"));
    asset.aiCaption = reader.optionalString(QStringLiteral("aiCaption"));
    asset.aiConfidence = reader.optionalString(QStringLiteral("aiConfidence"));
    asset.aiModelId = reader.optionalString(QStringLiteral("aiModelId"));
    asset.aiProcessedAt = reader.optionalDate(QStringLiteral("aiProcessedAt"), DateForm::Plain);
    asset.aiProcessingTime = reader.optionalNumber(QStringLiteral("aiProcessingTime"));
    asset.aiSummary = reader.string(QStringLiteral("aiSummary"));
    // Each entry is built by ScoredTag::fromJson, the counterpart of the listToJson() call in
    // toJson().
    asset.uiElementTags = reader.objectList<ScoredTag>(QStringLiteral("uiElementTags"), &ScoredTag::fromJson);
    asset.highLevelTags = reader.objectList<ScoredTag>(QStringLiteral("highLevelTags"), &ScoredTag::fromJson);
    asset.sourceURL = reader.optionalUrl(QStringLiteral("sourceURL"));
    asset.sourceTitle = reader.optionalString(QStringLiteral("sourceTitle"));
    asset.dateAdded = reader.date(QStringLiteral("dateAdded"), DateForm::Plain);
    asset.dateModified = reader.date(QStringLiteral("dateModified"), DateForm::Plain);
    return asset;
}

// A new field joins the defaulted equality by itself but must be added here by hand; left out,
// assets that differ only in it would share a hash. Any edit changes the hash, so what must find
// an asset again after an edit should go by its id.
size_t qHash(const Asset &asset, size_t seed) {
    return hashFields(seed, asset.id, asset.name, asset.fileType, asset.filePath, asset.fileHash,
                      asset.fileSize, asset.width, asset.height, asset.duration, asset.folderIDs,
                      asset.tagIDs, asset.isFavorite, asset.isInTrash, asset.notes, asset.rating,
                      asset.colorPalette, asset.aiLabels, asset.ocrText, asset.embedding, asset.aiPlatform,
                      asset.aiSurface, asset.aiScreenType, asset.aiContentSubtype, asset.aiColorScheme,
                      asset.aiNavPattern, asset.aiComponentsCore, asset.aiComponentsFree, asset.aiCaption,
                      asset.aiConfidence, asset.aiModelId, asset.aiProcessedAt, asset.aiProcessingTime,
                      asset.analysisFailure, asset.aiSummary, asset.uiElementTags, asset.highLevelTags,
                      asset.sourceURL, asset.sourceTitle, asset.dateAdded, asset.dateModified);
}

} // namespace tarvel
