/*
 * Parses the colour text once, at construction, and paints the resulting fill as a circle with a
 * token-coloured border.
 */
#include "browser/inspector/paletteswatchview.h"

#include "design/hexcolor.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

PaletteSwatchView::PaletteSwatchView(const QString &hexText, QWidget *parent)
    : QWidget(parent)
    , m_fill(colorFromHexText(hexText).value_or(QColor(142, 142, 147))) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaletteSwatchView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    painter.setBrush(m_fill);
    // Half a pixel in on each side keeps the one-pixel stroke inside the widget: a side of 20
    // gives an outline 19 across.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace tarvel
