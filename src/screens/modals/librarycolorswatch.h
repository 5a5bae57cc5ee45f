#pragma once

#include "model/librarycolor.h"

#include <QWidget>

namespace tarvel {

// One round swatch of a library colour; the chosen one carries a white check mark. The whole circle
// takes the click. No hover look, ring or tooltip.
class LibraryColorSwatch final : public QWidget {
    Q_OBJECT

public:
    LibraryColorSwatch(LibraryColor color, double diameter, QWidget *parent = nullptr);

    LibraryColor color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

signals:
    void clicked(LibraryColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LibraryColor m_color;
    bool m_chosen = false;
};

// The display colour of a library colour, as badges and swatches paint it.
QColor libraryDisplayColor(LibraryColor color);

} // namespace tarvel
