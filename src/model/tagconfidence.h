#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The coarse confidence the vision analysis gives a scored tag.
enum class TagConfidence { high, medium, low };

inline constexpr EnumTexts<TagConfidence, 3> tagConfidenceRawValues{{"high", "medium", "low"}};

} // namespace tarvel
