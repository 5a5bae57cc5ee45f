/*
 * Computes a dropdown's body rectangle in two steps: the edge picks a position beside the anchor,
 * then each side that runs past the bounds is corrected in turn, later corrections overriding
 * earlier ones.
 */
#include "browser/popovers/dropdownplacement.h"

namespace tarvel {

namespace {
constexpr int anchorSpacing = 4;
constexpr int boundsInset = 4;
} // namespace

QRect dropdownBodyRect(const QRect &anchor, QSize bodySize, DropdownEdge edge, const QRect &bounds,
                       DropdownTopCorrection topCorrection) {
    const int width = bodySize.width();
    const int height = bodySize.height();
    // Right and bottom are sums here because QRect::right() and bottom() lie one pixel short of
    // them.
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    QPoint origin;
    switch (edge) {
    case DropdownEdge::left:
        origin = {anchor.x() - width - anchorSpacing, anchor.y()};
        break;
    case DropdownEdge::top:
        origin = {anchor.x(), anchor.y() - anchorSpacing - height};
        break;
    case DropdownEdge::right:
        origin = {anchorRight + anchorSpacing, anchor.y()};
        break;
    case DropdownEdge::bottom:
        origin = {anchor.x(), anchorBottom + anchorSpacing};
        break;
    }

    const int boundsRight = bounds.x() + bounds.width();
    const int boundsBottom = bounds.y() + bounds.height();
    // A body 215 wide at x 700 in bounds 800 wide would end at 915, so it moves to 800 - 215 - 4 =
    // 581.
    if (origin.x() + width > boundsRight)
        origin.setX(boundsRight - width - boundsInset);
    if (origin.x() < bounds.x())
        origin.setX(bounds.x() + boundsInset);
    if (topCorrection == DropdownTopCorrection::allowed && origin.y() < bounds.y())
        origin.setY(bounds.y() + boundsInset);
    if (origin.y() + height > boundsBottom)
        origin.setY(boundsBottom - height - boundsInset);
    return {origin, bodySize};
}

} // namespace tarvel
