/*
 * Translates a VisionAnalysisResult between its C++ fields and a JSON object with snake_case keys.
 * Both directions spell out the same ten keys by hand, so a renamed or added key has to change in
 * both functions, or a written object no longer reads back. Decoding starts from raw bytes, while
 * encoding stops at a QJsonObject and leaves turning it into text to the caller.
 */
#include "services/visionanalysiscoding.h"

#include "platform/json.h"

#include <QJsonArray>

namespace tarvel {

Result<VisionAnalysisResult> decodeVisionAnalysisResult(const QByteArray &json) {
    // The lambda has no failure branch of its own: the reader reports a bad key, and decodeObject
    // turns that into the failed Result.
    return json::decodeObject<VisionAnalysisResult>(json, [](const json::ObjectReader &reader) {
        VisionAnalysisResult result;
        result.platform = reader.string(QStringLiteral("platform"));
        result.surface = reader.string(QStringLiteral("surface"));
        result.screenType = reader.string(QStringLiteral("screen_type"));
        result.contentSubtype = reader.optionalString(QStringLiteral("content_subtype"));
        result.colorScheme = reader.string(QStringLiteral("color_scheme"));
        result.navPattern = reader.string(QStringLiteral("nav_pattern"));
        result.componentsCore = reader.stringList(QStringLiteral("components_core"));
        result.componentsFree = reader.stringList(QStringLiteral("components_free"));
        result.caption = reader.string(QStringLiteral("caption"));
        result.confidence = reader.string(QStringLiteral("confidence"));
        return result;
    });
}

QJsonObject encodeVisionAnalysisResult(const VisionAnalysisResult &result) {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("platform"), result.platform);
    writer.set(QStringLiteral("surface"), result.surface);
    writer.set(QStringLiteral("screen_type"), result.screenType);
    // Without a subtype the key is left out, which optionalString reads back as an empty optional.
    writer.setOptional(QStringLiteral("content_subtype"), result.contentSubtype);
    writer.set(QStringLiteral("color_scheme"), result.colorScheme);
    writer.set(QStringLiteral("nav_pattern"), result.navPattern);
    writer.set(QStringLiteral("components_core"), result.componentsCore);
    writer.set(QStringLiteral("components_free"), result.componentsFree);
    writer.set(QStringLiteral("caption"), result.caption);
    writer.set(QStringLiteral("confidence"), result.confidence);
    return writer.object();
}

} // namespace tarvel
