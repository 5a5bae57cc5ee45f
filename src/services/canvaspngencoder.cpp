#include "services/canvaspngencoder.h"

#include "platform/parallelblocks.h"

#include <QByteArrayView>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tarvel {

namespace {

// Pixel bytes per band: enough that the bands' separate starts cost little compression, few enough that
// the tallest canvas gives every processor many bands.
constexpr qsizetype bandBytes = 4 << 20;
// Compressed output grows by this much at a time.
constexpr qsizetype outputStep = 256 << 10;

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
// The zlib stream's header: deflate with a 32 KiB window, fastest level; its check bits make it a
// multiple of 31.
constexpr char zlibHeader[] = "\x78\x01";
constexpr uchar rgbColourType = 2;
constexpr uchar rgbaColourType = 6;

// A run of rows, compressed on its own into a piece of the one deflate stream: every band but the last
// ends on a byte boundary with its blocks left open (a sync flush), so the pieces join end to end.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    bool last = false;
    bool opaque = true;
    QByteArray deflated;
    uLong adler = 1; // Adler-32 of the band's rows as stored, to be combined into the stream's check
    bool failed = false;
};

std::vector<Band> bandsOf(const QImage &image) {
    const int rowsPerBand = int(std::max<qsizetype>(1, bandBytes / image.bytesPerLine()));
    std::vector<Band> bands;
    for (int first = 0; first < image.height(); first += rowsPerBand) {
        Band band;
        band.firstRow = first;
        band.rowCount = std::min(rowsPerBand, image.height() - first);
        bands.push_back(std::move(band));
    }
    bands.back().last = true;
    return bands;
}

bool isOpaque(const QImage &image, const Band &band) {
    for (int y = band.firstRow; y < band.firstRow + band.rowCount; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(pixels, pixels + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// The band's rows with the alpha the file stores: straight, converted as Qt converts it, so that the
// pixels read back are those Qt's own writer would have stored. A view of the image's rows when they need
// no conversion; an opaque pixel is the same premultiplied or not.
QImage storedRows(const QImage &image, const Band &band, int channels) {
    const QImage rows(image.constScanLine(band.firstRow), image.width(), band.rowCount, image.bytesPerLine(),
                      image.format());
    if (channels == 4 && image.format() == QImage::Format_ARGB32_Premultiplied)
        return rows.convertToFormat(QImage::Format_ARGB32);
    return rows;
}

// One row as the file stores it: the filter byte (none), then R G B and, with four channels, A.
void storeRow(const QRgb *pixels, int width, int channels, uchar *row) {
    *row++ = 0;
    for (int x = 0; x < width; ++x) {
        *row++ = uchar(qRed(pixels[x]));
        *row++ = uchar(qGreen(pixels[x]));
        *row++ = uchar(qBlue(pixels[x]));
        if (channels == 4)
            *row++ = uchar(qAlpha(pixels[x]));
    }
}

// Feeds `input` to the stream, growing `output` as the compressed bytes need.
bool deflateInto(z_stream &stream, QByteArrayView input, int flush, QByteArray &output) {
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    stream.avail_in = uInt(input.size());
    qsizetype used = output.size();
    int status = Z_OK;
    do {
        output.resize(used + outputStep);
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + used);
        stream.avail_out = uInt(outputStep);
        status = deflate(&stream, flush);
        used += outputStep - stream.avail_out;
    } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    output.resize(used);
    return flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
}

void compress(const QImage &image, int channels, Band &band) {
    z_stream stream{};
    // Raw deflate: the stream's header and check are written once, around all the bands.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    const QImage rows = storedRows(image, band, channels);
    QByteArray row(1 + qsizetype(rows.width()) * channels, Qt::Uninitialized);
    auto *rowBytes = reinterpret_cast<uchar *>(row.data());
    for (int y = 0; y < rows.height() && !band.failed; ++y) {
        storeRow(reinterpret_cast<const QRgb *>(rows.constScanLine(y)), rows.width(), channels, rowBytes);
        band.adler = adler32(band.adler, rowBytes, uInt(row.size()));
        const bool lastRow = y == rows.height() - 1;
        const int flush = !lastRow ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
        band.failed = !deflateInto(stream, row, flush, band.deflated);
    }
    deflateEnd(&stream);
    band.deflated.squeeze();
}

void appendBigEndian(QByteArray &bytes, quint32 value) {
    const quint32 stored = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char *>(&stored), sizeof stored);
}

// A chunk whose data is the pieces end to end.
void appendChunk(QByteArray &png, const char (&type)[5], std::initializer_list<QByteArrayView> pieces) {
    qsizetype length = 0;
    for (QByteArrayView piece : pieces)
        length += piece.size();
    appendBigEndian(png, quint32(length));
    png.append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    for (QByteArrayView piece : pieces) {
        // zlib reads a null buffer as a request for the initial value.
        if (piece.isEmpty())
            continue;
        png.append(piece);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.data()), uInt(piece.size()));
    }
    appendBigEndian(png, quint32(crc));
}

QByteArray header(const QImage &image, int channels) {
    QByteArray fields;
    appendBigEndian(fields, quint32(image.width()));
    appendBigEndian(fields, quint32(image.height()));
    // 8 bits a channel; deflate, adaptive filtering and no interlace, the only methods PNG defines.
    fields.append(char(8));
    fields.append(char(channels == 3 ? rgbColourType : rgbaColourType));
    fields.append(3, char(0));
    return fields;
}

// Runs `work` on every band, on this thread and the free threads of a pool, and returns when all are done.
template <typename Work> void forEachBand(std::vector<Band> &bands, Work work) {
    runBlocksInParallel(qsizetype(bands.size()),
                        [&bands, &work](qsizetype band) { work(bands[size_t(band)]); });
}

} // namespace

std::optional<QByteArray> CanvasPngEncoder::encode(const QImage &source) {
    if (source.isNull())
        return std::nullopt;
    const bool readable = source.format() == QImage::Format_ARGB32_Premultiplied ||
                          source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32;
    const QImage image = readable ? source : source.convertToFormat(QImage::Format_ARGB32);

    std::vector<Band> bands = bandsOf(image);
    if (image.format() != QImage::Format_RGB32)
        forEachBand(bands, [&image](Band &band) { band.opaque = isOpaque(image, band); });
    const bool opaque = std::all_of(bands.begin(), bands.end(), [](const Band &band) { return band.opaque; });
    const int channels = opaque ? 3 : 4;
    forEachBand(bands, [&image, channels](Band &band) { compress(image, channels, band); });

    qsizetype compressedBytes = 0;
    for (const Band &band : bands) {
        if (band.failed)
            return std::nullopt;
        compressedBytes += band.deflated.size();
    }
    QByteArray png;
    // The signature, three chunks' framing and header, a chunk per band.
    png.reserve(compressedBytes + 64 + 12 * qsizetype(bands.size()));
    png.append(pngSignature, 8);
    appendChunk(png, "IHDR", {header(image, channels)});
    const qsizetype rowBytes = 1 + qsizetype(image.width()) * channels;
    uLong adler = adler32(0, nullptr, 0);
    for (const Band &band : bands) {
        adler = adler32_combine(adler, band.adler, z_off_t(rowBytes * band.rowCount));
        const bool first = band.firstRow == 0;
        QByteArray check;
        if (band.last)
            appendBigEndian(check, quint32(adler));
        appendChunk(png, "IDAT", {first ? QByteArrayView(zlibHeader, 2) : QByteArrayView(), band.deflated, check});
    }
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace tarvel
