/*
 * Paints the swatch in point coordinates, frame first and books over it, with one colour at three
 * opacities.
 */
#include "shell/libraryswatch.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

QImage LibrarySwatch::draw(const QColor &color, qreal scale) {
    constexpr qreal s = size;
    // At scale 2 the image has 32 by 32 pixels, while the device pixel ratio keeps the drawing
    // below in 16 points.
    QImage image(QSize(size, size) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF frame = QRectF(0, 0, s, s).adjusted(1, 1, -1, -1);
    QColor fill = color;
    fill.setAlphaF(0.2f);
    QColor outline = color;
    outline.setAlphaF(0.3f);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 0.2 * s, 0.2 * s);

    // The books stand on the bottom edge of the inner square: heights are measured upwards from it.
    const QRectF inner = QRectF(0, 0, s, s).adjusted(0.25 * s, 0.25 * s, -0.25 * s, -0.25 * s);
    // The inner square runs from 4 to 12, so a unit is 8 / 12 = 0.67 points and at(2, 2) lands
    // near (5.33, 10.67).
    const qreal u = inner.width() / 12;
    const auto at = [&](qreal x, qreal up) { return QPointF(inner.left() + x * u, inner.bottom() - up * u); };
    QPainterPath books;
    books.moveTo(at(2, 2));
    books.lineTo(at(2, 10));
    books.moveTo(at(4.5, 2));
    books.lineTo(at(4.5, 10));
    books.moveTo(at(7, 2.125));
    books.lineTo(at(10, 10));
    // The pen is 1.28 points wide, and square caps lengthen each stroke by 0.64 at both ends.
    painter.setPen(QPen(color, 0.08 * s, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(books);
    return image;
}

} // namespace tarvel
