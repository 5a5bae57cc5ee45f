#pragma once

#include "library/visionerror.h"

#include <QtGlobal>

#include <chrono>

namespace tarvel {

// When a failed vision analysis is tried again: passing failures (the server starting, restarting or not
// answering, a dropped connection, a server error) are; lasting ones (no model, a malformed answer) are not.
struct VisionRetryPolicy final {
    VisionRetryPolicy() = delete;

    static bool isWorthRetrying(const VisionError &error);
    // The wait before retry number `attempt` (1 to 4): 2, 4, 8, 16 s.
    static std::chrono::seconds delayBeforeRetry(qint64 attempt);
};

} // namespace tarvel
