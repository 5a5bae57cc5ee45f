#pragma once

#include <QColor>

namespace tarvel {

// The control accent of the current appearance: the accent the user picked, else the system blue. The
// rubber band and the drag badge use it.
QColor controlAccentColor();

} // namespace tarvel
