#pragma once

#include <QColor>
#include <QImage>

namespace tarvel {

// The small picture of a library in its colour that the recent-libraries menu shows beside each name: a
// faintly filled rounded square with two upright books and one leaning book, 16 by 16 points.
class LibrarySwatch final {
public:
    LibrarySwatch() = delete;

    static constexpr int size = 16;

    // Drawn for `color` at `scale` device pixels per point.
    static QImage draw(const QColor &color, qreal scale = 1);
};

} // namespace tarvel
