// Reading a screenshot's PNG row by row: its chunks, the inflated image data and the row filters.

#include "media/pngrowreader.h"

#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <zlib.h>

namespace tarvel {

namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The image data is read from the file in pieces of this size.
constexpr qint64 compressedPiece = 64 * 1024;
// A colour profile larger than this, compressed or not, is no screenshot's (they are a few kilobytes).
constexpr qsizetype maxProfile = 1024 * 1024;
// The reducer's sums stay within 32 bits only up to this height (see ImageRowReducer).
constexpr int maxHeight = 16'000'000;
// A row grows in steps from this size as its bytes arrive.
constexpr size_t firstRowStep = 64 * 1024;

bool isChunkName(const QByteArray &type) {
    return std::all_of(type.begin(), type.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool isCritical(const QByteArray &type) {
    return type.at(0) >= 'A' && type.at(0) <= 'Z';
}

quint32 chunkCrc(quint32 crc, const char *data, qint64 size) {
    return quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(size)));
}

// Whether an ICC profile's header and tag table pass the checks libpng makes before Qt sees the profile: a
// profile it rejects leaves the picture without one in Qt's reader.
bool isAcceptedProfile(const QByteArray &profile) {
    if (profile.size() < 132)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(profile.constData());
    const auto word = [bytes](qsizetype at) {
        return qFromBigEndian<quint32>(bytes + at);
    };
    const auto tag = [&profile](qsizetype at) {
        return profile.mid(at, 4);
    };
    static const QByteArray knownClasses[] = {"scnr", "mntr", "prtr", "spac"};
    // From version 4 on, a profile's length is a multiple of 4.
    if (word(0) != quint32(profile.size()) || (bytes[8] > 3 && profile.size() % 4 != 0) ||
        tag(36) != "acsp" || tag(16) != "RGB " || (tag(20) != "XYZ " && tag(20) != "Lab ") || word(64) >= 4 ||
        std::find(std::begin(knownClasses), std::end(knownClasses), tag(12)) == std::end(knownClasses))
        return false;
    // The illuminant of the connection space is D50.
    if (word(68) != 0xf6d6 || word(72) != 0x10000 || word(76) != 0xd32d)
        return false;
    const quint64 tags = word(128);
    if (132 + tags * 12 > quint64(profile.size()))
        return false;
    for (quint64 entry = 0; entry < tags; ++entry) {
        const qsizetype at = qsizetype(132 + entry * 12);
        if (quint64(word(at + 4)) + word(at + 8) > quint64(profile.size()))
            return false;
    }
    return true;
}

// The colour profile an "iCCP" chunk holds: a name of 1 to 79 bytes, compression method 0 and the profile,
// deflated to the chunk's end.
std::optional<QByteArray> iccProfile(const QByteArray &chunk) {
    const qsizetype nameEnd = chunk.indexOf('\0');
    if (nameEnd < 1 || nameEnd > 79 || nameEnd + 2 > chunk.size() || chunk.at(nameEnd + 1) != 0)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray profile;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData() + nameEnd + 2));
    stream.avail_in = uInt(chunk.size() - nameEnd - 2);
    int status = Z_OK;
    while (status == Z_OK && profile.size() <= maxProfile) {
        const qsizetype done = profile.size();
        profile.resize(done + 64 * 1024);
        stream.next_out = reinterpret_cast<Bytef *>(profile.data() + done);
        stream.avail_out = 64 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        profile.resize(profile.size() - qsizetype(stream.avail_out));
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole || !isAcceptedProfile(profile))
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
bool unfilterRow(unsigned char filter, unsigned char *row, const unsigned char *above, size_t length) {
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
    if (m_inflaterReady)
        inflateEnd(m_inflater.get());
}

std::unique_ptr<PngRowReader> PngRowReader::open(const QString &path) {
    std::unique_ptr<PngRowReader> reader(new PngRowReader(path));
    if (!reader->m_file.open(QIODevice::ReadOnly) || !reader->readHeader())
        return nullptr;
    return reader;
}

bool PngRowReader::exceedsAllocationLimit(QSize size) {
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 && qint64(size.width()) * qint64(size.height()) * 4 > limit;
}

bool PngRowReader::nextChunk(QByteArray &type, quint32 &length) {
    unsigned char head[8];
    if (m_file.read(reinterpret_cast<char *>(head), 8) != 8)
        return false;
    length = qFromBigEndian<quint32>(head);
    type = QByteArray(reinterpret_cast<const char *>(head + 4), 4);
    return length <= 0x7fffffffu && isChunkName(type);
}

