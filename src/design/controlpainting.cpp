#include "design/controlpainting.h"

#include "design/appearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tarvel::painting {

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color) {
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void focusRing(QPainter &painter, const QRectF &rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = Appearance::palette(Appearance::shared().look()).color(QPalette::Highlight);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    painter.restore();
}

IconTheme currentIconTheme() {
    return Appearance::shared().isDark() ? IconTheme::dark : IconTheme::light;
}

void elidedText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color,
                Qt::Alignment alignment) {
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

} // namespace tarvel::painting
