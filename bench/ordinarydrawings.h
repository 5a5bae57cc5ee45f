#pragma once

#include "support/illustration.h"

#include <QByteArray>
#include <QString>

// Ordinary drawings of several kinds, as the benches import them: a graph as Graphviz writes it (its height
// in points, a viewBox), an icon without a size of its own but its viewBox, a diagram, an illustration of a
// few hundred paths with gradients and a blur.
namespace tarvel::bench {

struct OrdinaryDrawing {
    QString name; // of its kind, numbered
    QByteArray bytes;
};

inline constexpr int ordinaryDrawingKinds = 4;

// The drawing of kind `index` % ordinaryDrawingKinds, named with `index`.
inline OrdinaryDrawing ordinaryDrawing(int index) {
    switch (index % ordinaryDrawingKinds) {
    case 0: {
        QByteArray graph = "<svg xmlns='http://www.w3.org/2000/svg' height='150pt' viewBox='0 0 371 442'>";
        for (int node = 0; node < 40; ++node)
            graph += "<ellipse cx='" + QByteArray::number(40 + node % 5 * 70) + "' cy='" +
                     QByteArray::number(30 + node / 5 * 50) +
                     "' rx='30' ry='18' fill='none' stroke='black'/>"
                     "<text x='" +
                     QByteArray::number(25 + node % 5 * 70) + "' y='" +
                     QByteArray::number(35 + node / 5 * 50) + "' font-size='12'>n" +
                     QByteArray::number(node) + "</text><path d='M" + QByteArray::number(40 + node % 5 * 70) +
                     ',' + QByteArray::number(48 + node / 5 * 50) + " l10,14' stroke='black'/>";
        return {QStringLiteral("graph-%1.svg").arg(index), graph + "</svg>"};
    }
    case 1:
        return {QStringLiteral("icon-%1.svg").arg(index),
                test::illustration({QSize(48, 48), 12, 0, 2}).replace("width='48' height='48' ", "")};
    case 2:
        return {QStringLiteral("diagram-%1.svg").arg(index), test::illustration({QSize(1024, 768), 60, 0, 4})};
    default:
        return {QStringLiteral("illustration-%1.svg").arg(index),
                test::illustration({QSize(1600, 1200), 150, 1, 12})};
    }
}

} // namespace tarvel::bench
