/*
 * Each function holds one colour's light and dark shade and lets pick() choose between them by the
 * flag it is given; nothing is stored, so callers must ask again when the look changes.
 */
#include "design/systemcolors.h"

namespace tarvel::systemcolors {

namespace {
// The light shade comes first in the arguments. The values carry no alpha byte, which does no
// harm: QColor::fromRgb() ignores alpha and gives an opaque colour.
QColor pick(bool isDark, QRgb light, QRgb dark) {
    return QColor::fromRgb(isDark ? dark : light);
}
} // namespace

QColor red(bool isDark) {
    return pick(isDark, 0xFF3B30, 0xFF453A);
}
QColor orange(bool isDark) {
    return pick(isDark, 0xFF9500, 0xFF9F0A);
}
QColor yellow(bool isDark) {
    return pick(isDark, 0xFFCC00, 0xFFD60A);
}
QColor green(bool isDark) {
    return pick(isDark, 0x28CD41, 0x32D74B);
}
QColor teal(bool isDark) {
    return pick(isDark, 0x59ADC4, 0x6AC4DC);
}
QColor blue(bool isDark) {
    return pick(isDark, 0x007AFF, 0x0A84FF);
}
QColor indigo(bool isDark) {
    return pick(isDark, 0x5856D6, 0x5E5CE6);
}
QColor purple(bool isDark) {
    return pick(isDark, 0xAF52DE, 0xBF5AF2);
}
QColor pink(bool isDark) {
    return pick(isDark, 0xFF2D55, 0xFF375F);
}
QColor gray(bool isDark) {
    return pick(isDark, 0x8E8E93, 0x98989D);
}
QColor windowBackground(bool isDark) {
    return pick(isDark, 0xECECEC, 0x323232);
}
QColor controlBackground(bool isDark) {
    return pick(isDark, 0xFFFFFF, 0x1E1E1E);
}

} // namespace tarvel::systemcolors
