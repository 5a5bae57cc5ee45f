#pragma once

#include "model/librarycolor.h"

#include <QWidget>

namespace tarvel {

// A library's icon: a rounded square (corners 0.16 of its side) in the library's colour with the product
// mark stroked on it in white, half the side across.
class LibraryIconSolid final : public QWidget {
    Q_OBJECT

public:
    LibraryIconSolid(LibraryColor color, int side, QWidget *parent = nullptr);

    LibraryColor color() const { return m_color; }
    int side() const { return width(); }
    void setSide(int side);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LibraryColor m_color;
};

} // namespace tarvel
