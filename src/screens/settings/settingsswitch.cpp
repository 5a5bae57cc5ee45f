// The on/off switch of the settings rows.

#include "screens/settings/settingsswitch.h"

#include "design/design.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

SettingsSwitch::SettingsSwitch(std::function<QColor()> tint, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::enabledOnly, parent)
    , m_tint(std::move(tint)) {
    setFixedSize(switchSize);
    setCursor(Qt::PointingHandCursor);
    // The state flips before the signal goes out, so a slot that calls isOn() already reads the
    // new value.
    connect(this, &PaintedButton::clicked, this, [this] {
        m_on = !m_on;
        update();
        emit toggled(m_on);
    });
}

// As this emits nothing, a handler of toggled() can write the state back without starting a loop.
void SettingsSwitch::setOn(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    update();
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    // The half-pixel inset keeps the 1 wide outline, centred on the path, inside the widget. From
    // 28 by 16 the track becomes 27 by 15, with a radius of 7.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    painter.fillPath(capsule, m_on ? m_tint() : colors::actionsSecondaryHover().resolve());
    painter.strokePath(capsule, QPen(colors::borderInteractiveDefault().resolve(), 1));

    constexpr double knobInset = 2;
    // The diameter is 15 - 4 = 11. The knob's left edge is at 2.5 while off and at 27.5 - 2 - 11 =
    // 14.5 while on.
    const double knobDiameter = track.height() - 2 * knobInset;
    const double knobX = m_on ? track.right() - knobInset - knobDiameter : track.left() + knobInset;
    const QRectF knob(knobX, track.top() + knobInset, knobDiameter, knobDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes first and half a pixel lower, so the knob covers all but its lower rim.
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace tarvel
