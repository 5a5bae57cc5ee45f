#pragma once

#include <QString>

namespace tarvel {

// `text` with line-break opportunities (zero-width spaces) in every run without spaces longer than a short
// word: after each path separator, and inside a name only past its first characters (a short word's length
// for a name alone, a line's for a folder or file name in a path), with no break before that (word joiners
// hold back the ones after its hyphens). So a word-wrapped label never grows wider than its place for a
// long path or name, the words after it stay in sight, and a path wraps only after its separators, never
// inside a name a line can hold. Shown only: the text itself is kept as given.
QString breakableAnywhere(const QString &text);

} // namespace tarvel
