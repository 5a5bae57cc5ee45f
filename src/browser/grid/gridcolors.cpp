/*
 * Looks up the accent for the current look at each call; one with zero alpha gives way to blue.
 */
#include "browser/grid/gridcolors.h"

#include "design/accentcolors.h"
#include "design/appearance.h"
#include "design/systemcolors.h"

namespace tarvel {

QColor controlAccentColor() {
    const Look look = Appearance::shared().look();
    const QColor accent = accentColor(look.isDark, look.accent);
    return accent.alpha() > 0 ? accent : systemcolors::blue(look.isDark);
}

} // namespace tarvel
