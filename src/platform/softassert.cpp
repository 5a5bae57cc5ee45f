/*
 * Logs the condition's text with its file and line as a warning.
 */
#include "platform/softassert.h"

#include <QtDebug>

namespace tarvel {

void reportSoftAssert(const char *condition, const char *file, int line) {
    qWarning("SOFT ASSERT: \"%s\" in %s:%d", condition, file, line);
}

} // namespace tarvel
