#pragma once

#include <QList>
#include <QStringList>

class QWidget;

namespace tarvel::test {

// What a user at a small window cannot reach: each of `controls` that is missing, hidden, or not wholly
// inside `window`, described for the failure message. Empty when every control lies inside.
QStringList controlsOutsideWindow(const QWidget &window, const QList<const QWidget *> &controls);

} // namespace tarvel::test
