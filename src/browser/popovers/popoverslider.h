#pragma once

#include <QWidget>

namespace tarvel {

class KeyboardFocusRing;

// The slider of the colour popover: a thin rounded track with a round knob, over a range of real
// numbers. The hue look paints the track as the hue circle (red at both ends); the fill look paints
// the part before the knob in the primary action colour. Pressing on the track jumps the knob there
// and dragging moves it. valueChanged() reports only what the user does.
//
// From the keyboard it is a Tab stop with a ring round its knob, and Left and Right step by one. Up and
// Down are not its own: in the popover they move to the next control (a slider that took them changed
// the colour filter as the user only passed by). A click does not take the keyboard, which otherwise
// stayed on it unseen and turned the next arrow into a colour.
class PopoverSlider final : public QWidget {
    Q_OBJECT

public:
    enum class Track { hue, fill };

    static constexpr int knobDiameter = 14;
    static constexpr int trackHeight = 4;

    PopoverSlider(Track track, double minimum, double maximum, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Sets the knob without reporting; the value is kept within the range.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    // The value at `x` in the widget's coordinates, as a press there would set it.
    double valueAt(double x) const;
    // Where the knob's centre stands for `value`.
    double positionOf(double value) const;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void userSet(double value);

    Track m_track;
    double m_minimum;
    double m_maximum;
    double m_value;
    bool m_dragging = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
