/*
 * Converts a library's settings to and from JSON. Writing puts out each field, while reading
 * starts from a default-constructed value and replaces only what the JSON supplies. For example,
 * {"thumbnailSize": 320} gives a size of 320 with the other fields at their defaults.
 */
#include "model/librarysettings.h"

namespace tarvel {

// Each key here must be spelled as in `fromJson`. A mismatch raises no error: the reader would
// take the member for missing and quietly return the default, losing the stored setting.
QJsonObject LibrarySettings::toJson() const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("thumbnailSize"), thumbnailSize);
    writer.set(QStringLiteral("showHiddenFiles"), showHiddenFiles);
    writer.set(QStringLiteral("autoGenerateThumbnails"), autoGenerateThumbnails);
    writer.set(QStringLiteral("enableAITagging"), enableAITagging);
    writer.set(QStringLiteral("autoProcessOnImport"), autoProcessOnImport);
    writer.set(QStringLiteral("autoProcessUntaggedOnLibraryOpen"), autoProcessUntaggedOnLibraryOpen);
    writer.set(QStringLiteral("preferredVisionModel"), preferredVisionModel);
    writer.set(QStringLiteral("enableSemanticSearch"), enableSemanticSearch);
    writer.set(QStringLiteral("preferredCLIPModel"), preferredCLIPModel);
    writer.set(QStringLiteral("enableSimilarImages"), enableSimilarImages);
    writer.set(QStringLiteral("autoOptimizeOnImport"), autoOptimizeOnImport);
    writer.set(QStringLiteral("optimizationQuality"), optimizationQuality);
    writer.set(QStringLiteral("thumbnailQuality"), thumbnailQualityRawValues.text(thumbnailQuality));
    return writer.object();
}

LibrarySettings LibrarySettings::fromJson(const json::ObjectReader &reader) {
    // Holds the defaults from the member initialisers, which makes the header the one place to
    // change them.
    LibrarySettings settings;
    // `field` still holds its default when this runs, so `value_or(field)` puts the same value
    // back when the member is absent. The key is read as Latin-1, which suits the plain ASCII
    // names used below.
    const auto readSwitch = [&reader](const char *key, bool &field) {
        field = reader.optionalBoolean(QLatin1String(key)).value_or(field);
    };
    const auto readText = [&reader](const char *key, QString &field) {
        field = reader.optionalString(QLatin1String(key)).value_or(field);
    };

    settings.thumbnailSize =
        reader.optionalInteger(QStringLiteral("thumbnailSize")).value_or(settings.thumbnailSize);
    readSwitch("showHiddenFiles", settings.showHiddenFiles);
    readSwitch("autoGenerateThumbnails", settings.autoGenerateThumbnails);
    readSwitch("enableAITagging", settings.enableAITagging);
    readSwitch("autoProcessOnImport", settings.autoProcessOnImport);
    readSwitch("autoProcessUntaggedOnLibraryOpen", settings.autoProcessUntaggedOnLibraryOpen);
    readText("preferredVisionModel", settings.preferredVisionModel);
    readSwitch("enableSemanticSearch", settings.enableSemanticSearch);
    readText("preferredCLIPModel", settings.preferredCLIPModel);
    readSwitch("enableSimilarImages", settings.enableSimilarImages);
    readSwitch("autoOptimizeOnImport", settings.autoOptimizeOnImport);
    settings.optimizationQuality =
        reader.optionalNumber(QStringLiteral("optimizationQuality")).value_or(settings.optimizationQuality);
    // Goes through the text table rather than a plain string read, so the stored text has to be
    // one of the table's entries.
    settings.thumbnailQuality =
        thumbnailQualityRawValues.readOptional(reader, QStringLiteral("thumbnailQuality"))
            .value_or(settings.thumbnailQuality);
    return settings;
}

} // namespace tarvel
