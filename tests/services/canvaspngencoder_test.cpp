/*
 * Checks encoded canvases in two independent ways. checkFile() walks the PNG's chunks and inflates
 * the image data with zlib alone, then Qt's reader decodes the same bytes for a pixel comparison.
 * The cases vary transparency and size, because the encoder is expected to drop the alpha channel
 * when every pixel is opaque and to join separately compressed bands into one stream.
 */
#include "services/canvaspngencoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <zlib.h>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A canvas whose pixels differ along both sides; translucent when asked, premultiplied as a canvas is.
QImage patternCanvas(int width, int height, bool translucent) {
    // Premultiplying loses colour at low alpha: translucent pixel (1, 0) starts as red 5, alpha 7,
    // and its red rounds to 0. Tests must therefore compare with the returned canvas, not with
    // this formula. Opaque canvases keep a format with alpha too, so only their pixels tell them
    // apart.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba((x * 5 + y) % 256, (y * 3) % 256, (x + y * 7) % 256, translucent ? (x * 7 + y) % 256 : 255);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What a reader other than Qt's finds: every chunk's CRC right, and the image data one zlib stream whose
// check holds, as long as its rows say.
struct FileCheck {
    bool chunksIntact = false;
    // Stays -1 when inflating fails, which no expected size equals.
    qsizetype inflatedBytes = -1;
};

FileCheck checkFile(const QByteArray &png) {
    FileCheck check;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return check;
    QByteArray stream;
    qsizetype at = 8;
    // Twelve bytes are the length, type and CRC around a chunk's data. For a 13-byte chunk at 8,
    // the CRC is at 29 and the next chunk at 33.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // Widened before adding, so a huge length cannot wrap round and pass the bound.
        if (at + 12 + qsizetype(length) > png.size())
            return check;
        // The CRC covers type and data but not the length field.
        const QByteArray typeAndData = png.mid(at + 4, 4 + length);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()), uInt(typeAndData.size()));
        if (crc != qFromBigEndian<quint32>(png.constData() + at + 8 + length))
            return check;
        if (typeAndData.startsWith("IDAT"))
            stream += typeAndData.mid(4);
        at += 12 + length;
        // The position is already past this chunk, so bytes trailing IEND leave the flag false.
        if (typeAndData.startsWith("IEND"))
            check.chunksIntact = at == png.size();
    }
    // The largest case needs 1300 × (1 + 2048 × 4) = 10,650,900 bytes. A stream that outgrows this
    // buffer counts as failed, so raise it along with the cases.
    QByteArray inflated(64 << 20, Qt::Uninitialized);
    uLongf inflatedSize = uLongf(inflated.size());
    if (uncompress(reinterpret_cast<Bytef *>(inflated.data()), &inflatedSize,
                   reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())) == Z_OK)
        check.inflatedBytes = qsizetype(inflatedSize);
    return check;
}

} // namespace

TEST(CanvasPngEncoder, the_file_reads_back_as_the_canvas) {
    struct Case {
        const char *name;
        QImage canvas;
        int channels;
    };
    // Zeroed rows in an otherwise opaque canvas must bring back the fourth channel.
    QImage transparentRows = patternCanvas(64, 40, false);
    for (int y = 30; y < 40; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(transparentRows.scanLine(y)), 64, 0);
    const QList<Case> cases{
        {"opaque", patternCanvas(64, 40, false), 3},
        {"translucent", patternCanvas(64, 40, true), 4},
        {"opaque but for uncovered rows", transparentRows, 4},
        {"one pixel", patternCanvas(1, 1, true), 4},
        // More rows than one band holds, so the file's data joins bands compressed apart.
        {"opaque, many bands", patternCanvas(2048, 1300, false), 3},
        {"translucent, many bands", patternCanvas(2048, 1300, true), 4},
    };
    for (const Case &c : cases) {
        const std::optional<QByteArray> png = CanvasPngEncoder::encode(c.canvas);
        ASSERT_TRUE(png.has_value()) << c.name;
        const FileCheck check = checkFile(*png);
        EXPECT_TRUE(check.chunksIntact) << c.name;
        // Each row carries one filter byte before its pixels: 64 × 40 opaque gives 40 × (1 + 192)
        // = 7,720.
        EXPECT_EQ(check.inflatedBytes, qsizetype(c.canvas.height()) * (1 + c.canvas.width() * c.channels)) << c.name;

        QBuffer buffer;
        buffer.setData(*png);
        QImageReader reader(&buffer, "png");
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull()) << c.name << ": " << reader.errorString().toStdString();
        EXPECT_EQ(decoded.hasAlphaChannel(), c.channels == 4) << c.name;
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), c.canvas.convertToFormat(QImage::Format_ARGB32))
            << c.name;
    }
}

TEST(CanvasPngEncoder, a_null_image_has_no_file) {
    EXPECT_FALSE(CanvasPngEncoder::encode(QImage()).has_value());
}
