#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// What the browser extension captured.
enum class WebCaptureType { image, video, visibleScreenshot, fullpageScreenshot, elementScreenshot };

// The text forms of the capture contract, also used wherever a capture is stored.
inline constexpr EnumTexts<WebCaptureType, 5> webCaptureTypeRawValues{
    {"image", "video", "visible_screenshot", "fullpage_screenshot", "element_screenshot"}};

} // namespace tarvel
