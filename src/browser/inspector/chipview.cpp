/*
 * Keeps one hover flag, fed by enter and leave events or set directly, and paints the rounded
 * background from it. A subclass that paints its own content calls this paintEvent first, or the
 * background would cover it.
 */
#include "browser/inspector/chipview.h"

#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

ChipView::ChipView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
}

void ChipView::setHovered(bool hovered) {
    // Setting the same state again neither calls hoverChanged nor repaints, so subclasses hear of
    // real changes only.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    hoverChanged();
    update();
}

void ChipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hovered ? colors::actionsSecondaryHover().resolve() : colors::actionsSecondaryDefault().resolve());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void ChipView::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void ChipView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace tarvel
