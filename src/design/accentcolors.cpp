/*
 * Turns the picked accent into colours; the default accent yields transparent, or the name "lime",
 * instead of a colour of its own.
 */
#include "design/accentcolors.h"

#include "design/systemcolors.h"
#include "design/tokencolorvalue.h"

namespace tarvel {

QColor accentColor(bool isDark, AppAccentColor accent) {
    if (accent == AppAccentColor::defaultColor)
        return Qt::transparent;
    // An accent whose hex text does not parse falls back to the system blue.
    return TokenColorValue{accentHex(accent, isDark)}.makeColor().value_or(systemcolors::blue(isDark));
}

QColor accentHoverColor(bool isDark, AppAccentColor accent) {
    if (accent == AppAccentColor::defaultColor)
        return Qt::transparent;
    return blendedColor(accentColor(isDark, accent), isDark ? QColor(Qt::white) : QColor(Qt::black), 0.08);
}

QString accentDecorativeName(AppAccentColor accent) {
    return accent == AppAccentColor::defaultColor ? QStringLiteral("lime")
                                                  : appAccentColorRawValues.text(accent);
}

QColor blendedColor(const QColor &from, const QColor &to, double fraction) {
    const auto mix = [fraction](float a, float b) {
        // Linear and not clamped: a channel of 0.5 taken 0.08 of the way to white becomes 0.54,
        // and to black 0.46.
        return float(a + (b - a) * fraction);
    };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace tarvel
