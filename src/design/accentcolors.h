#pragma once

#include "settings/appaccentcolor.h"

#include <QColor>
#include <QString>

namespace tarvel {

// The accent the user picked, as a colour for the dark or light appearance. `defaultColor` gives
// transparent: callers then use their design-token colour.
QColor accentColor(bool isDark, AppAccentColor accent);

// The hover shade: the accent blended 8 % towards white in the dark appearance, towards black in the
// light one; transparent for `defaultColor`.
QColor accentHoverColor(bool isDark, AppAccentColor accent);

// The colour name that the accent-aware decorative tokens use: the accent's own name, lime when no
// accent is picked ("content.decorative.lime.strong").
QString accentDecorativeName(AppAccentColor accent);

// `fraction` of the way from `from` to `to`, each channel (alpha included).
QColor blendedColor(const QColor &from, const QColor &to, double fraction);

} // namespace tarvel
