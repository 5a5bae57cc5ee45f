#pragma once

#include "design/paintedbutton.h"
#include "model/librarycolor.h"

namespace tarvel {

// One round swatch of a library colour; the chosen one carries a white check mark. The whole circle
// takes the click. No hover look or tooltip; a Tab stop that Space and Return pick, ringed when the
// keyboard brings the focus.
class LibraryColorSwatch final : public PaintedButton {
    Q_OBJECT

public:
    LibraryColorSwatch(LibraryColor color, double diameter, QWidget *parent = nullptr);

    LibraryColor color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

signals:
    // A click, Space or Return picked this colour.
    void picked(LibraryColor color);

protected:
    bool hitsButton(QPointF point) const override;
    double focusRingRadius() const override { return width() / 2.0; }
    void paintEvent(QPaintEvent *event) override;

private:
    LibraryColor m_color;
    bool m_chosen = false;
};

// The display colour of a library colour, as badges and swatches paint it.
QColor libraryDisplayColor(LibraryColor color);

} // namespace tarvel
