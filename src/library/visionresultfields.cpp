/*
 * Turns one analysis result into an asset's stored fields and scored tags. The confidence word of
 * the result is first mapped to a level, and that level then picks the score of the screen type
 * tag and a slightly lower one for the component tags. It keeps no state: all changes go into the
 * asset passed in, where they replace what an earlier analysis left.
 */
#include "library/visionresultfields.h"

namespace tarvel {

TagConfidence VisionResultFields::confidenceOf(const QString &confidence) {
    const QString lowered = confidence.toLower();
    if (lowered == QLatin1String("high"))
        return TagConfidence::high;
    if (lowered == QLatin1String("medium"))
        return TagConfidence::medium;
    return TagConfidence::low;
}

float VisionResultFields::highLevelScore(TagConfidence confidence) {
    switch (confidence) {
    case TagConfidence::high:
        return 0.9f;
    case TagConfidence::medium:
        return 0.7f;
    // Low leaves the switch for the return below, which also gives every path a value.
    case TagConfidence::low:
        break;
    }
    return 0.5f;
}

float VisionResultFields::uiElementScore(TagConfidence confidence) {
    switch (confidence) {
    case TagConfidence::high:
        return 0.85f;
    case TagConfidence::medium:
        return 0.65f;
    case TagConfidence::low:
        break;
    }
    return 0.45f;
}

void VisionResultFields::apply(Asset &asset, const VisionAnalysisResult &result,
                               const std::optional<QString> &modelId, const QDateTime &processedAt) {
    asset.aiPlatform = result.platform;
    asset.aiSurface = result.surface;
    asset.aiScreenType = result.screenType;
    asset.aiContentSubtype = result.contentSubtype;
    asset.aiColorScheme = result.colorScheme;
    asset.aiNavPattern = result.navPattern;
    asset.aiComponentsCore = result.componentsCore;
    asset.aiComponentsFree = result.componentsFree;
    asset.aiCaption = result.caption;
    asset.aiConfidence = result.confidence;
    asset.aiModelId = modelId;
    asset.aiProcessedAt = processedAt;
    asset.aiProcessingTime = result.processingTimeSeconds;
    asset.aiSummary = result.caption;
    // A success wipes the failure recorded by an earlier try.
    asset.analysisFailure.reset();

    // One level serves all tags: "Medium" gives the screen type 0.7 and each component 0.65.
    const TagConfidence confidence = confidenceOf(result.confidence);
    asset.highLevelTags = {ScoredTag{result.screenType, highLevelScore(confidence), confidence}};
    // Emptied first because the loop appends; otherwise a second analysis would add to the old
    // tags.
    asset.uiElementTags.clear();
    // Core components come before free ones, and a name found in both lists gets two tags.
    for (const QStringList *components : {&result.componentsCore, &result.componentsFree}) {
        for (const QString &component : *components)
            asset.uiElementTags.append(ScoredTag{component, uiElementScore(confidence), confidence});
    }
}

} // namespace tarvel
