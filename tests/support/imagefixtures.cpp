/*
 * Paints test pictures with Qt, encodes them through Qt's image writer and splices hand-built
 * bytes into the result for what the tests need beyond that. The byte-appending helpers fix the
 * order per format: big-endian for the EXIF block, the JPEG segment and the PNG chunk,
 * little-endian for GIF. The JPEG and PNG builders insert their extra part at a fixed offset of an
 * encoded file, while the GIF is written whole here, with its own LZW packing. No state is kept
 * between calls.
 */
#include "support/imagefixtures.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <array>
#include <cstdlib>

namespace tarvel::test {

namespace {

// Most significant byte first: 0x0112 becomes 01 12.
void appendBigEndian16(QByteArray &bytes, quint16 value) {
    bytes.append(char(value >> 8)).append(char(value & 0xFF));
}

void appendBigEndian32(QByteArray &bytes, quint32 value) {
    appendBigEndian16(bytes, quint16(value >> 16));
    appendBigEndian16(bytes, quint16(value & 0xFFFF));
}

// Least significant byte first: 300 becomes 2C 01.
void appendLittleEndian16(QByteArray &bytes, quint16 value) {
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

// The bitwise, reflected CRC-32 that PNG chunks carry, begun with all bits set and inverted at the
// end.
quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0 - (crc & 1) is a mask: all ones when the low bit is set, so the polynomial is applied,
        // and zero otherwise.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Codes of 9 bits, LSB first, as GIF's LZW packs them. Every pixel is sent as its own literal and the
// table is cleared before it would need wider codes: valid, if not small.
QByteArray uncompressedLzw(const QList<quint8> &indexes) {
    constexpr quint32 clearCode = 256;
    constexpr quint32 endCode = 257;
    QByteArray packed;
    quint32 buffer = 0;
    int bits = 0;
    const auto put = [&](quint32 code) {
        // Fewer than 8 bits are left over from the code before, so the 9 new ones end at bit 15 at
        // the latest.
        buffer |= code << bits;
        bits += 9;
        while (bits >= 8) {
            packed.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (qsizetype index = 0; index < indexes.size(); ++index) {
        // A decoder adds an entry for each literal after the first, starting at 258. After 250
        // literals its last is 506, still below the 512 at which codes would widen to 10 bits.
        // Index 0 passes the test too, so the stream opens with a clear.
        if (index % 250 == 0)
            put(clearCode);
        put(indexes[index]);
    }
    put(endCode);
    if (bits > 0)
        packed.append(char(buffer & 0xFF));

    QByteArray blocks;
    // GIF carries the data in blocks led by a one-byte length, hence 255 at most; a block of
    // length zero ends them.
    for (qsizetype offset = 0; offset < packed.size(); offset += 255) {
        const QByteArray block = packed.mid(offset, 255);
        blocks.append(char(block.size())).append(block);
    }
    return blocks.append('\0');
}

} // namespace

QImage flatImage(QSize size, QColor color, QImage::Format format) {
    QImage image(size, format);
    image.fill(color);
    return image;
}

QImage busyImage(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(200, 60, 40));
    gradient.setColorAt(1, QColor(30, 80, 190));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(seed);
    // The count grows with the area: 400x300 gives 120000 / 4000 + 20 = 50 ellipses.
    const int shapes = size.width() * size.height() / 4000 + 20;
    for (int shape = 0; shape < shapes; ++shape) {
        painter.setPen(QColor::fromRgb(random.generate()));
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.drawEllipse(random.bounded(size.width()), random.bounded(size.height()),
                            random.bounded(4, 60), random.bounded(4, 60));
    }
    return image;
}

// Replaces what the file held; a write that takes fewer bytes than given counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one give the same empty result.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray encoded(const QImage &image, const char *format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write may leave part of a file in the buffer, so an empty array is returned
    // instead.
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray pngCutInItsImageData(const QImage &image) {
    const QByteArray png = encoded(image, "png");
    const qsizetype data = png.indexOf("IDAT") + 4;
    // A PNG chunk is its length, its type and its data, four bytes each for the first two, so the
    // length starts 8 bytes before the data.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + data - 8);
    return png.left(data + length / 2);
}

QByteArray exifWithOrientation(int orientation) {
    QByteArray tiff("MM\0\x2A", 4);
    appendBigEndian32(tiff, 8); // the first directory follows the header
    appendBigEndian16(tiff, 1); // one entry
    appendBigEndian16(tiff, 0x0112);
    appendBigEndian16(tiff, 3); // SHORT
    appendBigEndian32(tiff, 1);
    // A SHORT fills the first two bytes of the four-byte value field; the zeros after it are
    // padding.
    appendBigEndian16(tiff, quint16(orientation));
    appendBigEndian16(tiff, 0);
    appendBigEndian32(tiff, 0); // no further directory
    return tiff;
}

std::optional<int> exifOrientation(const QByteArray &exif) {
    const bool bigEndian = exif.startsWith("MM");
    if (exif.size() < 8 || !(bigEndian || exif.startsWith("II")))
        return std::nullopt;
    const auto read16 = [&](qsizetype at) {
        const auto *data = reinterpret_cast<const uchar *>(exif.constData()) + at;
        return bigEndian ? qFromBigEndian<quint16>(data) : qFromLittleEndian<quint16>(data);
    };
    const auto *header = reinterpret_cast<const uchar *>(exif.constData()) + 4;
    const qsizetype directory =
        bigEndian ? qFromBigEndian<quint32>(header) : qFromLittleEndian<quint32>(header);
    // The entry count must lie inside the block before it is read.
    if (directory + 2 > exif.size())
        return std::nullopt;
    for (int index = 0; index < read16(directory); ++index) {
        // Entries of 12 bytes follow the two-byte count. With the directory at 8, the first starts
        // at 10 and its value at 18.
        const qsizetype entry = directory + 2 + index * 12;
        // The size test comes first, so that a truncated entry is not read.
        if (entry + 12 <= exif.size() && read16(entry) == 0x0112)
            return read16(entry + 8);
    }
    return std::nullopt;
}

QByteArray jpegWithOrientation(const QImage &stored, int orientation, int quality) {
    const QByteArray app1Content = QByteArray("Exif\0\0", 6) + exifWithOrientation(orientation);
    QByteArray segment("\xFF\xE1", 2);
    // The segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
    appendBigEndian16(segment, quint16(app1Content.size() + 2));
    segment.append(app1Content);
    return encoded(stored, "jpeg", quality).insert(2, segment); // right behind the start-of-image marker
}

// Needs at least one frame, and frames of one size: the first one's size is written for the screen
// and for every frame.
QByteArray gif(const QList<QImage> &frames, int delayCentiseconds) {
    QList<QRgb> palette;
    QHash<QRgb, quint8> paletteIndex;
    QList<QList<quint8>> frameIndexes;
    for (const QImage &frame : frames) {
        const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
        QList<quint8> indexes;
        for (int y = 0; y < rgb.height(); ++y) {
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb color = rgb.pixel(x, y);
                if (!paletteIndex.contains(color)) {
                    // A new colour's index is the palette's size before it is appended: 0 for the
                    // first, 1 for the next.
                    paletteIndex.insert(color, quint8(palette.size()));
                    palette.append(color);
                }
                indexes.append(paletteIndex.value(color));
            }
        }
        frameIndexes.append(indexes);
    }
    // The header announces 256 entries, so unused ones are filled with black to keep the table at
    // 768 bytes.
    palette.resize(256, qRgb(0, 0, 0));

    const QSize size = frames.first().size();
    QByteArray bytes("GIF89a");
    appendLittleEndian16(bytes, quint16(size.width()));
    appendLittleEndian16(bytes, quint16(size.height()));
    bytes.append(char(0xF7)).append('\0').append('\0'); // a global table of 256 colours
    for (const QRgb color : palette)
        bytes.append(char(qRed(color))).append(char(qGreen(color))).append(char(qBlue(color)));
    for (const QList<quint8> &indexes : frameIndexes) {
        // The length is given because the literal holds a zero byte.
        bytes.append(QByteArray("\x21\xF9\x04\x00", 4));
        appendLittleEndian16(bytes, quint16(delayCentiseconds));
        bytes.append(QByteArray("\x00\x00", 2));
        bytes.append(char(0x2C));
        appendLittleEndian16(bytes, 0);
        appendLittleEndian16(bytes, 0);
        appendLittleEndian16(bytes, quint16(size.width()));
        appendLittleEndian16(bytes, quint16(size.height()));
        bytes.append('\0').append(char(8)); // no local table; 8-bit minimum code size
        bytes.append(uncompressedLzw(indexes));
    }
    return bytes.append(char(0x3B));
}

QByteArray animatedPng(const QImage &image, quint32 frames) {
    QByteArray chunk("acTL");
    appendBigEndian32(chunk, frames);
    appendBigEndian32(chunk, 0); // play forever
    QByteArray framed;
    appendBigEndian32(framed, 8);
    framed.append(chunk);
    // The checksum covers the chunk's type and data, not the length in front.
    appendBigEndian32(framed, crc32(chunk));
    // Behind the signature (8 bytes) and the header chunk (25 bytes), before the image data.
    return encoded(image, "png").insert(33, framed);
}

// Compares channel by channel, limits included, and ignores alpha: with a tolerance of 12, a red
// of 200 accepts 188 to 212.
bool closeTo(QRgb actual, QColor expected, int tolerance) {
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

} // namespace tarvel::test
