/*
 * Turns the facts of a web capture into a JSON object and back, and hashes them. Writing and
 * reading share the same four keys and the same enumeration text tables, so a key changed in one
 * must change in the other. The caller picks the date form for both.
 */
#include "model/captureimportmetadata.h"

#include "model/valuehasher.h"

namespace tarvel {

QJsonObject CaptureImportMetadata::toJson(json::DateForm dateForm) const {
    json::ObjectWriter writer;
    writer.set(QStringLiteral("captureID"), captureID);
    writer.set(QStringLiteral("captureType"), webCaptureTypeRawValues.text(captureType));
    writer.set(QStringLiteral("capturedAt"), capturedAt, dateForm);
    writer.set(QStringLiteral("siteAdapter"), webCaptureSiteAdapterRawValues.text(siteAdapter));
    return writer.object();
}

CaptureImportMetadata CaptureImportMetadata::fromJson(const json::ObjectReader &reader,
                                                      json::DateForm dateForm) {
    CaptureImportMetadata metadata;
    metadata.captureID = reader.string(QStringLiteral("captureID"));
    metadata.captureType = webCaptureTypeRawValues.read(reader, QStringLiteral("captureType"));
    metadata.capturedAt = reader.date(QStringLiteral("capturedAt"), dateForm);
    metadata.siteAdapter = webCaptureSiteAdapterRawValues.read(reader, QStringLiteral("siteAdapter"));
    return metadata;
}

size_t qHash(const CaptureImportMetadata &metadata, size_t seed) {
    // Covers the same four members that the defaulted operator== compares, so equal values feed
    // the hash equal input.
    return hashFields(seed, metadata.captureID, metadata.captureType, metadata.capturedAt,
                      metadata.siteAdapter);
}

} // namespace tarvel
