/*
 * An endlessly looping animation carries an angle from 0 to 360 degrees, and each step stores it
 * and schedules a repaint of the arc. stop leaves the last angle in place, so the arc stays drawn
 * where it halted.
 */
#include "browser/inspector/activityspinner.h"

#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr int turnMs = 900;
constexpr int arcDegrees = 270;

} // namespace

ActivitySpinner::ActivitySpinner(QWidget *parent)
    : QWidget(parent) {
    setFixedSize(side, side);
    m_rotation.setStartValue(0.0);
    m_rotation.setEndValue(360.0);
    m_rotation.setDuration(turnMs);
    m_rotation.setLoopCount(-1);
    connect(&m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_angle = angle.toDouble();
        update();
    });
}

void ActivitySpinner::start() {
    if (!isAnimating())
        m_rotation.start();
}

void ActivitySpinner::stop() { m_rotation.stop(); }

void ActivitySpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colors::contentSubtle().resolve(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc counts in sixteenths of a degree, counterclockwise when positive, so the negated
    // angle turns the arc clockwise: 90 degrees becomes -1440. The inset keeps the 1.5 wide pen
    // inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), int(-m_angle * 16), arcDegrees * 16);
}

} // namespace tarvel