bool PngRowReader::readChunkData(const QByteArray &type, quint32 length, QByteArray &data) {
    data = m_file.read(length);
    char crc[4];
    return data.size() == qsizetype(length) && m_file.read(crc, 4) == 4 &&
           chunkCrc(chunkCrc(0, type.constData(), 4), data.constData(), data.size()) ==
               qFromBigEndian<quint32>(crc);
}

bool PngRowReader::skipChunk(quint32 length) {
    return m_file.seek(m_file.pos() + qint64(length) + 4);
}

bool PngRowReader::readHeader() {
    char head[8];
    QByteArray type;
    quint32 length = 0;
    QByteArray data;
    if (m_file.read(head, 8) != 8 || std::memcmp(head, signature, 8) != 0 || !nextChunk(type, length) ||
        type != "IHDR" || length != 13 || !readChunkData(type, length, data))
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const quint32 width = qFromBigEndian<quint32>(bytes);
    const quint32 height = qFromBigEndian<quint32>(bytes + 4);
    const unsigned char depth = bytes[8];
    const unsigned char colorType = bytes[9];
    // Compression, filter method and interlacing: the first two have one value; interlaced rows do not come
    // top to bottom.
    if (depth != 8 || (colorType != 2 && colorType != 6) || bytes[10] != 0 || bytes[11] != 0 ||
        bytes[12] != 0 || width < 1 || height < 1 || width > 0x7fffffu || height > quint32(maxHeight))
        return false;
    // A header claiming more than Qt's reader allocates is refused before any of its data is read.
    m_size = QSize(int(width), int(height));
    if (exceedsAllocationLimit(m_size))
        return false;
    m_channels = colorType == 6 ? 4 : 3;

    // The colour chunks as libpng takes them for Qt's reader: each once, before any palette; a chunk it would
    // drop or doubt (out of place, a second one, a malformed one, a gamma other than sRGB's beside an sRGB
    // mark) leaves the file to Qt's reader, so that the picture never gets a colour space Qt's reader would
    // not give it.
    bool hasPalette = false;
    bool hasSrgb = false;
    std::optional<quint32> gamma;
    while (nextChunk(type, length)) {
        if (type == "IDAT") {
            startImageDataChunk(length);
            break;
        }
        const bool colourChunk = type == "iCCP" || type == "sRGB" || type == "gAMA";
        if (colourChunk || type == "PLTE") {
            if (hasPalette || length > quint32(maxProfile) || !readChunkData(type, length, data))
                return false;
        } else if (!skipChunk(length)) {
            return false;
        }
        if (type == "PLTE") {
            // A suggested palette, which a reader of true colour may pass over.
            if (length == 0 || length % 3 != 0 || length > 3 * 256)
                return false;
            hasPalette = true;
        } else if (type == "iCCP") {
            const std::optional<QByteArray> profile = iccProfile(data);
            if (m_colorSpace.isValid() || hasSrgb || !profile)
                return false;
            m_colorSpace = QColorSpace::fromIccProfile(*profile);
            if (!m_colorSpace.isValid())
                return false;
        } else if (type == "sRGB") {
            if (m_colorSpace.isValid() || hasSrgb || length != 1 || quint8(data.at(0)) > 3)
                return false;
            hasSrgb = true;
        } else if (type == "gAMA") {
            if (gamma || length != 4)
                return false;
            gamma = qFromBigEndian<quint32>(data.constData());
        } else if (type == "tRNS" || type == "eXIf" || type == "cHRM" || isCritical(type)) {
            // A transparent colour, an orientation, primaries, or a chunk every reader must understand.
            return false;
        }
    }
    if (!m_inImageData)
        return false;
    // A profile with a gamma, or a gamma alone, is left to Qt's reader; sRGB's own gamma beside its mark
    // is what it says already.
    constexpr quint32 srgbGamma = 45455;
    if (gamma && (!hasSrgb || *gamma != srgbGamma))
        return false;
    if (hasSrgb)
        m_colorSpace = QColorSpace(QColorSpace::SRgb);
    m_rowBytes = size_t(m_size.width()) * size_t(m_channels) + 1;
    return true;
}

void PngRowReader::startImageDataChunk(quint32 length) {
    m_inImageData = true;
    m_imageDataLeft = length;
    m_chunkCrc = chunkCrc(0, "IDAT", 4);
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
    if (m_file.read(reinterpret_cast<char *>(m_piece.data()), piece) != piece)
        return Piece::damaged;
    m_chunkCrc = chunkCrc(m_chunkCrc, reinterpret_cast<const char *>(m_piece.data()), piece);
    m_imageDataLeft -= quint32(piece);
    return Piece::read;
}

