#pragma once

#include "model/asset.h"
#include "model/tagconfidence.h"
#include "model/visionanalysisresult.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvel {

// How a vision analysis becomes the analysis fields of an asset, its scored tags included.
struct VisionResultFields final {
    VisionResultFields() = delete;

    // "high" and "medium" in any letter case; everything else counts as low.
    static TagConfidence confidenceOf(const QString &confidence);
    // The score of the high-level (screen type) tag and of each UI-element tag for a confidence.
    static float highLevelScore(TagConfidence confidence);
    static float uiElementScore(TagConfidence confidence);

    // Writes the result into the asset's analysis fields; the label pass's fields, the embedding and the
    // modification date stay as they are.
    static void apply(Asset &asset, const VisionAnalysisResult &result, const std::optional<QString> &modelId,
                      const QDateTime &processedAt);
};

} // namespace tarvel
