// A PNG read row by row: its rows are the file's pixels. And as the library decodes it reduced
// (ImageDecoder::decode with a size, as a thumbnail and as the preview, which wants a tall page's top first):
// the same picture, colour space and transparency as Qt's reader reduces it to, in every form of
// PNG, a damaged file refused as Qt refuses it, and the top of a tall page handed over before the rest.

#include "media/imagedecoder.h"
#include "media/pngrowreader.h"

#include "imagefiletest.h"
#include "support/imagefixtures.h"
#include "support/pngchunks.h"
#include "support/qtprinters.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// A screenshot-like picture: a gradient under blocks and lines of colour, partly transparent when
// `format` has alpha.
QImage screen(QSize size, QImage::Format format) {
    QImage image(size, format);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 90, 200));
    gradient.setColorAt(1, QColor(240, 200, 40));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(30, 20, size.width() / 3, size.height() / 4), QColor(250, 250, 250));
    for (int y = 60; y < size.height(); y += 17)
        painter.fillRect(QRect(10, y, size.width() - 20, 3), QColor(40, 40, 50));
    if (image.hasAlphaChannel()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(size.width() / 2, 0, size.width() / 2, size.height() / 2), QColor(200, 30, 30, 90));
        painter.fillRect(QRect(0, size.height() - 40, 60, 40), Qt::transparent);
    }
    return image;
}

// `png` with a chunk of `type` and `data` put right after its header chunk.
QByteArray withChunk(const QByteArray &png, const QByteArray &type, const QByteArray &data) {
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + pngChunk(type, data) + png.mid(afterHeader);
}

extern "C" void appendPngBytes(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

extern "C" void flushPngBytes(png_structp) {}

// `image` as an 8-bit RGBA PNG interlaced by Adam7 (Qt's writer does not interlace), written by libpng.
QByteArray interlacedPng(const QImage &image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The file reduced to fit `maxPixelSize` by Qt's reader alone, as the library reads every other image.
QImage reducedByQt(const QString &path, int maxPixelSize) {
    QImageReader reader(path);
    reader.setQuality(100);
    reader.setScaledSize(ImageDecoder::fittedSize(reader.size(), maxPixelSize));
    return reader.read();
}

// Qt's reader's pixels of the whole file, reduced smoothly with their colours premultiplied: where Qt's reader
// reduces a picture itself, it does so as well; a palette picture it quantises to a palette again, and 16-bit
// colour it averages without the alpha, letting colour bleed from under transparent pixels.
QImage qtPixelsReduced(const QString &path, QSize size) {
    return QImage(path)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The largest difference of one colour channel, and the mean over all, between two images of one size,
// compared premultiplied (transparent pixels have no colour of their own).
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const QImage &a, const QImage &b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference result;
    qint64 total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            for (const int channel : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) {
                result.largest = std::max(result.largest, channel);
                total += channel;
            }
        }
    }
    result.mean = double(total) / (4.0 * left.width() * left.height());
    return result;
}

class PngRowReaderTest : public ImageFileTest {};

// The preview's request, which wants a picture's top first.
const TopRows previewTopWanted{1, [](const QImage &) {}};

struct FormCase {
    const char *name;
    std::function<QByteArray()> png;
};

void PrintTo(const FormCase &form, std::ostream *out) { *out << form.name; }

// A thumbnail's decode and the preview's.
enum class Request { thumbnail, preview };

class PngFormTest : public PngRowReaderTest, public ::testing::WithParamInterface<std::tuple<FormCase, Request>> {};

// Whoever reads the file, reduced it shows the same: its size, colour space and transparency, and its
// pixels as one smooth scaling differs from another.
TEST_P(PngFormTest, a_reduced_png_is_the_picture_qts_reader_reduces_it_to) {
    const auto &[form, request] = GetParam();
    const QString path = write(QStringLiteral("shot.png"), form.png());
    const QImage expected = reducedByQt(path, 100);
    ASSERT_FALSE(expected.isNull());

    const Result<QImage> decoded =
        ImageDecoder::decode(path, 100, request == Request::preview ? previewTopWanted : TopRows{});

    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->size(), expected.size());
    EXPECT_EQ(decoded->colorSpace(), expected.colorSpace());
    EXPECT_EQ(decoded->hasAlphaChannel(), expected.hasAlphaChannel());
    const Difference apart = difference(*decoded, qtPixelsReduced(path, expected.size()));
    EXPECT_LT(apart.mean, 2.0);
    EXPECT_LT(apart.largest, 48);
}

