// Reading a screenshot's PNG row by row: its chunks, the inflated image data and the row filters.

#include "media/pngrowreader.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <libdeflate.h>
#include <zlib.h>

namespace tarvel {

namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The image data is read from the file in pieces of this size.
constexpr qint64 compressedPiece = 64 * 1024;
// A chunk before the image data (a colour profile, text) larger than this is no screenshot's.
constexpr quint32 maxHeaderChunk = 16 * 1024 * 1024;
// The reducer's sums stay within 32 bits only up to this height (see ImageRowReducer).
constexpr int maxHeight = 16'000'000;

// The colour profile an "iCCP" chunk holds: a name, a compression method and the profile, deflated.
std::optional<QByteArray> iccProfile(const QByteArray &chunk) {
    const qsizetype nameEnd = chunk.indexOf('\0');
    if (nameEnd < 1 || nameEnd + 2 > chunk.size() || chunk.at(nameEnd + 1) != 0)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray profile;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData() + nameEnd + 2));
    stream.avail_in = uInt(chunk.size() - nameEnd - 2);
    int status = Z_OK;
    while (status == Z_OK && profile.size() < qsizetype(maxHeaderChunk)) {
        const qsizetype done = profile.size();
        profile.resize(done + 64 * 1024);
        stream.next_out = reinterpret_cast<Bytef *>(profile.data() + done);
        stream.avail_out = 64 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        profile.resize(profile.size() - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return profile;
}

inline unsigned char paethPredictor(int left, int up, int upLeft) {
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    const int nearer = toUp <= toUpLeft ? up : upLeft;
    return (unsigned char)(toLeft <= toUp && toLeft <= toUpLeft ? left : nearer);
}

// Undoes the filter of one row in place, given the row above (unfiltered); false for no known filter. The
// pixel's size is a constant, so that the loops over a row's bytes compile tight.
template <size_t pixel>
bool unfilter(unsigned char filter, unsigned char *row, const unsigned char *above, size_t length) {
    switch (filter) {
    case 0:
        return true;
    case 1: // Sub
        for (size_t i = pixel; i < length; ++i)
            row[i] += row[i - pixel];
        return true;
    case 2: // Up
        for (size_t i = 0; i < length; ++i)
            row[i] += above[i];
        return true;
    case 3: // Average
        for (size_t i = 0; i < pixel; ++i)
            row[i] += above[i] >> 1;
        for (size_t i = pixel; i < length; ++i)
            row[i] += (row[i - pixel] + above[i]) >> 1;
        return true;
    case 4: // Paeth
        for (size_t i = 0; i < pixel; ++i)
            row[i] += above[i];
        for (size_t i = pixel; i < length; ++i)
            row[i] += paethPredictor(row[i - pixel], above[i], above[i - pixel]);
        return true;
    default:
        return false;
    }
}

} // namespace

PngRowReader::PngRowReader(const QString &path)
    : m_file(path)
    , m_inflater(std::make_unique<z_stream_s>()) {}

PngRowReader::~PngRowReader() {
    if (m_inflater->state)
        inflateEnd(m_inflater.get());
}

std::unique_ptr<PngRowReader> PngRowReader::open(const QString &path, size_t wholeInflateLimit) {
    std::unique_ptr<PngRowReader> reader(new PngRowReader(path));
    if (!reader->m_file.open(QIODevice::ReadOnly) || !reader->readHeader())
        return nullptr;
    const size_t inflated = size_t(reader->m_size.height()) * reader->m_rowBytes;
    if (inflated <= wholeInflateLimit) {
        if (!reader->inflateWhole())
            return nullptr;
    } else if (inflateInit2(reader->m_inflater.get(), -MAX_WBITS) != Z_OK) {
        // A raw stream: the header is skipped by hand, and the chunks' checksums stand for zlib's.
        return nullptr;
    }
    return reader;
}

bool PngRowReader::nextChunk(QByteArray &type, quint32 &length) {
    unsigned char head[8];
    if (m_file.read(reinterpret_cast<char *>(head), 8) != 8)
        return false;
    length = qFromBigEndian<quint32>(head);
    type = QByteArray(reinterpret_cast<const char *>(head + 4), 4);
    return length <= 0x7fffffffu;
}

