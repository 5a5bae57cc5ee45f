#pragma once

#include "platform/json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvel {

// What the browser extension reports about itself and a capture, every field optional. The stitch
// fields describe one frame of a full-page capture that arrives in several screenshots.
struct WebCaptureClientMeta {
    std::optional<QString> extensionVersion;
    std::optional<QString> tabURL;
    std::optional<QString> captureMethod;
    std::optional<QString> adapterRule;
    std::optional<double> adapterConfidence;
    std::optional<QString> stitchGroup;      // shared by the frames of one page
    std::optional<qint64> stitchIndex;       // the frame's place in the page
    std::optional<qint64> stitchTotal;       // frames in the group
    std::optional<double> stitchScrollY;     // the frame's top, in page points
    std::optional<double> stitchDPR;         // device pixels per page point
    std::optional<double> stitchTotalHeight; // the page's height, in points

    // Only the fields present; with none, an empty object.
    QJsonObject toJson() const;
    // Absent and null members stay absent; other members are ignored; a wrong type throws
    // json::DecodeError naming the key.
    static WebCaptureClientMeta fromJson(const json::ObjectReader &reader);

    bool operator==(const WebCaptureClientMeta &) const = default;
};

} // namespace tarvel