bool PngRowReader::finishFile() {
    // The image data in one run of chunks, then ancillary chunks whole, then the end: what else Qt's reader
    // meets past the image data fails its read, and a file cut short is refused as well.
    QByteArray type = m_nextType;
    quint32 length = m_nextLength;
    for (bool have = m_hasNextChunk;; have = false) {
        if (!have && !nextChunk(type, length))
            return false;
        if (type == "IEND") {
            QByteArray none;
            return length == 0 && readChunkData(type, length, none);
        }
        if (isCritical(type) || !skipChunk(length))
            return false;
    }
}

bool PngRowReader::start() {
    m_started = true;
    m_piece.resize(size_t(compressedPiece));
    noteHeld();
    m_inflaterReady = inflateInit(m_inflater.get()) == Z_OK;
    return m_inflaterReady;
}

bool PngRowReader::inflateRow(std::vector<unsigned char> &row) {
    z_stream_s &stream = *m_inflater;
    size_t filled = 0;
    while (filled < m_rowBytes) {
        if (filled == row.size()) {
            row.resize(std::min(m_rowBytes, std::max(2 * filled, firstRowStep)));
            noteHeld();
        }
        stream.next_out = row.data() + filled;
        stream.avail_out = uInt(row.size() - filled);
        const int status = inflate(&stream, Z_NO_FLUSH);
        filled = row.size() - stream.avail_out;
        if (status == Z_STREAM_END) {
            m_streamEnded = true;
            return filled == m_rowBytes;
        }
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        // The inflater may hold the bits of a row's end already: more data is read only when it needs it.
        if (stream.avail_out > 0 && stream.avail_in == 0) {
            qint64 piece = 0;
            if (readImageData(piece) != Piece::read)
                return false;
            stream.next_in = m_piece.data();
            stream.avail_in = uInt(piece);
        }
    }
    return true;
}

bool PngRowReader::endStream() {
    // The stream ends with the last row, and the image data with the stream: more inflated data or more
    // compressed data is left to Qt's reader.
    z_stream_s &stream = *m_inflater;
    while (!m_streamEnded) {
        unsigned char beyond = 0;
        stream.next_out = &beyond;
        stream.avail_out = 1;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            m_streamEnded = stream.avail_out == 1;
        if (stream.avail_out == 0 || (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END))
            return false;
        if (!m_streamEnded && stream.avail_in == 0) {
            qint64 piece = 0;
            if (readImageData(piece) != Piece::read)
                return false;
            stream.next_in = m_piece.data();
            stream.avail_in = uInt(piece);
        }
    }
    qint64 piece = 0;
    return stream.avail_in == 0 && readImageData(piece) == Piece::end && finishFile();
}

unsigned char *PngRowReader::fail() {
    m_failed = true;
    return nullptr;
}

void PngRowReader::noteHeld() {
    const size_t held = m_piece.capacity() + m_rows[0].capacity() + m_rows[1].capacity() + m_zeroRow.capacity();
    m_peakHeld = std::max(m_peakHeld, held);
}

unsigned char *PngRowReader::nextFilteredRow() {
    if (m_failed)
        return nullptr;
    if (!m_started && !start())
        return fail();
    if (m_rowsRead == m_size.height()) {
        // The rest of the file is checked once, when the caller asks past the last row.
        if (!m_ended && !endStream())
            fail();
        m_ended = true;
        return nullptr;
    }
    std::vector<unsigned char> &current = m_rows[m_rowsRead % 2];
    if (!inflateRow(current))
        return fail();
    ++m_rowsRead;
    return current.data();
}

bool PngRowReader::unfilter(unsigned char *row, const unsigned char *above) const {
    return m_channels == 4 ? unfilterRow<4>(row[0], row + 1, above + 1, m_rowBytes - 1)
                           : unfilterRow<3>(row[0], row + 1, above + 1, m_rowBytes - 1);
}

const unsigned char *PngRowReader::nextRow() {
    unsigned char *row = nextFilteredRow();
    if (!row)
        return nullptr;
    if (m_rowsRead == 1) {
        m_zeroRow.assign(m_rowBytes, 0);
        noteHeld();
    }
    if (!unfilter(row, m_rowsRead == 1 ? m_zeroRow.data() : m_lastRow))
        return fail();
    if (m_rowsRead == 1)
        m_zeroRow = {};
    m_lastRow = row;
    return row + 1;
}

} // namespace tarvel
