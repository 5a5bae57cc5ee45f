#pragma once

#include <QWidget>

namespace tarvel {

// The behaviour every painted button of the design system shares: hover tracking, the moment a click
// fires, keyboard activation (a Tab stop that Space and Return press; a click leaves the focus where it
// was), the keyboard focus ring drawn over the subclass's painting, and a repaint on appearance changes.
// Subclasses only paint and size.
class KeyboardFocusRing;

class PaintedButton : public QWidget {
    Q_OBJECT
public:
    // press: the click fires on mouse-down, as desktop toolbar buttons do; release: on a release
    // inside the button, as dialog buttons do.
    enum class ClickOn { press, release };
    // How the hover flag treats the enabled state.
    enum class HoverRule {
        enabledOnly,     // entering a disabled button does not set it; disabling clears it
        clearedOnToggle, // follows the pointer; every enable or disable clears it
        followsPointer,  // follows the pointer, whatever the enabled state
    };

    bool isHovered() const { return m_hovered; }
    // Sets the hover flag as the pointer would (tests and the sheets use it).
    void setHovered(bool hovered);

signals:
    void clicked();

protected:
    PaintedButton(ClickOn clickOn, HoverRule hoverRule, QWidget *parent);

    // Called after the hover flag changed, before the repaint.
    virtual void hoverChanged() {}
    // True when a keyboard focus ring is drawn.
    bool showsFocusRing() const;
    // The corner radius of the ring drawn just inside the button's rectangle.
    virtual double focusRingRadius() const { return 6; }
    // Whether a click at `point` lands on the button: anywhere in its rectangle, unless its shape is another.
    virtual bool hitsButton(QPointF point) const { return QRectF(rect()).contains(point); }

    bool event(QEvent *event) override;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const ClickOn m_clickOn;
    const HoverRule m_hoverRule;
    bool m_hovered = false;
    bool m_pressed = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
