#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "media/drawingprocess.h"

#include <chrono>

// Drawings a web page could hand to a capture, each made to reach a file of this machine or to take the
// app's time and memory, with what they name planted in a folder of the test's: a brightly coloured
// picture, a style sheet that paints in that colour, and a FIFO nobody writes to.
namespace tarvel::test {

// How long a test waits for one drawing's decode: the drawing process's wall-clock limit, which ends a
// hostile drawing on a machine too busy to give it its processor time, and as much again for its start,
// its end and a loaded machine.
inline constexpr std::chrono::milliseconds slowestDrawingDecode = 2 * DrawingProcess::limits.wallClock;

struct HostileDrawing {
    const char *what;
    QString fileName; // .svg, or .svgz when compressed
    QByteArray bytes;
};

// `bytes` as a gzip file, as a compressed drawing (.svgz) is stored.
QByteArray gzipped(const QByteArray &bytes);

class HostileDrawings final {
public:
    // Plants the picture, the style sheet and the FIFO in `folder`, which exists.
    explicit HostileDrawings(const QString &folder);

    // How many kinds there are.
    static constexpr int count = 14;
    // The drawing of kind `index` (below `count`); the first, an expanded entity, and the 13th, a chain of
    // masks, are made to take the drawing's memory, and the last, a compressed drawing of 250 MB, the
    // memory of what inflates it.
    HostileDrawing at(int index) const;
    // Every drawing, one of each kind.
    QList<HostileDrawing> all() const;

    // Whether `image` shows any pixel of the planted colour: something of this machine was drawn.
    static bool showsPlantedColor(const QImage &image);

private:
    QString m_picture;
    QString m_styleSheet;
    QString m_fifo;
};

} // namespace tarvel::test
