#pragma once

#include <QWidget>

namespace tarvel {

class KeyboardFocusRing;

// The keyboard focus ring of a control that scrolls inside an area, such as the asset grid: the grid
// takes the focus as a whole (its content view), which is taller than what shows, so a ring it painted
// itself would scroll out of sight. A see-through layer over the area draws the ring along the area's
// edges instead, and follows the area's size.
class GridFocusRing final : public QWidget {
    Q_OBJECT

public:
    // `area` is the layer's parent; `control` lies within it and takes the focus.
    GridFocusRing(QWidget &control, QWidget &area);

    bool isShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget &m_control;
    KeyboardFocusRing *m_ring;
};

} // namespace tarvel
