#pragma once

#include "model/tagcolor.h"

#include <QAbstractButton>

namespace tarvel {

class KeyboardFocusRing;

// One round tag colour, 20 by 20 pixels: the colour picker's swatch (fainter under the pointer, a white
// checkmark on the tag's own colour) and the tag row's colour dot (steady, no checkmark).
//
// A Tab stop that Space and Return press, ringed when the keyboard brings the focus. A main-thread
// widget; listen to clicked().
class ColorSwatchView final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 20;

    enum class Hover { dims, steady };

    ColorSwatchView(TagColor color, bool isSelected, Hover hover, QWidget *parent = nullptr);

    TagColor color() const { return m_color; }
    void setColor(TagColor color);
    bool isSelected() const { return m_isSelected; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TagColor m_color;
    bool m_isSelected;
    Hover m_hover;
    bool m_isHovered = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
