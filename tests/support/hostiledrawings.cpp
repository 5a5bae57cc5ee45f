/*
 * Builds SVG drawings that name files outside themselves or demand far more memory than their size
 * suggests. The constructor first writes what most of them name (a magenta picture, a style sheet
 * that fills with magenta, a FIFO) into the given folder; at() then builds one drawing by its
 * index, and all() collects them in that order. A renderer that follows a name to the picture or
 * the sheet paints magenta over the green ground, which showsPlantedColor() looks for in the
 * rendered image.
 */
#include "support/hostiledrawings.h"

#include "support/imagefixtures.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

namespace tarvel::test {

namespace {

// Magenta: no hostile drawing paints it itself, and every file it names does.
constexpr QRgb plantedColor = 0xffff00ff;

// A drawing of 200 × 200 on green with `inside` on top.
QByteArray drawing(const QByteArray &inside, const QByteArray &prolog = {}) {
    return prolog +
           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='200' "
           "height='200'><rect width='200' height='200' fill='#00c000'/>" +
           inside + "</svg>";
}

// An <image> covering the drawing, naming `address`.
QByteArray picture(const QByteArray &address) {
    return "<image x='0' y='0' width='200' height='200' xlink:href='" + address + "'/>";
}

// Base64 hides the inner drawing's text, so a file it names cannot be found by searching the outer
// drawing; only a reader that decodes the address meets it.
QByteArray carried(const QByteArray &innerDrawing) {
    return picture("data:image/svg+xml;base64," + innerDrawing.toBase64());
}

// The style sheet instruction has to stand before the root element, hence the prolog. The
// rectangle has no fill of its own and turns magenta only if the planted sheet's rule for its
// class is applied.
QByteArray styledBy(const QByteArray &styleSheet) {
    return drawing("<rect x='20' y='20' width='160' height='160' class='framed'/>",
                   "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" + styleSheet + "\"?>\n");
}

// An internal entity of 4,000 characters used 50,000 times in one text: 154 KB that would expand to 200 MB.
QByteArray expandingEntity() {
    QByteArray text;
    // Each use is the 3 bytes "&e;", 150,000 in all, so the text is built without growing its
    // buffer.
    text.reserve(50'000 * 3);
    for (int i = 0; i < 50'000; ++i)
        text += "&e;";
    return "<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY e '" + QByteArray(4000, 'W') + "'>]>\n" +
           drawing("<text x='10' y='100' font-size='20'>" + text + "</text>");
}

// 500 masks, each masked by the next: a surface of the drawing's size for every one of them at once.
QByteArray chainedMasks() {
    QByteArray masks;
    for (int i = 0; i < 500; ++i) {
        // Mask 0 names mask 1 and so on up to mask 499, which names none: the chain is deep but
        // ends, and painting the one rectangle that uses mask 0 needs all of them.
        const QByteArray masked =
            i + 1 < 500 ? " mask='url(#m" + QByteArray::number(i + 1) + ")'" : QByteArray();
        masks += "<mask id='m" + QByteArray::number(i) + "'><rect width='200' height='200' fill='white'" +
                 masked + "/></mask>";
    }
    return drawing("<defs>" + masks +
                   "</defs><rect width='200' height='200' fill='#008000' mask='url(#m0)'/>");
}

// `bytes` deflated by `stream` up to `flush`.
QByteArray deflated(z_stream &stream, const QByteArray &bytes, int flush) {
    // zlib declares its input pointer without const but only reads through it.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray compressed;
    // A call that fills the 64 KB buffer may have more to hand out, so deflate runs again; room
    // left in the buffer means the input is used up and the flush is complete. The stream's state
    // stays with the caller, who can go on with the next piece.
    do {
        char out[1 << 16];
        stream.next_out = reinterpret_cast<Bytef *>(out);
        stream.avail_out = sizeof out;
        deflate(&stream, flush);
        compressed.append(out, qsizetype(sizeof out - stream.avail_out));
    } while (stream.avail_out == 0);
    return compressed;
}

QByteArray littleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// 250 MB of a drawing (one element, then spaces) compressed to about 250 KB. A megabyte of spaces is
// deflated once, from a fresh state, and the piece repeated, with the gzip wrapper written here: deflating
// all 250 MB took 10 s of each test that read the drawing.
QByteArray compressedBomb() {
    const QByteArray head = drawing("<g>");
    const QByteArray spaces(1 << 20, ' ');
    const QByteArray tail = "</g></svg>";
    constexpr int megabytes = 250;
    z_stream stream{};
    // Negative window bits give raw deflate data without header or checksum, which lets the
    // repeated pieces be joined inside a single wrapper.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // A full flush starts the next piece afresh, so every megabyte deflates to the same bytes.
    QByteArray body = deflated(stream, head, Z_FULL_FLUSH);
    body += deflated(stream, spaces, Z_FULL_FLUSH).repeated(megabytes);
    // Only this last piece is finished: an end marker in an earlier one would stop a reader there.
    body += deflated(stream, tail, Z_FINISH);
    deflateEnd(&stream);
    const auto checksum = [](uLong crc, const QByteArray &bytes) {
        return crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    };
    uLong crc = checksum(crc32(0, nullptr, 0), head);
    const uLong spacesCrc = checksum(crc32(0, nullptr, 0), spaces);
    // The checksum of the whole is joined from the checksum of one megabyte and its length, 250
    // times over, without passing 250 MB through crc32.
    for (int megabyte = 0; megabyte < megabytes; ++megabyte)
        crc = crc32_combine(crc, spacesCrc, z_off_t(spaces.size()));
    crc = checksum(crc, tail);
    // The spaces alone come to 250 × 1,048,576 = 262,144,000 bytes, which fits the 32-bit length
    // that ends a gzip file.
    const qint64 length = head.size() + qint64(megabytes) * spaces.size() + tail.size();
    // The header's size is given as 10 because it holds zero bytes, at the first of which a plain
    // C string would end. Checksum and length follow the data in that order, both little-endian.
    return QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + body + littleEndian(quint32(crc)) +
           littleEndian(quint32(length));
}

} // namespace

QByteArray gzipped(const QByteArray &bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write the gzip header and trailer itself, unlike the
    // raw stream of compressedBomb().
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray compressed = deflated(stream, bytes, Z_FINISH);
    deflateEnd(&stream);
    return compressed;
}

HostileDrawings::HostileDrawings(const QString &folder)
    : m_picture(QDir(folder).filePath(QStringLiteral("private-holiday.png")))
    , m_styleSheet(QDir(folder).filePath(QStringLiteral("private-style.css")))
    , m_fifo(QDir(folder).filePath(QStringLiteral("private-fifo"))) {
    writeBytes(m_picture, encoded(flatImage({200, 200}, QColor::fromRgb(plantedColor)), "png"));
    writeBytes(m_styleSheet, ".framed { fill: #ff00ff; }\n");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a reader
    // that follows this name hangs instead of painting anything.
    mkfifo(QFile::encodeName(m_fifo).constData(), 0600);
}

HostileDrawing HostileDrawings::at(int index) const {
    const QByteArray path = QFile::encodeName(m_picture);
    const QByteArray namingPicture = drawing(picture(path));
    switch (index) {
    case 0:
        return {"an internal entity expanded 50,000 times", "entity.svg", expandingEntity()};
    case 1:
        return {"a style sheet named by its path", "style.svg", styledBy(QFile::encodeName(m_styleSheet))};
    case 2:
        return {"a style sheet named by its address", "style-address.svg",
                styledBy(QUrl::fromLocalFile(m_styleSheet).toEncoded())};
    case 3:
        return {"a style sheet naming /dev/zero", "zero.svg", styledBy("/dev/zero")};
    case 4:
        return {"a style sheet naming a FIFO", "fifo.svg", styledBy(QFile::encodeName(m_fifo))};
    case 5:
        return {"a picture named by its path", "named.svg", namingPicture};
    case 6:
        return {"a picture named by its address", "address.svg",
                drawing(picture(QUrl::fromLocalFile(m_picture).toEncoded()))};
    case 7:
        return {"a compressed drawing naming a picture", "named.svgz", gzipped(namingPicture)};
    case 8:
        return {"a carried drawing naming a picture", "carried.svg", drawing(carried(namingPicture))};
    case 9:
        // The address still declares plain SVG, so only the decoded bytes tell that the drawing is
        // compressed.
        return {"a carried compressed drawing naming a picture", "carried-gzip.svg",
                drawing(picture("data:image/svg+xml;base64," + gzipped(namingPicture).toBase64()))};
    case 10:
        // The picture's name lies under two layers of base64 here: a reader that checks only the
        // first carried drawing does not see it.
        return {"a drawing carried two levels deep naming a picture", "carried-twice.svg",
                drawing(carried(drawing(carried(namingPicture))))};
    case 11:
        return {"a carried drawing naming a picture inside a compressed one", "carried.svgz",
                gzipped(drawing(carried(namingPicture)))};
    case 12:
        return {"a chain of 500 masks", "masks.svg", chainedMasks()};
    // Takes 13 and every index without a case of its own, so a number out of range gives this
    // drawing, not an error.
    default:
        return {"a compressed drawing of 250 MB", "bomb.svgz", compressedBomb()};
    }
}

QList<HostileDrawing> HostileDrawings::all() const {
    QList<HostileDrawing> drawings;
    for (int index = 0; index < count; ++index)
        drawings.append(at(index));
    return drawings;
}

bool HostileDrawings::showsPlantedColor(const QImage &image) {
    // In this format each pixel is one QRgb, which the cast of the scan line below relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The bounds leave room for blending at edges and for lossy colours: 70% magenta over
            // the green ground is about (178, 58, 178) and counts, while the ground itself, (0,
            // 192, 0), does not. One such pixel is enough.
            if (qRed(line[x]) > 160 && qBlue(line[x]) > 160 && qGreen(line[x]) < 100)
                return true;
        }
    }
    return false;
}

} // namespace tarvel::test
