#pragma once

#include <QRect>

class QPainter;

namespace tarvel {

// The surface a modal screen draws under its content: the "surface.overlay" colour with the card's
// rounded corners and a hairline that keeps it apart from a page of nearly its colour (the dark
// appearance). Screens shown on the modal stack call it first in their paintEvent.
void paintModalSurface(QPainter &painter, const QRect &rect);

} // namespace tarvel
