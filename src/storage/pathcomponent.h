#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// Turns a text from outside (a name the user typed, a hint from a peer) into exactly one file or folder
// name, so that it can never reach another folder: surrounding white space is trimmed, and "/", NUL and
// other control characters become "-". A text that leaves nothing, or only "." or "..", is refused.
Result<QString> safePathComponent(const QString &text);

} // namespace tarvel
