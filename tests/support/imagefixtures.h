#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <ostream>

// Sizes in failure messages as "640x480".
inline void PrintTo(const QSize &size, std::ostream *out) {
    *out << size.width() << 'x' << size.height();
}

// Small image files that the image tests make for themselves.
namespace tarvel::test {

QImage flatImage(QSize size, QColor color, QImage::Format format = QImage::Format_RGB32);

// A picture with gradients and many small shapes, so that its encodings differ in size the way a
// photo's do. The same seed gives the same picture.
QImage busyImage(QSize size, quint32 seed = 1);

bool writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

// Encodes with Qt's writer; quality as QImageWriter takes it (-1: the format's default).
QByteArray encoded(const QImage &image, const char *format, int quality = -1);
// The image as a PNG cut short halfway through its image data, as a download that stopped.
QByteArray pngCutInItsImageData(const QImage &image);

// A big-endian TIFF block holding only the EXIF orientation tag, as cameras write it.
QByteArray exifWithOrientation(int orientation);
// The orientation tag of an EXIF block (starting at its TIFF header); none when it has none.
std::optional<int> exifOrientation(const QByteArray &exif);

// A JPEG of `stored` whose EXIF says to show it turned, as phones store photos taken sideways.
QByteArray jpegWithOrientation(const QImage &stored, int orientation, int quality = 95);

// An animated GIF of the frames (at most 256 colours in all), each shown `delayCentiseconds`.
QByteArray gif(const QList<QImage> &frames, int delayCentiseconds);

// A PNG of `image` that declares itself animated with `frames` frames; readers without animation
// support show `image`.
QByteArray animatedPng(const QImage &image, quint32 frames);

// The colour at a point of an image decoded from a lossy file, compared with some tolerance.
bool closeTo(QRgb actual, QColor expected, int tolerance = 12);

} // namespace tarvel::test
