/*
 * Paints a translucent sheet, square or rounded, and accepts the mouse, wheel and context menu
 * events that reach it, so they go no further. The opacity scales the colour's own alpha, which
 * leaves m_color unchanged through a fade. A press also hands the focus to the refocus target
 * before clicked() is emitted.
 */
#include "shell/modalbackdrop.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace tarvel {

QColor ModalBackdrop::dimColor(bool darkAppearance) {
    QColor color(Qt::black);
    color.setAlphaF(darkAppearance ? 0.35f : 0.18f);
    return color;
}

ModalBackdrop::ModalBackdrop(QColor color, int cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true); // hovers stop here instead of lighting up what lies below
    setFocusPolicy(Qt::NoFocus);
}

void ModalBackdrop::setCornerRadius(int radius) {
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    update();
}

void ModalBackdrop::setOpacity(double opacity) {
    m_opacity = opacity;
    update();
}

void ModalBackdrop::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    // The two alphas multiply: a 0.18 dim at half opacity paints at 0.09.
    fill.setAlphaF(float(m_color.alphaF() * m_opacity));
    if (m_cornerRadius <= 0) {
        painter.fillRect(rect(), fill);
        return;
    }
    // Rounded corners keep the dimming within the outline of a card lying below.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, fill);
}

void ModalBackdrop::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // The target is held by a QPointer, so one destroyed meanwhile is null and is skipped.
    if (m_refocusTarget) {
        m_refocusTarget->activateWindow();
        m_refocusTarget->setFocus(Qt::OtherFocusReason);
    }
    emit clicked();
}

// QWidget's default handlers ignore these events, which would offer them to the parent.
void ModalBackdrop::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ModalBackdrop::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void ModalBackdrop::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void ModalBackdrop::wheelEvent(QWheelEvent *event) { event->accept(); }
void ModalBackdrop::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

} // namespace tarvel
