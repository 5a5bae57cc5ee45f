/*
 * A horizontal slider that converts between pixels and a real value and paints itself from that
 * value. positionOf() and valueAt() are inverse mappings over the stretch the knob's centre can
 * travel. Mouse and arrow keys both go through userSet(), which clamps, repaints and emits;
 * setValue() does the same silently, so an owner can write a value back while handling
 * valueChanged() without starting a loop.
 */
#include "browser/popovers/popoverslider.h"

#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvel {

// `maximum` must be greater than `minimum`: positionOf() divides by their difference. The value
// starts at the minimum.
PopoverSlider::PopoverSlider(Track track, double minimum, double maximum, QWidget *parent)
    : QWidget(parent)
    , m_track(track)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_value(minimum)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFixedHeight(20);
    setFocusPolicy(Qt::TabFocus);
}

void PopoverSlider::setValue(double value) {
    const double bounded = std::clamp(value, m_minimum, m_maximum);
    if (bounded == m_value)
        return;
    m_value = bounded;
    update();
}

// The centre stays half a knob away from both ends. At a width of 214 over 0 to 100 the span is
// 200, so 25 stands at 7 + 50 = 57.
double PopoverSlider::positionOf(double value) const {
    const double span = std::max(1.0, width() - double(knobDiameter));
    return knobDiameter / 2.0 + (value - m_minimum) / (m_maximum - m_minimum) * span;
}

double PopoverSlider::valueAt(double x) const {
    // At least 1, so that the division below holds in a widget no wider than the knob.
    const double span = std::max(1.0, width() - double(knobDiameter));
    // Positions beyond the knob's travel give the nearest end, also while a drag goes on outside
    // the widget.
    const double fraction = std::clamp((x - knobDiameter / 2.0) / span, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

// A value that does not change emits nothing, so dragging past an end or pressing an arrow key
// there stays silent.
void PopoverSlider::userSet(double value) {
    const double bounded = std::clamp(value, m_minimum, m_maximum);
    if (bounded == m_value)
        return;
    m_value = bounded;
    update();
    emit valueChanged(m_value);
}

void PopoverSlider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    // Starts at x = 5 and ends 5 before the far edge: the centres of its round caps, 2 in from
    // each end, are where the knob's centre stands at the minimum and the maximum.
    const QRectF track(knobDiameter / 2.0 - trackHeight / 2.0, middle - trackHeight / 2.0,
                       width() - knobDiameter + trackHeight, trackHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const double knobX = positionOf(m_value);
    if (m_track == Track::hue) {
        // Twelve steps round the hue circle, red at both ends.
        QLinearGradient gradient(track.left(), 0, track.right(), 0);
        for (int i = 0; i <= 12; ++i)
            gradient.setColorAt(i / 12.0, QColor::fromHsvF(float(i % 12) / 12.0f, 0.8f, 0.9f));
        painter.fillPath(trackPath, gradient);
    } else {
        painter.fillPath(trackPath, colors::actionsSecondaryHover().resolve());
        // The same path is filled again, clipped at the knob's centre, which keeps the left cap
        // round and hides the cut under the knob. The restore lifts the clip before the knob is
        // drawn.
        painter.save();
        painter.setClipRect(QRectF(0, 0, knobX, height()));
        painter.fillPath(trackPath, colors::actionsPrimaryDefault().resolve());
        painter.restore();
    }

    const QRectF knob(knobX - knobDiameter / 2.0, middle - knobDiameter / 2.0, knobDiameter, knobDiameter);
    QColor shade(0, 0, 0, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    // Half a pixel in on each side, so that the 1-pixel outline stays within the knob's 14 pixels.
    painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    // 14 + 2 × 3 = 20 across, the widget's whole fixed height.
    m_focusRing->paint(painter, knob.adjusted(-3, -3, 3, 3), knobDiameter / 2.0 + 3);
}

void PopoverSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    userSet(valueAt(event->position().x()));
}

void PopoverSlider::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging)
        userSet(valueAt(event->position().x()));
}

void PopoverSlider::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing another button during a drag does not end it.
    if (m_dragging && event->button() == Qt::LeftButton) {
        userSet(valueAt(event->position().x()));
        m_dragging = false;
    }
}

void PopoverSlider::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
        // One unit of the value, whatever the range; userSet() stops it at the ends, so Right from
        // 99.5 with a maximum of 100 gives 100.
        userSet(m_value - 1);
        return;
    case Qt::Key_Right:
        userSet(m_value + 1);
        return;
    default:
        // The base class leaves the key unaccepted, so it goes on to the parent.
        QWidget::keyPressEvent(event);
    }
}

} // namespace tarvel
