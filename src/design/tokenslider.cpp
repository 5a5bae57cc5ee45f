/*
 * Maps a value range onto a horizontal track and back, and paints the result. Mouse and key
 * handlers turn input into a target value and pass it to setValueFromUser, which clamps it, stores
 * it and emits valueChanged; setValue and setRange change the value without the signal. A press,
 * its moves and its release share m_pressed, m_didDrag and m_grabOffset, so the press has to come
 * first. Painting reads the same knobCentre that the press uses for its hit test.
 */
#include "design/tokenslider.h"

#include "design/appearance.h"
#include "design/controlpainting.h"
#include "design/keyboardfocusring.h"
#include "design/shadowpainter.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {

// The range members are initialised before the value, which is clamped into the corrected range:
// minimum 5, maximum 2 and value 9 give the range 5 to 5 and the value 5.
TokenSlider::TokenSlider(double minimum, double maximum, double value, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(std::max(minimum, maximum))
    , m_value(std::clamp(value, m_minimum, m_maximum))
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(knobDiameter + 8); // room for the knob's shadow
    setMouseTracking(true);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void TokenSlider::setValue(double value) {
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void TokenSlider::setRange(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
}

QPointF TokenSlider::knobCentre() const {
    const double span = m_maximum - m_minimum;
    // An empty range puts the knob at the start of the track instead of dividing by zero.
    const double fraction = span > 0 ? (m_value - m_minimum) / span : 0;
    return {trackStart() + fraction * trackLength(), height() / 2.0};
}

QSize TokenSlider::sizeHint() const { return {144, knobDiameter + 8}; }

// The inverse of knobCentre. At a width of 144 the track starts at 8 and is 128 long, so x = 72
// gives the fraction 0.5, or the value 5 in a range of 0 to 10. Positions beyond the track give
// its ends.
double TokenSlider::valueAt(double x) const {
    const double fraction = std::clamp((x - trackStart()) / trackLength(), 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

void TokenSlider::setValueFromUser(double value) {
    // Set before the early return and before the signal, so a slot connected to valueChanged
    // already reads the right answer from lastChangeWasDrag.
    m_lastChangeWasDrag = m_didDrag;
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value, m_didDrag);
}

void TokenSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressed = true;
    m_didDrag = false;
    m_lastChangeWasDrag = false;
    const double x = event->position().x();
    // Only the horizontal distance counts, so a press above or below the disc still grips it.
    const bool onKnob = std::abs(x - knobCentre().x()) <= knobDiameter / 2.0;
    // A press at 75 on a knob centred at 72 keeps 3, which each move subtracts again; without it
    // the knob would jump to the pointer on the first move.
    m_grabOffset = onKnob ? x - knobCentre().x() : 0;
    if (!onKnob)
        setValueFromUser(valueAt(x));
    update();
}

void TokenSlider::mouseMoveEvent(QMouseEvent *event) {
    // Mouse tracking also delivers moves with no button down; these must not change the value.
    if (!m_pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    m_didDrag = true;
    setValueFromUser(valueAt(event->position().x() - m_grabOffset));
}

void TokenSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_pressed = false;
    m_lastChangeWasDrag = m_didDrag;
    update();
}

void TokenSlider::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void TokenSlider::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void TokenSlider::keyPressEvent(QKeyEvent *event) {
    if (!isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With no step set, a range of 0 to 10 moves by 0.5.
    const double step = m_singleStep > 0 ? m_singleStep : (m_maximum - m_minimum) / 20;
    double target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += step;
        break;
    case Qt::Key_PageDown:
        target -= 5 * step;
        break;
    case Qt::Key_PageUp:
        target += 5 * step;
        break;
    case Qt::Key_Home:
        target = m_minimum;
        break;
    case Qt::Key_End:
        target = m_maximum;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Marks the change as no drag before it is reported. The target may lie past an end, as
    // setValueFromUser clamps it.
    m_didDrag = false;
    setValueFromUser(target);
}

void TokenSlider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centreY = height() / 2.0;
    const QRectF track(trackStart(), centreY - trackThickness / 2.0, trackLength(), trackThickness);
    painting::fillRounded(painter, track, trackThickness / 2.0, colors::actionsSecondaryDefault().resolve());

    const QPointF knob = knobCentre();
    QColor filled = (m_hovered || m_pressed ? colors::contentStrong() : colors::contentSubtle()).resolve();
    if (!isEnabled())
        filled = colors::contentDisabled().resolve();
    painting::fillRounded(painter, QRectF(track.left(), track.top(), knob.x() - track.left(), track.height()),
                          trackThickness / 2.0, filled);

    const double radius = knobDiameter / 2.0;
    const QRectF knobBox(knob.x() - radius, knob.y() - radius, knobDiameter, knobDiameter);
    shadows::paint(painter, knobBox, radius, colors::smallElevationSpecs());
    // The knob is a light disc in both appearances, as a physical control would be; its hairline keeps
    // it apart from a light page.
    painting::fillRounded(painter, knobBox, radius, m_pressed ? QColor(236, 236, 236) : QColor(Qt::white));
    painter.setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel outline inside the knob's box.
    painter.drawEllipse(knobBox.adjusted(0.5, 0.5, -0.5, -0.5));
    m_focusRing->paint(painter, knobBox.adjusted(-3, -3, 3, 3), radius + 3);
}

} // namespace tarvel