bool PngRowReader::readHeader() {
    char head[8];
    if (m_file.read(head, 8) != 8 || std::memcmp(head, signature, 8) != 0)
        return false;
    bool hasIcc = false;
    bool hasSrgb = false;
    bool hasGamma = false;
    bool first = true;
    QByteArray type;
    quint32 length = 0;
    while (nextChunk(type, length)) {
        if (type == "IDAT") {
            if (first)
                return false;
            startImageDataChunk(length);
            break;
        }
        if (length > maxHeaderChunk)
            return false;
        const QByteArray data = m_file.read(length);
        char crc[4];
        if (data.size() != qsizetype(length) || m_file.read(crc, 4) != 4)
            return false;
        uLong expected = crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4);
        expected = crc32(expected, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        if (expected != qFromBigEndian<quint32>(crc) || first != (type == "IHDR"))
            return false;
        first = false;
        if (type == "IHDR") {
            if (length != 13)
                return false;
            const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
            const quint32 width = qFromBigEndian<quint32>(bytes);
            const quint32 height = qFromBigEndian<quint32>(bytes + 4);
            const unsigned char depth = bytes[8];
            const unsigned char colorType = bytes[9];
            // Compression, filter method and interlacing: the first two have one value; interlaced rows
            // do not come top to bottom.
            if (depth != 8 || (colorType != 2 && colorType != 6) || bytes[10] != 0 || bytes[11] != 0 ||
                bytes[12] != 0 || width < 1 || height < 1 || width > 0x7fffffu || height > quint32(maxHeight))
                return false;
            m_size = QSize(int(width), int(height));
            m_channels = colorType == 6 ? 4 : 3;
        } else if (type == "iCCP") {
            const std::optional<QByteArray> profile = iccProfile(data);
            if (!profile)
                return false;
            m_colorSpace = QColorSpace::fromIccProfile(*profile);
            hasIcc = true;
        } else if (type == "sRGB") {
            hasSrgb = true;
        } else if (type == "gAMA" || type == "cHRM") {
            hasGamma = true;
        } else if (type == "tRNS" || type == "eXIf" || (type.at(0) >= 'A' && type.at(0) <= 'Z' && type != "PLTE")) {
            // A transparent colour, an orientation, or a chunk every reader must understand.
            return false;
        }
    }
    if (!m_inImageData)
        return false;
    // Which colour space the file's marks give, as Qt's reader reads them: a profile that Qt cannot read,
    // or gamma and primaries alone, are left to it.
    if (hasIcc) {
        if (!m_colorSpace.isValid() || hasSrgb)
            return false;
    } else if (hasSrgb) {
        m_colorSpace = QColorSpace(QColorSpace::SRgb);
    } else if (hasGamma) {
        return false;
    }
    m_rowBytes = size_t(m_size.width()) * size_t(m_channels) + 1;
    m_zeroRow.assign(m_rowBytes, 0);
    m_compressed.resize(size_t(compressedPiece));
    return true;
}

void PngRowReader::startImageDataChunk(quint32 length) {
    m_inImageData = true;
    m_imageDataLeft = length;
    m_chunkCrc = quint32(crc32(0, reinterpret_cast<const Bytef *>("IDAT"), 4));
}

bool PngRowReader::closeImageDataChunk() {
    m_inImageData = false;
    char crc[4];
    return m_file.read(crc, 4) == 4 && m_chunkCrc == qFromBigEndian<quint32>(crc);
}

PngRowReader::Piece PngRowReader::readImageData(qint64 &piece) {
    while (m_imageDataLeft == 0) {
        if (!m_inImageData)
            return Piece::end;
        if (!closeImageDataChunk() || !nextChunk(m_nextType, m_nextLength))
            return Piece::damaged;
        if (m_nextType != "IDAT") {
            m_hasNextChunk = true;
            return Piece::end;
        }
        startImageDataChunk(m_nextLength);
    }
    piece = std::min<qint64>(m_imageDataLeft, compressedPiece);
    if (m_file.read(reinterpret_cast<char *>(m_compressed.data()), piece) != piece)
        return Piece::damaged;
    m_chunkCrc = quint32(crc32(m_chunkCrc, m_compressed.data(), uInt(piece)));
    m_imageDataLeft -= quint32(piece);
    return Piece::read;
}

