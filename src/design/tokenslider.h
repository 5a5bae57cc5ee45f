#pragma once

#include <QWidget>

namespace tarvel {

// The design system's horizontal slider: a thin token-coloured track, the part up to the value in the
// strong content colour and a round knob with a soft shadow, in light and dark alike (the desktop
// style's slider would look foreign beside the painted controls).
//
// Values are doubles within [minimum, maximum]. A press on the track moves the knob to the pointer, a
// press on the knob keeps its grip; moving the pointer then drags it. Every value the user sets is
// reported through valueChanged with whether a drag event arrived in the current press; setting the
// value in code reports nothing. It is a Tab stop: the arrow keys move the value a step (Page Up and Page
// Down five), Home and End to the ends, each reported as a change without a drag.
class KeyboardFocusRing;

class TokenSlider final : public QWidget {
    Q_OBJECT
public:
    static constexpr int knobDiameter = 14;
    static constexpr int trackThickness = 4;

    TokenSlider(double minimum, double maximum, double value, QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    // Clamps `value` into the range; reports nothing.
    void setValue(double value);
    // A new range; the value is clamped into it.
    void setRange(double minimum, double maximum);
    // The amount an arrow key moves the value; a twentieth of the range unless set.
    void setSingleStep(double step) { m_singleStep = step; }
    // Whether the change reported last came from a drag of the current or last press.
    bool lastChangeWasDrag() const { return m_lastChangeWasDrag; }

    // The knob's centre for the current value, in widget coordinates.
    QPointF knobCentre() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(double value, bool isDragging);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double valueAt(double x) const;
    void setValueFromUser(double value);
    double trackStart() const { return knobDiameter / 2.0 + 1; }
    double trackLength() const { return std::max(1.0, width() - 2 * trackStart()); }

    double m_minimum;
    double m_maximum;
    double m_value;
    bool m_pressed = false;
    bool m_didDrag = false;
    bool m_lastChangeWasDrag = false;
    bool m_hovered = false;
    double m_grabOffset = 0; // pointer minus knob centre at the press
    double m_singleStep = 0; // 0: a twentieth of the range
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
