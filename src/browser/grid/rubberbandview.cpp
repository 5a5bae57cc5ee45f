/*
 * Fills its whole area with translucent accent colour, leaving mouse events to what lies beneath.
 */
#include "browser/grid/rubberbandview.h"

#include "browser/grid/gridcolors.h"

#include <QPainter>

namespace tarvel {

RubberBandView::RubberBandView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RubberBandView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor accent = controlAccentColor();
    QColor fill = accent;
    fill.setAlphaF(0.1);
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(accent, 1));
    // Half a pixel inwards, the one-pixel pen stays wholly inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace tarvel
