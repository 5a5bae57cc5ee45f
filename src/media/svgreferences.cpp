/*
 * Decides whether an SVG document refers to a picture outside itself, scanning its XML as a stream
 * and stopping at the first such reference. A file is read into memory, a gzip-compressed document
 * is inflated, and then the address of each image element is tested. Failure at any of these
 * stages gives true, like a reference found, so false means the document was parsed to its end.
 */
#include "media/svgreferences.h"

#include <QFile>
#include <QXmlStreamReader>

#include <optional>

#include <zlib.h>

namespace tarvel {

namespace {

std::optional<QByteArray> gunzip(const QByteArray &compressed) {
    z_stream stream{};
    // 16 + the largest window: a gzip header, as .svgz files have.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray inflated;
    int status = Z_OK;
    while (status == Z_OK) {
        constexpr qsizetype step = 1 << 20;
        if (inflated.size() + step > SvgReferences::maxDocumentBytes)
            break;
        const qsizetype before = inflated.size();
        inflated.resize(before + step);
        stream.next_out = reinterpret_cast<Bytef *>(inflated.data() + before);
        stream.avail_out = uInt(step);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off what zlib left unfilled, so that the next step appends right after the real
        // bytes.
        inflated.resize(before + step - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    // Cut-short or broken gzip ends the loop with an error status, and output near the limit
    // breaks out at Z_OK, so a partial document is not returned.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return inflated;
}

// An empty address is not the document's own.
bool isOwnPicture(QStringView address) {
    const QStringView trimmed = address.trimmed();
    return trimmed.startsWith(QLatin1Char('#')) ||
           trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

} // namespace

bool SvgReferences::namesOtherFiles(const QByteArray &document) {
    if (document.startsWith("\x1f\x8b")) {
        const std::optional<QByteArray> inflated = gunzip(document);
        return !inflated || namesOtherFiles(*inflated);
    }
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("image"))
            continue;
        // "xlink:href", or "href" as later versions of the format write it.
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            // name() leaves out the prefix, so one test matches both spellings.
            if (attribute.name() == QLatin1String("href") && !isOwnPicture(attribute.value()))
                return true;
        }
    }
    return xml.hasError();
}

bool SvgReferences::fileNamesOtherFiles(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxDocumentBytes)
        return true;
    return namesOtherFiles(file.read(maxDocumentBytes));
}

} // namespace tarvel
