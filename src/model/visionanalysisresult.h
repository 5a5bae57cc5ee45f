#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

// The structured description the local vision model gives of one image. The model answers a JSON object
// whose keys are snake case ("screen_type", "content_subtype", "color_scheme", "nav_pattern",
// "components_core", "components_free"; the others as named); `processingTimeSeconds` is not part of the
// answer but the duration of the request, set by whoever made it.
struct VisionAnalysisResult {
    QString platform;
    QString surface;
    QString screenType;
    std::optional<QString> contentSubtype;
    QString colorScheme;
    QString navPattern;
    QStringList componentsCore;
    QStringList componentsFree;
    QString caption;
    QString confidence; // as the model wrote it ("high", "Medium", ...)
    double processingTimeSeconds = 0;

    bool operator==(const VisionAnalysisResult &) const = default;
};

} // namespace tarvel
