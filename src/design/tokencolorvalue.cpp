/*
 * Parses a token's hex text into red, green and blue and adds its opacity, giving no colour when
 * the text does not parse.
 */
#include "design/tokencolorvalue.h"

#include <algorithm>

namespace tarvel {

std::optional<QColor> TokenColorValue::makeColor() const {
    QStringView digits = QStringView(hex).trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // "#FF8000" splits into 255, 128 and 0.
    QColor color = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace tarvel
