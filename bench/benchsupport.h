#pragma once

// Fixtures the benchmarks share. Header-only: every .cpp in this folder is a benchmark executable of
// its own.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace tarvel::bench {

inline constexpr int cameraJpegWidth = 4000;
inline constexpr int cameraJpegHeight = 3000;

// A 12-megapixel photo-like JPEG: gradients under many small shapes, so that it encodes to the size
// and the decoding cost of a camera's picture. The same bytes on every call.
inline QByteArray cameraJpeg() {
    QImage image(cameraJpegWidth, cameraJpegHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, cameraJpegWidth, cameraJpegHeight);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 170, 60));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(20250315);
    for (int i = 0; i < 4000; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xFF000000));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(random.bounded(cameraJpegWidth), random.bounded(cameraJpegHeight),
                            10 + random.bounded(120), 10 + random.bounded(120));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The middle value (the mean of the two middle ones for an even count); 0 for none. Benchmarks that
// run in rounds report medians, which one disturbed round does not move.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace tarvel::bench