// Chromaticities of Display P3 (white D65) in a cHRM chunk's hundred-thousandths.
QByteArray displayP3Chromaticities() {
    QByteArray data;
    for (const quint32 value : {31270u, 32900u, 68000u, 32000u, 26500u, 69000u, 15000u, 6000u})
        data += bigEndian(value);
    return data;
}

// A picture whose palette gives some entries transparency: Qt writes an indexed image with a translucent
// colour as a palette and a tRNS chunk.
QImage translucentPalette(QSize size) {
    QImage image = screen(size, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> colors = image.colorTable();
    for (qsizetype index = 0; index < colors.size(); index += 3)
        colors[index] = qRgba(qRed(colors[index]), qGreen(colors[index]), qBlue(colors[index]), int(index % 256));
    image.setColorTable(colors);
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PngFormTest,
    ::testing::Combine(::testing::Values(
        FormCase{"opaque", [] { return encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png"); }},
        FormCase{"transparent", [] { return encoded(screen(QSize(480, 300), QImage::Format_ARGB32), "png"); }},
        FormCase{"display_profile",
                 [] {
                     QImage image = screen(QSize(480, 300), QImage::Format_ARGB32);
                     image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
                     return encoded(image, "png");
                 }},
        FormCase{"marked_srgb",
                 [] {
                     return withChunk(encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png"), "sRGB",
                                      QByteArray(1, '\0'));
                 }},
        FormCase{"gamma_alone",
                 [] {
                     QByteArray gamma(4, '\0');
                     qToBigEndian<quint32>(45455, gamma.data());
                     return withChunk(encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png"), "gAMA", gamma);
                 }},
        FormCase{"palette",
                 [] {
                     return encoded(screen(QSize(480, 300), QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8),
                                    "png");
                 }},
        FormCase{"sixteen_bits", [] { return encoded(screen(QSize(480, 300), QImage::Format_RGBA64), "png"); }},
        FormCase{"sixteen_bits_opaque", [] { return encoded(screen(QSize(480, 300), QImage::Format_RGBX64), "png"); }},
        FormCase{"grey", [] { return encoded(screen(QSize(480, 300), QImage::Format_Grayscale8), "png"); }},
        FormCase{"grey_sixteen_bits", [] { return encoded(screen(QSize(480, 300), QImage::Format_Grayscale16), "png"); }},
        FormCase{"palette_with_transparency", [] { return encoded(translucentPalette(QSize(480, 300)), "png"); }},
        FormCase{"interlaced", [] { return interlacedPng(screen(QSize(480, 300), QImage::Format_ARGB32)); }},
        FormCase{"gamma_and_chromaticities",
                 [] {
                     const QByteArray png = encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png");
                     return withChunk(withChunk(png, "cHRM", displayP3Chromaticities()), "gAMA", bigEndian(45455));
                 }},
        FormCase{"chromaticities_alone",
                 [] {
                     return withChunk(encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png"), "cHRM",
                                      displayP3Chromaticities());
                 }}),
                       ::testing::Values(Request::thumbnail, Request::preview)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Request::preview ? "_as_preview" : "_as_thumbnail");
    });

// Each pixel of the result averages the part of the picture it covers: whole blocks of three by three,
// and three columns shared out over two, the middle one half to each.
TEST_F(PngRowReaderTest, each_pixel_is_the_average_of_the_area_it_covers) {
    QImage blocks(300, 210, QImage::Format_RGB32);
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x)
            blocks.setPixel(x, y, qRgb(x / 3 * 2, y / 3 * 3, (x / 3 + y / 3) % 256));
    const Result<QImage> reduced = ImageDecoder::decode(write(QStringLiteral("blocks.png"), encoded(blocks, "png")), 100, previewTopWanted);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->size(), QSize(100, 70));
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(reduced->pixel(x, y), qRgb(x * 2, y * 3, (x + y) % 256)) << x << "," << y;

    QImage columns(3, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            columns.setPixel(x, y, qRgb(x * 90, x * 90, x * 90));
    const Result<QImage> shared = ImageDecoder::decode(write(QStringLiteral("columns.png"), encoded(columns, "png")), 2, previewTopWanted);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->size(), QSize(2, 2));
    EXPECT_EQ(shared->pixel(0, 1), qRgb(30, 30, 30));
    EXPECT_EQ(shared->pixel(1, 1), qRgb(150, 150, 150));
}

// Every row the reader gives, as Qt's reader decodes the whole file: byte for byte.
TEST_F(PngRowReaderTest, rows_read_one_by_one_are_the_files_pixels) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const QString path = write(QStringLiteral("shot.png"), encoded(screen(QSize(333, 517), format), "png"));
        QImage expected(path);
        expected = expected.convertToFormat(expected.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<PngRowReader> reader = PngRowReader::open(file);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->size(), expected.size());
        ASSERT_EQ(reader->channels(), expected.hasAlphaChannel() ? 4 : 3);
        const size_t rowBytes = size_t(expected.width()) * size_t(reader->channels());
        for (int y = 0; y < expected.height(); ++y) {
            const unsigned char *row = reader->nextRow();
            ASSERT_NE(row, nullptr) << "row " << y;
            ASSERT_EQ(std::memcmp(row, expected.constScanLine(y), rowBytes), 0) << "row " << y;
        }
        EXPECT_EQ(reader->nextRow(), nullptr);
        EXPECT_FALSE(reader->failed());
    }
}

