#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The machine-readable errors of the capture bridge, shared by its replies, the inbox's answers and the
// checks of a capture.
enum class WebCaptureErrorCode {
    invalidPayload,
    unsupportedVersion,
    missingContent,
    invalidURL,
    decodeFailure,
    importFailure,
    libraryUnavailable,
    duplicate,
    unauthorized,
    internalError
};

// The texts the browser extension reads; exact and case-sensitive.
inline constexpr EnumTexts<WebCaptureErrorCode, 10> webCaptureErrorCodeRawValues{
    {"INVALID_PAYLOAD", "UNSUPPORTED_VERSION", "MISSING_CONTENT", "INVALID_URL", "DECODE_FAILURE",
     "IMPORT_FAILURE", "LIBRARY_UNAVAILABLE", "DUPLICATE", "UNAUTHORIZED", "INTERNAL_ERROR"}};

} // namespace tarvel
