#pragma once

#include <QtGlobal>

namespace tarvel {

// Logs a broken internal expectation with its source location; the caller then recovers.
void reportSoftAssert(const char *condition, const char *file, int line);

} // namespace tarvel

// Checks an expectation that should always hold. When it does not, the failure is logged with file and
// line and `action` runs (typically `return`, `return {}`, `continue` or `break`), so a bug degrades one
// operation instead of crashing the application. Use it for programming errors, never for bad input.
// It expands to more than one statement, so that a `break` or `continue` in `action` reaches the
// caller's loop: put it in braces when it is the body of an if or else.
#define TARVEL_ASSERT(condition, action)                                                                     \
    if (Q_LIKELY(condition)) {                                                                               \
    } else {                                                                                                 \
        ::tarvel::reportSoftAssert(#condition, __FILE__, __LINE__);                                          \
        action;                                                                                              \
    }                                                                                                        \
    do {                                                                                                     \
    } while (false)
