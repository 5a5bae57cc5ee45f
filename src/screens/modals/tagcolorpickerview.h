#pragma once

#include "model/tagcolor.h"

#include <QWidget>

#include <functional>

namespace tarvel {

class ColorSwatchView;

// The tag row's colour popover: the 17 tag colours in a grid of six columns, the tag's own colour checked.
// A click on a swatch reports that colour; the owner closes the popover. It opens below the row's colour
// dot and closes, as popups do, on a click outside or Esc, reporting closed().
//
// A main-thread popup window, 170 by 92 pixels.
class TagColorPickerView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 6;
    static constexpr int spacing = 6;
    static constexpr int padding = 10;

    TagColorPickerView(TagColor selectedColor, std::function<void(TagColor)> onColorSelected,
                       QWidget *parent = nullptr);

    // Opens the popover with its top centred under `anchor`.
    void popUpBelow(QWidget *anchor);
    ColorSwatchView *swatch(TagColor color) const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QList<ColorSwatchView *> m_swatches;
};

} // namespace tarvel
