#pragma once

#include <QWidget>

namespace tarvel {

// The behaviour every painted button of the design system shares: hover tracking, the moment a click
// fires, keyboard activation, and a repaint on appearance changes. Subclasses only paint and size.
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
    // True when a keyboard focus ring should be drawn.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const ClickOn m_clickOn;
    const HoverRule m_hoverRule;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
};

} // namespace tarvel
