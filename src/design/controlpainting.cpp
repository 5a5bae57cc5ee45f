#include "design/controlpainting.h"

#include "design/appearance.h"
#include "design/shadowpainter.h"
#include "design/tokencolors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvel::painting {

double deviceScale(const QPainter &painter) {
    const double screen = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.deviceTransform();
    const double drawn =
        std::sqrt(std::abs(transform.m11() * transform.m22() - transform.m12() * transform.m21()));
    return std::max(screen, drawn);
}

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
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1),
                            std::max(0.0, radius - 1));
    painter.restore();
}

void glass(QPainter &painter, const QRectF &rect, double radius) {
    shadows::paint(painter, rect, radius, colors::smallElevationSpecs());
    QColor fill = colors::surfaceOverlay().resolve();
    fill.setAlphaF(0.72f);
    fillRounded(painter, rect, radius, fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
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

void haloText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, double spread) {
    for (const QPointF offset : {QPointF(-spread, 0), QPointF(spread, 0), QPointF(0, -spread), QPointF(0, spread)})
        elidedText(painter, rect.translated(offset), text, color);
}

double tabularText(QPainter &painter, const QPointF &baselineStart, const QString &text, bool measureOnly) {
    const QFontMetricsF metrics(painter.font());
    double digitCell = 0;
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        digitCell = std::max(digitCell, metrics.horizontalAdvance(digit));
    double x = baselineStart.x();
    for (const QChar character : text) {
        const double advance = metrics.horizontalAdvance(character);
        const double cell = character.isDigit() ? digitCell : advance;
        if (!measureOnly)
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(character));
        x += cell;
    }
    return x - baselineStart.x();
}

} // namespace tarvel::painting
