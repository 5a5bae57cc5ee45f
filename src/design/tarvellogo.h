#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tarvel {

// The product's mark: three straight strokes on a 12-unit square grid, scaled to the smaller side of
// `rect` and anchored at the top left of the local origin (it neither stretches nor centres). Open
// segments only: stroke it, a fill shows nothing.
QPainterPath tarvelLogoPath(const QRectF &rect);

} // namespace tarvel
