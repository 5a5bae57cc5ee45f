#pragma once

#include "library/visionerror.h"
#include "model/analysisfailure.h"

#include <QtGlobal>

#include <chrono>

namespace tarvel {

// When a failed vision analysis is tried again: passing failures (the server starting, restarting or not
// answering, a dropped connection, a server error) are; lasting ones (no model, a malformed answer) are not.
struct VisionRetryPolicy final {
    VisionRetryPolicy() = delete;

    static bool isWorthRetrying(const VisionError &error);
    // What a failure that no retry mended is blamed on: the file, when it gives no image or the server
    // refuses the request made of it (an answer in 4xx); the model, when it ran and gave no analysis (a
    // server error, a malformed answer, a time-out); else the server, which did not run the model at all.
    static AnalysisFailure::Cause causeOf(const VisionError &error);
    // The wait before retry number `attempt` (1 to 4): 2, 4, 8, 16 s.
    static std::chrono::seconds delayBeforeRetry(qint64 attempt);
};

} // namespace tarvel
