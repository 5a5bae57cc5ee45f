#pragma once

#include "model/visionanalysisresult.h"
#include "platform/result.h"

#include <QByteArray>
#include <QJsonObject>

namespace tarvel {

// The JSON form of a VisionAnalysisResult, as the vision model is asked to write it. Decoding is strict: a
// missing required key or a value of another type fails, naming the key ("content_subtype" may be absent or
// null); unknown keys are ignored; values are taken as written. processingTimeSeconds is never read or
// written.
Result<VisionAnalysisResult> decodeVisionAnalysisResult(const QByteArray &json);
QJsonObject encodeVisionAnalysisResult(const VisionAnalysisResult &result);

} // namespace tarvel
