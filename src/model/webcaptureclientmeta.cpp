/*
 * Carries the extension's report between JSON and a struct of optional fields. Both directions use
 * the same keys, so a key renamed in one must be renamed in the other. Otherwise the field would
 * be lost on a round trip without an error, because an absent optional member is accepted.
 */
#include "model/webcaptureclientmeta.h"

namespace tarvel {

QJsonObject WebCaptureClientMeta::toJson() const {
    json::ObjectWriter writer;
    writer.setOptional(QStringLiteral("extensionVersion"), extensionVersion);
    writer.setOptional(QStringLiteral("tabURL"), tabURL);
    writer.setOptional(QStringLiteral("captureMethod"), captureMethod);
    writer.setOptional(QStringLiteral("adapterRule"), adapterRule);
    writer.setOptional(QStringLiteral("adapterConfidence"), adapterConfidence);
    writer.setOptional(QStringLiteral("stitchGroup"), stitchGroup);
    writer.setOptional(QStringLiteral("stitchIndex"), stitchIndex);
    writer.setOptional(QStringLiteral("stitchTotal"), stitchTotal);
    writer.setOptional(QStringLiteral("stitchScrollY"), stitchScrollY);
    writer.setOptional(QStringLiteral("stitchDPR"), stitchDPR);
    writer.setOptional(QStringLiteral("stitchTotalHeight"), stitchTotalHeight);
    return writer.object();
}

WebCaptureClientMeta WebCaptureClientMeta::fromJson(const json::ObjectReader &reader) {
    WebCaptureClientMeta meta;
    meta.extensionVersion = reader.optionalString(QStringLiteral("extensionVersion"));
    meta.tabURL = reader.optionalString(QStringLiteral("tabURL"));
    meta.captureMethod = reader.optionalString(QStringLiteral("captureMethod"));
    meta.adapterRule = reader.optionalString(QStringLiteral("adapterRule"));
    meta.adapterConfidence = reader.optionalNumber(QStringLiteral("adapterConfidence"));
    // The stitch fields are read independently of one another: an index without a group or total
    // is accepted, so code that joins frames cannot assume that all of them are present.
    meta.stitchGroup = reader.optionalString(QStringLiteral("stitchGroup"));
    // Place and count are whole numbers, whereas the scroll position, pixel ratio and height below
    // may be fractions, such as a ratio of 1.5.
    meta.stitchIndex = reader.optionalInteger(QStringLiteral("stitchIndex"));
    meta.stitchTotal = reader.optionalInteger(QStringLiteral("stitchTotal"));
    meta.stitchScrollY = reader.optionalNumber(QStringLiteral("stitchScrollY"));
    meta.stitchDPR = reader.optionalNumber(QStringLiteral("stitchDPR"));
    meta.stitchTotalHeight = reader.optionalNumber(QStringLiteral("stitchTotalHeight"));
    return meta;
}

} // namespace tarvel
