#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// Which site-specific logic of the browser extension produced a capture.
enum class WebCaptureSiteAdapter { generic, x, pinterest };

inline constexpr EnumTexts<WebCaptureSiteAdapter, 3> webCaptureSiteAdapterRawValues{
    {"generic", "x", "pinterest"}};

} // namespace tarvel
