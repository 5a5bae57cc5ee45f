/*
 * Builds the path in twelfths of the smaller side, so a 24 by 48 rect puts the first stroke from
 * (4, 4) to (4, 20).
 */
#include "design/tarvellogo.h"

#include <algorithm>

namespace tarvel {

QPainterPath tarvelLogoPath(const QRectF &rect) {
    const double unit = std::min(rect.width(), rect.height()) / 12;
    QPainterPath path;
    const auto segment = [&](double x1, double y1, double x2, double y2) {
        path.moveTo(x1 * unit, y1 * unit);
        path.lineTo(x2 * unit, y2 * unit);
    };
    segment(2, 2, 2, 10);
    segment(4.5, 2, 4.5, 10);
    segment(7, 2.125, 10, 10);
    return path;
}

} // namespace tarvel
