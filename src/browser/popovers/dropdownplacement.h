#pragma once

#include <QRect>
#include <QSize>

namespace tarvel {

// The side of its anchor a dropdown opens on.
enum class DropdownEdge { left, top, right, bottom };

// Whether placement may push a dropdown down when it would run past the top of its bounds. Dropdowns of
// a fixed height open below toolbar buttons and are never corrected at the top; those that grow with
// their rows are.
enum class DropdownTopCorrection { allowed, never };

// Where a dropdown's body of `bodySize` goes next to `anchor`, 4 px away from it, all in one coordinate
// space (y down). Left and right open beside the anchor with their tops aligned; top and bottom open
// above or below it with their left edges aligned. A body that runs past `bounds` is moved to lie 4 px
// inside that edge; the left correction wins over the right one and the bottom over the top one. There
// is no flipping to the other side of the anchor, so a tall body may end up covering it.
QRect dropdownBodyRect(const QRect &anchor, QSize bodySize, DropdownEdge edge, const QRect &bounds,
                       DropdownTopCorrection topCorrection);

} // namespace tarvel