bool PngRowReader::finishImageData() {
    qint64 piece = 0;
    Piece read = Piece::read;
    while (read == Piece::read && m_inImageData)
        read = readImageData(piece);
    if (read == Piece::damaged)
        return false;
    // A file cut short after its image data is refused as well, as other readers refuse it.
    QByteArray type = m_nextType;
    quint32 length = m_nextLength;
    for (bool have = m_hasNextChunk;; have = false) {
        if (!have && !nextChunk(type, length))
            return false;
        if (type == "IEND")
            return true;
        if (!m_file.seek(m_file.pos() + qint64(length) + 4))
            return false;
    }
}

bool PngRowReader::inflateWhole() {
    QByteArray compressed;
    compressed.reserve(qsizetype(std::max<qint64>(0, m_file.size() - m_file.pos())));
    qint64 piece = 0;
    Piece read;
    while ((read = readImageData(piece)) == Piece::read)
        compressed.append(reinterpret_cast<const char *>(m_compressed.data()), piece);
    if (read == Piece::damaged || !finishImageData())
        return false;
    const size_t inflated = size_t(m_size.height()) * m_rowBytes;
    // Not zeroed: every byte is written by the inflater.
    m_inflated.reset(new (std::nothrow) unsigned char[inflated]);
    if (!m_inflated)
        return false;
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return false;
    const libdeflate_result result = libdeflate_zlib_decompress(decompressor, compressed.constData(),
                                                                size_t(compressed.size()), m_inflated.get(),
                                                                inflated, nullptr);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS;
}

bool PngRowReader::inflateRow(unsigned char *row, size_t length) {
    z_stream_s &stream = *m_inflater;
    stream.next_out = row;
    stream.avail_out = uInt(length);
    while (stream.avail_out > 0) {
        int status = Z_BUF_ERROR;
        if (m_streamHeaderLeft > 0 && stream.avail_in > 0) {
            // The stream's two header bytes: deflate compression with a window zlib can hold, no
            // dictionary, and their check.
            m_streamHeader = (m_streamHeader << 8) | *stream.next_in;
            ++stream.next_in;
            --stream.avail_in;
            if (--m_streamHeaderLeft == 0 &&
                ((m_streamHeader >> 8 & 0x0f) != 8 || (m_streamHeader >> 12) > 7 || (m_streamHeader & 0x20) ||
                 m_streamHeader % 31 != 0))
                return false;
            continue;
        }
        if (m_streamEnded)
            return false;
        if (m_streamHeaderLeft == 0)
            status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            m_streamEnded = true;
            return stream.avail_out == 0;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        // The inflater may hold the bits of a row's end already: more data is read only when it needs it.
        if (stream.avail_out > 0 && stream.avail_in == 0) {
            qint64 piece = 0;
            if (readImageData(piece) != Piece::read)
                return false;
            stream.next_in = m_compressed.data();
            stream.avail_in = uInt(piece);
        }
    }
    return true;
}

bool PngRowReader::endStream() {
    // Whatever the stream holds beyond the last row is read and dropped, as other readers do.
    unsigned char beyond[256];
    while (inflateRow(beyond, sizeof beyond)) {
    }
    return m_streamEnded && finishImageData();
}

const unsigned char *PngRowReader::fail() {
    m_failed = true;
    return nullptr;
}

const unsigned char *PngRowReader::nextRow() {
    if (m_failed)
        return nullptr;
    if (m_rowsRead == m_size.height()) {
        // The rest of the file is checked once, when the caller asks past the last row.
        if (!m_ended && !m_inflated && !endStream())
            fail();
        m_ended = true;
        return nullptr;
    }
    unsigned char *row = nullptr;
    const unsigned char *above = nullptr;
    if (m_inflated) {
        row = m_inflated.get() + size_t(m_rowsRead) * m_rowBytes;
        above = m_rowsRead > 0 ? row - m_rowBytes : m_zeroRow.data();
    } else {
        std::vector<unsigned char> &current = m_rows[m_rowsRead % 2];
        current.resize(m_rowBytes);
        row = current.data();
        above = m_rowsRead > 0 ? m_rows[(m_rowsRead + 1) % 2].data() : m_zeroRow.data();
        if (!inflateRow(row, m_rowBytes))
            return fail();
    }
    const bool unfiltered = m_channels == 4 ? unfilter<4>(row[0], row + 1, above + 1, m_rowBytes - 1)
                                            : unfilter<3>(row[0], row + 1, above + 1, m_rowBytes - 1);
    if (!unfiltered)
        return fail();
    ++m_rowsRead;
    return row + 1;
}

} // namespace tarvel
