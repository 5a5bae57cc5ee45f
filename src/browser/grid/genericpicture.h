#pragma once

#include "model/asset.h"

#include <QRectF>

class QPainter;

namespace tarvel {

// The generic picture that stands for an asset whose own picture is not there (not loaded yet, missing,
// or too costly to draw): its file type's symbol, muted, centred. The grid's cells and the inspector's
// preview show the same one.
class GenericPicture final {
public:
    // Paints the picture for `type` in the middle of `bounds`, for a device pixel ratio of `scale`.
    static void paint(QPainter &painter, const QRectF &bounds, FileType type, double scale);
};

} // namespace tarvel
