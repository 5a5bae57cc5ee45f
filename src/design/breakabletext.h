#pragma once

#include <QString>

namespace tarvel {

// `text` with a line-break opportunity (a zero-width space) between the characters of every run without
// spaces longer than a short word, so a word-wrapped label never grows wider than its place for a long
// path or name and the words after it stay in sight. Shown only: the text itself is kept as given.
QString breakableAnywhere(const QString &text);

} // namespace tarvel
