#pragma once

#include <QByteArray>
#include <QSize>

#include <random>

namespace tarvel::test {

// What makes a designer's illustration heavy to draw, as drawing tools write them.
struct IllustrationShape {
    QSize size{1600, 1200};
    int paths = 700;    // closed curves of eight segments, each filled with a gradient and stroked
    int blurs = 6;      // Gaussian blur filters; one path in twenty is blurred
    int gradients = 30; // linear ones and as many radial ones
};

// An ordinary illustration that is heavy to draw: curves all over a gradient background, filled with
// gradients at 80% opacity, stroked, some blurred. The one of the default shape took librsvg 3-4 s of
// CPU time at 1200 pixels (5 s at its own size), on a machine loaded by other builds. The same shape
// always gives the same drawing.
inline QByteArray illustration(const IllustrationShape &shape = {}) {
    std::mt19937 random(1);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto color = [&random] {
        return QByteArray::number(quint32(random() & 0xffffff) | 0x1000000, 16).mid(1);
    };
    const auto number = [](double value) {
        return QByteArray::number(value, 'f', 2);
    };
    const int width = shape.size.width();
    const int height = shape.size.height();
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + QByteArray::number(width) +
                     "' height='" + QByteArray::number(height) + "' viewBox='0 0 " +
                     QByteArray::number(width) + ' ' + QByteArray::number(height) + "'>\n<defs>\n";
    for (int gradient = 0; gradient < shape.gradients; ++gradient) {
        const QByteArray id = QByteArray::number(gradient);
        svg += "<linearGradient id='g" + id + "' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='#" +
               color() + "'/><stop offset='0.5' stop-color='#" + color() +
               "' stop-opacity='0.7'/><stop offset='1' stop-color='#" + color() + "'/></linearGradient>\n";
        svg += "<radialGradient id='r" + id + "'><stop offset='0' stop-color='#" + color() +
               "'/><stop offset='1' stop-color='#" + color() + "' stop-opacity='0'/></radialGradient>\n";
    }
    for (int blur = 0; blur < shape.blurs; ++blur)
        svg += "<filter id='f" + QByteArray::number(blur) +
               "' x='-20%' y='-20%' width='140%' height='140%'><feGaussianBlur stdDeviation='" +
               number(uniform(2, 12)) + "'/></filter>\n";
    svg += "</defs>\n<rect width='" + QByteArray::number(width) + "' height='" + QByteArray::number(height) +
           "' fill='url(#g0)'/>\n";
    constexpr double span = 120;
    for (int path = 0; path < shape.paths; ++path) {
        const double x = uniform(0, width);
        const double y = uniform(0, height);
        QByteArray d = "M" + number(x) + ',' + number(y);
        for (int segment = 0; segment < 8; ++segment) {
            d += " C";
            for (int point = 0; point < 3; ++point)
                d += number(x + uniform(-span, span)) + ',' + number(y + uniform(-span, span)) + ' ';
        }
        const QByteArray fill = QByteArray(path % 2 == 0 ? "g" : "r") +
                                QByteArray::number(int(uniform(0, shape.gradients)) % shape.gradients);
        const QByteArray filter = shape.blurs > 0 && path % 20 == 0
                                      ? " filter='url(#f" + QByteArray::number(path / 20 % shape.blurs) + ")'"
                                      : QByteArray();
        svg += "<path d='" + d + "Z' fill='url(#" + fill + ")' fill-opacity='0.8' stroke='#" + color() +
               "' stroke-width='" + number(uniform(0.5, 3)) + "'" + filter + "/>\n";
    }
    return svg + "</svg>\n";
}

} // namespace tarvel::test
