#pragma once

#include <QString>

namespace tarvel {

// `text` with line-break opportunities (zero-width spaces) in every run without spaces longer than a short
// word: after each path separator, and between any two characters past a short word's length of each part
// between separators, and no break before that (word joiners hold back the ones after its hyphens). So a
// word-wrapped label never grows wider than its place for a long path or name, the words after it stay in
// sight, and a path wraps between its folders rather than inside a name. Shown only: the text itself is kept
// as given.
QString breakableAnywhere(const QString &text);

} // namespace tarvel
