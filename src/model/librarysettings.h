#pragma once

#include "model/thumbnailquality.h"
#include "platform/json.h"

#include <QJsonObject>
#include <QString>

namespace tarvel {

// A library's own preferences, kept as "settings.json" at the top of the library folder. The
// defaults are those of a new library and also stand in for any member a file lacks, so files
// written by older versions keep working.
struct LibrarySettings {
    qint64 thumbnailSize = 200;
    bool showHiddenFiles = false;
    bool autoGenerateThumbnails = true;
    ThumbnailQuality thumbnailQuality = ThumbnailQuality::high;
    bool enableAITagging = true;
    bool autoProcessOnImport = true;
    bool autoProcessUntaggedOnLibraryOpen = false;
    QString preferredVisionModel = QStringLiteral("qwen3-vl-4b-q4");
    bool enableSemanticSearch = true;
    QString preferredCLIPModel = QStringLiteral("S2");
    bool enableSimilarImages = true;
    bool autoOptimizeOnImport = false;
    double optimizationQuality = 0.85;

    // All 13 members, always written.
    QJsonObject toJson() const;
    // A missing or null member takes its default; a member of the wrong type, or an unknown
    // quality text, fails the whole decoding. Other members are ignored.
    static LibrarySettings fromJson(const json::ObjectReader &reader);

    bool operator==(const LibrarySettings &) const = default;
};

} // namespace tarvel