// A damaged file reads as Qt's reader reads it: refused, whichever part is damaged.
TEST_F(PngRowReaderTest, a_damaged_png_is_read_as_qts_reader_reads_it) {
    const QByteArray png = encoded(screen(QSize(480, 300), QImage::Format_RGB32), "png");
    const qsizetype data = png.indexOf("IDAT") + 4;
    QByteArray flipped = png;
    flipped[data + 100] = char(flipped[data + 100] ^ 0x5a);
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {{"cut short", png.left(png.size() / 2)},
                   {"a byte of its image data changed", flipped},
                   {"its end missing", png.left(png.size() - 12)}};
    for (const auto &file : damaged) {
        SCOPED_TRACE(file.name);
        const QString path = write(QStringLiteral("damaged.png"), file.bytes);
        ASSERT_TRUE(reducedByQt(path, 100).isNull());
        EXPECT_FALSE(ImageDecoder::decode(path, 100, previewTopWanted).ok());
        // Read row by row, the damage shows only once it is reached.
        QFile opened(path);
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        const std::unique_ptr<PngRowReader> reader = PngRowReader::open(opened);
        if (!reader)
            continue;
        while (reader->nextRow()) {
        }
        EXPECT_TRUE(reader->failed());
    }
}

// A page far taller than wide: its top, as many rows of the result as asked for, comes first, then the
// whole; a top of more than half the result does not come apart.
TEST_F(PngRowReaderTest, the_top_of_a_tall_page_is_handed_over_before_the_rest) {
    QImage page(200, 4000, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(y % 251, (y * 7) % 253, x));
    const QString path = write(QStringLiteral("page.png"), encoded(page, "png"));
    QList<QImage> tops;
    const TopRows topRows{100, [&tops](const QImage &top) { tops.append(top); }};

    const Result<QImage> whole = ImageDecoder::decode(path, 1000, topRows);

    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), QSize(50, 1000));
    ASSERT_EQ(tops.size(), 1);
    EXPECT_EQ(tops[0].size(), QSize(50, 100));
    EXPECT_EQ(tops[0], whole->copy(0, 0, 50, 100));

    tops.clear();
    ASSERT_TRUE(ImageDecoder::decode(path, 1000, TopRows{501, topRows.ready}));
    EXPECT_TRUE(tops.isEmpty());
}

} // namespace
