#include "support/hostiledrawings.h"

#include "support/imagefixtures.h"

#include <QDir>
#include <QFile>
#include <QUrl>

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

QByteArray carried(const QByteArray &innerDrawing) {
    return picture("data:image/svg+xml;base64," + innerDrawing.toBase64());
}

QByteArray styledBy(const QByteArray &styleSheet) {
    return drawing("<rect x='20' y='20' width='160' height='160' class='framed'/>",
                   "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" + styleSheet + "\"?>\n");
}

// An internal entity of 4,000 characters used 50,000 times in one text: 154 KB that would expand to 200 MB.
QByteArray expandingEntity() {
    QByteArray text;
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
        const QByteArray masked =
            i + 1 < 500 ? " mask='url(#m" + QByteArray::number(i + 1) + ")'" : QByteArray();
        masks += "<mask id='m" + QByteArray::number(i) + "'><rect width='200' height='200' fill='white'" +
                 masked + "/></mask>";
    }
    return drawing("<defs>" + masks +
                   "</defs><rect width='200' height='200' fill='#008000' mask='url(#m0)'/>");
}

// 250 MB of a drawing (one element, then spaces) compressed to about 250 KB.
QByteArray compressedBomb() {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray compressed;
    const auto add = [&stream, &compressed](const QByteArray &bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        do {
            char out[1 << 16];
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    add(drawing("<g>"), Z_NO_FLUSH);
    const QByteArray spaces(1 << 20, ' ');
    for (int i = 0; i < 250; ++i)
        add(spaces, Z_NO_FLUSH);
    add("</g></svg>", Z_FINISH);
    deflateEnd(&stream);
    return compressed;
}

} // namespace

QByteArray gzipped(const QByteArray &bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray compressed(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    deflate(&stream, Z_FINISH);
    compressed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return compressed;
}

HostileDrawings::HostileDrawings(const QString &folder)
    : m_picture(QDir(folder).filePath(QStringLiteral("private-holiday.png")))
    , m_styleSheet(QDir(folder).filePath(QStringLiteral("private-style.css")))
    , m_fifo(QDir(folder).filePath(QStringLiteral("private-fifo"))) {
    writeBytes(m_picture, encoded(flatImage({200, 200}, QColor::fromRgb(plantedColor)), "png"));
    writeBytes(m_styleSheet, ".framed { fill: #ff00ff; }\n");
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
        return {"a carried compressed drawing naming a picture", "carried-gzip.svg",
                drawing(picture("data:image/svg+xml;base64," + gzipped(namingPicture).toBase64()))};
    case 10:
        return {"a drawing carried two levels deep naming a picture", "carried-twice.svg",
                drawing(carried(drawing(carried(namingPicture))))};
    case 11:
        return {"a carried drawing naming a picture inside a compressed one", "carried.svgz",
                gzipped(drawing(carried(namingPicture)))};
    case 12:
        return {"a chain of 500 masks", "masks.svg", chainedMasks()};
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
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qRed(line[x]) > 160 && qBlue(line[x]) > 160 && qGreen(line[x]) < 100)
                return true;
        }
    }
    return false;
}

} // namespace tarvel::test
