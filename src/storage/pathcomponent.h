#pragma once

#include "platform/result.h"

#include <QString>

#include <limits>

namespace tarvel {

// Turns a text from outside (a name the user typed, a hint from a peer) into exactly one file or folder
// name, so that it can never reach another folder: "/", NUL and other control characters become "-".
// Spaces are kept as they are (a file named "  draft .png" keeps its name). An empty text, "." and ".."
// are refused.
Result<QString> safePathComponent(const QString &text);

// The most bytes a file name may take on the file systems a library lives on (ext4, btrfs, XFS).
inline constexpr qsizetype maxFileNameBytes = 255;

// The start of `text` in whole characters as a reader counts them (grapheme clusters: never half of a flag,
// of an emoji sequence or of a letter and its combining accents) whose UTF-8 takes at most `maxBytes`, and
// at most `maxCharacters` characters. A single character longer than `maxBytes` is left out whole.
QString wholeCharactersWithin(const QString &text, qsizetype maxBytes,
                              qsizetype maxCharacters = std::numeric_limits<qsizetype>::max());

// `baseName` + `tail` (a number, the extension), the base shortened by whole characters at its end until
// the name fits in `maxFileNameBytes`: a name of 250 bytes taken already could not get its number.
QString fittedFileName(const QString &baseName, const QString &tail);

} // namespace tarvel
