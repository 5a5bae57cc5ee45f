#pragma once

#include <QWidget>

namespace tarvel {

class KeyboardFocusRing;

// The keyboard focus ring of a control that scrolls or zooms inside an area, such as the asset grid, the
// preview or the similarity graph: each takes the focus as a whole, and what it shows moves under it
// (the grid's content view is taller than what shows), so a ring it painted itself would scroll out of
// sight or be covered. A see-through layer over the area draws the ring along the area's edges instead,
// and follows the area's size. The control may be the area itself.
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
    KeyboardFocusRing *m_ring;
};

} // namespace tarvel
