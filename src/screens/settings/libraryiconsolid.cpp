// The coloured icon of a library row.

#include "screens/settings/libraryiconsolid.h"

#include "design/tarvellogo.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

LibraryIconSolid::LibraryIconSolid(LibraryColor color, int side, QWidget *parent)
    : QWidget(parent)
    , m_color(color) {
    setFixedSize(side, side);
}

void LibraryIconSolid::setSide(int side) { setFixedSize(side, side); }

void LibraryIconSolid::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = width();
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 0.16 * side, 0.16 * side);
    const RgbColor fill = tarvel::color(m_color);
    painter.fillPath(square, QColor::fromRgbF(float(fill.r), float(fill.g), float(fill.b)));
    // The mark in a box half the side across, centred and nudged half a pixel right.
    const double markSide = 0.5 * side;
    const QRectF markBox((side - markSide) / 2 + 0.5, (side - markSide) / 2, markSide, markSide);
    painter.translate(markBox.topLeft());
    QPen pen(Qt::white, 0.08 * side, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(tarvelLogoPath(QRectF(QPointF(0, 0), markBox.size())), pen);
}

} // namespace tarvel
