#pragma once

#include <QStringView>
#include <QtGlobal>

namespace tarvel {

// A hash of `text` that is the same in every run (unlike qHash, which is seeded per process): h = h × 31 +
// scalar over the Unicode scalars, read as a signed 64-bit value, and its magnitude returned. The graph
// places and colours nodes by it, so a graph looks the same every time it is opened.
//
// Computed in unsigned arithmetic, where wrapping is defined; the magnitude of the one value without a
// positive counterpart (the most negative) is 2^63, which the unsigned result holds.
quint64 stableHash(QStringView text);

} // namespace tarvel
