#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The limit the filters menu puts on the analysis status: `processed` keeps assets with a caption,
// `pending` all others. Never stored.
enum class AIStatusFilter {
    any,
    processed,
    pending,
};

// Menu titles, which also serve as the cases' texts.
inline constexpr EnumTexts<AIStatusFilter, 3> aiStatusFilterTitles{
    {"Any", "AI Processed", "Processing Pending"}};

} // namespace tarvel
