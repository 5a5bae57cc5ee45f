#pragma once

#include "platform/result.h"

#include <QString>

namespace tarvel {

// Turns a text from outside (a name the user typed, a hint from a peer) into exactly one file or folder
// name, so that it can never reach another folder: "/", NUL and other control characters become "-".
// Spaces are kept as they are (a file named "  draft .png" keeps its name). An empty text, "." and ".."
// are refused.
Result<QString> safePathComponent(const QString &text);

} // namespace tarvel
