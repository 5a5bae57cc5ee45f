/*
 * Turns mouse, key and enabled-state events into one hover flag, one pressed flag and the
 * clicked() signal. The two rules given at construction decide when a mouse click fires and how a
 * toggle of the enabled state treats the hover flag. Subclasses hear of hover changes through
 * hoverChanged() and paint as usual; event() then lays the focus ring over their work.
 */
#include "design/paintedbutton.h"

#include "design/appearance.h"
#include "design/controlkeys.h"
#include "design/keyboardfocusring.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tarvel {

PaintedButton::PaintedButton(ClickOn clickOn, HoverRule hoverRule, QWidget *parent)
    : QWidget(parent)
    , m_clickOn(clickOn)
    , m_hoverRule(hoverRule)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // Colours are resolved while painting; a change of look only needs a repaint.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void PaintedButton::setHovered(bool hovered) {
    // Only setting the flag is refused; clearing it goes through on a disabled button too, so a
    // leave is still honoured.
    if (hovered && m_hoverRule == HoverRule::enabledOnly && !isEnabled())
        return;
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    hoverChanged();
    update();
}

void PaintedButton::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void PaintedButton::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void PaintedButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled() || !hitsButton(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_clickOn == ClickOn::press)
        emit clicked();
    else
        m_pressed = true;
}

void PaintedButton::mouseReleaseEvent(QMouseEvent *event) {
    // Read and cleared before any test, so a release outside the button also ends the press and a
    // later release alone cannot click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && isEnabled() && hitsButton(event->position())) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PaintedButton::keyPressEvent(QKeyEvent *event) {
    if (isEnabled() && isPressKey(*event)) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PaintedButton::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    // Still inside the paint event, so the ring lands over whatever the subclass painted.
    if (event->type() == QEvent::Paint && showsFocusRing()) {
        QPainter painter(this);
        m_focusRing->paint(painter, rect(), focusRingRadius());
    }
    return handled;
}

bool PaintedButton::showsFocusRing() const { return m_focusRing->isShown(); }

void PaintedButton::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    // A press begun before the toggle is dropped, so its release does not click.
    m_pressed = false;
    // With enabledOnly, disabling clears the flag and enabling leaves it alone; with
    // clearedOnToggle both clear it, and it stays false until the next setHovered(true).
    const bool clears =
        m_hoverRule == HoverRule::clearedOnToggle || (m_hoverRule == HoverRule::enabledOnly && !isEnabled());
    if (clears && m_hovered) {
        m_hovered = false;
        hoverChanged();
    }
    update();
}

} // namespace tarvel
