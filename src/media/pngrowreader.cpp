// A PNG file's rows, one at a time, from libpng.

#include "media/pngrowreader.h"

#include <QIODevice>
#include <QImageReader>
#include <QPointF>
#include <QSysInfo>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace tarvel {

// libpng's state for one file, and what its callbacks need: the file, libpng's last error, the memory it
// holds.
struct PngRowReader::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    QIODevice *device = nullptr;
    bool readingEnd = false;
    quint32 frames = 1; // as its animation control chunk declares
    char message[160] = {};
    // Whether a block libpng asked for was refused: its failure then is the memory's, not the file's.
    bool memoryRefused = false;
    size_t held = 0;
    size_t peakHeld = 0;

    Png() = default;
    Png(const Png &) = delete;
    Png &operator=(const Png &) = delete;
    ~Png() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    }

    // Whether a block of `bytes` libpng asks for is to be refused as if the memory were not there.
    static bool refusesBlock(size_t bytes) {
        const auto refusal = PngRowReader::s_allocationRefusal.load(std::memory_order_relaxed);
        return refusal && refusal(bytes);
    }
};

std::atomic<bool (*)(std::size_t)> PngRowReader::s_allocationRefusal{nullptr};

namespace {

using Png = PngRowReader::Png;

// libpng's blocks carry their size in front, so that what it holds can be counted.
constexpr size_t blockHeader = alignof(std::max_align_t);

extern "C" png_voidp allocateForPng(png_structp png, png_alloc_size_t size) {
    auto *state = static_cast<Png *>(png_get_mem_ptr(png));
    void *block = size > std::numeric_limits<size_t>::max() - blockHeader || Png::refusesBlock(size)
                      ? nullptr
                      : std::malloc(size + blockHeader);
    if (!block) {
        if (state)
            state->memoryRefused = true;
        return nullptr; // libpng reports it as its error, and the read fails
    }
    std::memcpy(block, &size, sizeof size);
    if (state) {
        state->held += size;
        state->peakHeld = std::max(state->peakHeld, state->held);
    }
    return static_cast<char *>(block) + blockHeader;
}

extern "C" void releaseForPng(png_structp png, png_voidp pointer) {
    if (!pointer)
        return;
    char *block = static_cast<char *>(pointer) - blockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    if (auto *state = static_cast<Png *>(png_get_mem_ptr(png)))
        state->held -= std::min(size, state->held);
    std::free(block);
}

extern "C" void failForPng(png_structp png, png_const_charp message) {
    if (auto *state = static_cast<Png *>(png_get_error_ptr(png)))
        qstrncpy(state->message, message ? message : "", sizeof state->message);
    png_longjmp(png, 1);
}

// Qt's reader logs libpng's warnings (a profile it drops, a gamma that does not match sRGB); its picture
// is read all the same, and so is ours.
extern "C" void warnForPng(png_structp, png_const_charp) {}

// How a read of the file went.
enum class DeviceRead { whole, pastTheEnd, failed };

// Reads `length` bytes of the file: past its end, it is cut short; a read the device refuses (an error of the
// device, a cancellable file cancelled) fails. No exception leaves it: it runs inside libpng.
DeviceRead readFromDevice(Png &state, png_bytep data, size_t length) noexcept {
    try {
        QIODevice &device = *state.device;
        if (state.readingEnd && length == 4 && !device.isSequential() && device.size() - device.pos() < 4) {
            // The end chunk's checksum missing, as some writers leave it: Qt's reader supplies it, and so the
            // file reads as Qt reads it.
            static const unsigned char endChecksum[4] = {0xae, 0x42, 0x60, 0x82};
            std::memcpy(data, endChecksum, 4);
            device.seek(device.size());
            return DeviceRead::whole;
        }
        while (length > 0) {
            const qint64 read = device.read(reinterpret_cast<char *>(data), qint64(length));
            if (read < 0 || (read == 0 && !device.atEnd()))
                return DeviceRead::failed;
            if (read == 0)
                return DeviceRead::pastTheEnd;
            data += read;
            length -= size_t(read);
        }
        return DeviceRead::whole;
    } catch (...) {
        return DeviceRead::failed;
    }
}

// libpng's own word for both was "Read Error"; a file cut short (half a download, a header alone) is told as
// one, since that is what the user can act on.
extern "C" void readForPng(png_structp png, png_bytep data, size_t length) {
    switch (readFromDevice(*static_cast<Png *>(png_get_io_ptr(png)), data, length)) {
    case DeviceRead::whole:
        return;
    case DeviceRead::pastTheEnd:
        png_error(png, "the file ends before its picture does");
    case DeviceRead::failed:
        png_error(png, "the file could not be read");
    }
}

// Whether libpng reads chunks named `name` where it is not told to skip them: those it skips here unread,
// save the stereo chunk, which its list of chunks to skip names but which it never reads.
bool isChunkLibpngReads(png_structp png, png_const_bytep name) {
    return png_handle_as_unknown(png, name) == PNG_HANDLE_CHUNK_NEVER && std::memcmp(name, "sTER", 4) != 0;
}

// Each chunk skipped unread, whether libpng does not know it or is told to skip it: an ancillary one is
// dropped, and a critical one that libpng does not know fails the read, as in Qt's read. Before the header,
// a chunk libpng reads fails it too, as libpng fails it there ("missing IHDR"). An animation control
// chunk's frame count is kept.
extern "C" int readChunkForPng(png_structp png, png_unknown_chunkp chunk) {
    auto *state = static_cast<Png *>(png_get_user_chunk_ptr(png));
    if (png_get_image_width(png, state->info) == 0 && isChunkLibpngReads(png, chunk->name))
        return -1;
    if (std::memcmp(chunk->name, "acTL", 4) == 0 && chunk->size >= 4)
        state->frames = qFromBigEndian<quint32>(chunk->data);
    const bool ancillary = (chunk->name[0] & 0x20) != 0;
    return ancillary ? 1 : 0;
}

// The calls into libpng that may fail. libpng's error jumps back into the function that called it, so each
// holds nothing that needs destroying, and says whether it got through.

// Also sets how the chunks are read (which asks libpng for memory): every chunk besides the header,
// palette, transparency, image data and end is skipped unread (its checksum still checked, as for any
// chunk), however libpng would handle it, save the `count` listed in `read`. Text is neither inflated nor
// kept.
bool readInfo(Png &state, png_const_bytep read = nullptr, int count = 0) {
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    if (count > 0)
        png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_AS_DEFAULT, read, count);
    png_set_read_user_chunk_fn(state.png, &state, readChunkForPng);
    // libpng's own limits, which Qt's reader keeps; said here so that no build of libpng can widen them. The
    // largest chunk libpng holds (8 MB, inflated or not) decides what is refused, so it stays Qt's: a chunk
    // beyond it fails Qt's read too, and one within it is held only while it is read.
    png_set_user_limits(state.png, PngRowReader::maxSide, PngRowReader::maxSide);
    png_set_chunk_malloc_max(state.png, PNG_USER_CHUNK_MALLOC_MAX);
    // No chunk is kept past its reading (libpng's count stops keeping at 1).
    png_set_chunk_cache_max(state.png, 1);
    // As Qt's reader: a stream whose distances reach further back than its header allows still reads.
    png_set_option(state.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_read_info(state.png, state.info);
    return true;
}

// R, G, B and alpha where the file has transparency, 8 bits a sample unless `sixteenBits` are kept (then
// with an opaque alpha where the file has none); every pass of an interlaced picture.
bool startRows(Png &state, bool grey, bool sixteenBits, PngRowReader::Samples samples) {
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_expand(state.png);
    if (sixteenBits && samples == PngRowReader::Samples::eightBits)
        png_set_scale_16(state.png);
    if (sixteenBits && samples == PngRowReader::Samples::sixteenBits) {
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_swap(state.png);
        png_set_filler(state.png, 0xffff, PNG_FILLER_AFTER);
    }
    if (grey)
        png_set_gray_to_rgb(state.png);
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    return true;
}

bool readRow(Png &state, png_bytep row) {
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_row(state.png, row, nullptr);
    return true;
}

bool readImage(Png &state, png_bytepp rows) {
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_image(state.png, rows);
    return true;
}

bool readEnd(Png &state) {
    state.readingEnd = true;
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_read_end(state.png, state.endInfo);
    return true;
}

// Qt's reader's test of chromaticities, before it makes a colour space of them.
bool isChromaticity(double x, double y) { return x >= 0 && x <= 1 && y > 0 && y <= 1; }

// The colour space Qt's reader tags the picture with: an ICC profile that libpng kept and Qt understands,
// else an sRGB mark, else a gamma with the primaries of a chromaticities chunk (sRGB's without one). Each
// chunk is asked for as Qt's reader asks, by whether libpng holds it valid: libpng answers for a gamma and
// primaries that an sRGB mark implies, and goes on answering once a later chunk has made the colour
// information invalid, where Qt's reader tags nothing.
QColorSpace declaredColorSpace(png_structp png, png_infop info) {
    if (png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        png_get_iCCP(png, info, &name, &compression, &profile, &profileLength);
        QColorSpace fromProfile = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileLength)));
        if (fromProfile.isValid()) {
            if (fromProfile.description().isEmpty() && name)
                fromProfile.setDescription(QString::fromLatin1(name));
            return fromProfile;
        }
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB)) {
        int intent = -1;
        png_get_sRGB(png, info, &intent);
        if (intent >= 0 && intent <= 3)
            return QColorSpace(QColorSpace::SRgb);
    }
    if (!png_get_valid(png, info, PNG_INFO_gAMA))
        return {};
    double fileGamma = 0;
    png_get_gAMA(png, info, &fileGamma);
    if (!(fileGamma > 0))
        return {};
    const float gamma = 1.0f / float(fileGamma);
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {};
    if (png_get_valid(png, info, PNG_INFO_cHRM) &&
        png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1], &green[0], &green[1], &blue[0],
                     &blue[1]) &&
        isChromaticity(white[0], white[1]) && isChromaticity(red[0], red[1]) &&
        isChromaticity(green[0], green[1]) && isChromaticity(blue[0], blue[1]))
        return QColorSpace(QPointF(white[0], white[1]), QPointF(red[0], red[1]), QPointF(green[0], green[1]),
                           QPointF(blue[0], blue[1]), QColorSpace::TransferFunction::Gamma, gamma);
    return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
}

// The chunks the decode reads, beyond those libpng always reads (the header, palette, transparency, image
// data and end): those the colour space is made of. Each name with its terminating zero, as libpng lists
// them.
constexpr png_byte colourChunks[] = "gAMA\0cHRM\0sRGB\0iCCP";
constexpr int colourChunkCount = 4;

// libpng's state for the file in `state`, its callbacks ours; false when there is no memory for it.
bool createPng(Png &state) {
    state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, failForPng, warnForPng, &state,
                                         allocateForPng, releaseForPng);
    if (!state.png)
        return false;
    state.info = png_create_info_struct(state.png);
    state.endInfo = png_create_info_struct(state.png);
    if (!state.info || !state.endInfo)
        return false;
    png_set_read_fn(state.png, &state, readForPng);
    return true;
}

// libpng's reason for its last failure: the memory's when it was refused a block, else the file's.
ReadFailure pngFailure(const Png &state, const char *otherwise) {
    return {QString::fromLatin1(state.message[0] ? state.message : otherwise),
            state.memoryRefused ? ReadFailure::Cause::theReader : ReadFailure::Cause::theFile};
}

} // namespace

PngRowReader::PngRowReader(QIODevice &device)
    : m_png(std::make_unique<Png>()) {
    m_png->device = &device;
}

PngRowReader::~PngRowReader() = default;

std::unique_ptr<PngRowReader> PngRowReader::open(QIODevice &device, ReadFailure *failure, Samples samples) {
    std::unique_ptr<PngRowReader> reader(new PngRowReader(device));
    if (!reader->start(failure, samples))
        return nullptr;
    return reader;
}

bool PngRowReader::exceedsAllocationLimit(QSize size, int bytesPerPixel) {
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit > 0 && qint64(size.width()) * qint64(size.height()) * bytesPerPixel > limit;
}

std::optional<PngRowReader::Header> PngRowReader::readHeader(QIODevice &device) {
    Png state;
    state.device = &device;
    if (!createPng(state))
        return std::nullopt;
    if (!readInfo(state))
        return std::nullopt;
    Header header;
    header.size = QSize(int(png_get_image_width(state.png, state.info)),
                        int(png_get_image_height(state.png, state.info)));
    header.frames = int(std::min<quint32>(state.frames, quint32(std::numeric_limits<int>::max())));
    return header;
}

bool PngRowReader::start(ReadFailure *failure, Samples samples) {
    const auto refuse = [failure](const ReadFailure &why) {
        if (failure)
            *failure = why;
        return false;
    };
    Png &state = *m_png;
    if (!createPng(state))
        return refuse({QStringLiteral("out of memory"), ReadFailure::Cause::theReader});
    if (!readInfo(state, colourChunks, colourChunkCount))
        return refuse(pngFailure(state, "not a PNG file"));

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    m_size = QSize(int(width), int(height));
    m_interlaced = interlace != PNG_INTERLACE_NONE;
    const bool transparentColor = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    // Qt's reader makes an image of 64 bits a pixel of 16-bit colour, and of 16-bit grey with a transparent
    // grey; of 16-bit grey alone, as of every 8-bit form, it counts 32 bits a pixel at least.
    const bool wide = depth == 16 && !(colorType == PNG_COLOR_TYPE_GRAY && !transparentColor);
    if (exceedsAllocationLimit(m_size, wide ? 8 : 4))
        return refuse({QStringLiteral("larger than the image reader's allocation limit"),
                       ReadFailure::Cause::theReader});
    m_colorSpace = declaredColorSpace(state.png, state.info);

    m_alpha = (colorType & PNG_COLOR_MASK_ALPHA) || transparentColor;
    if (!startRows(state, !(colorType & PNG_COLOR_MASK_COLOR), depth == 16, samples))
        return refuse(pngFailure(state, "damaged header"));
    m_channels = png_get_channels(state.png, state.info);
    m_sampleBytes = png_get_bit_depth(state.png, state.info) / 8;
    m_rowBytes = png_get_rowbytes(state.png, state.info);
    if ((m_channels != 3 && m_channels != 4) || (m_sampleBytes != 1 && m_sampleBytes != 2) ||
        m_rowBytes != size_t(width) * size_t(m_channels) * size_t(m_sampleBytes))
        return refuse({QStringLiteral("unexpected row layout"), ReadFailure::Cause::theFile});
    if (!m_interlaced) {
        m_rows = std::make_unique_for_overwrite<unsigned char[]>(m_rowBytes);
        m_rowsHeld = m_rowBytes;
    }
    return true;
}

bool PngRowReader::readInterlaced() {
    // Its first pass holds one row in eight; the rows are whole only once its last pass has been read. The
    // memory is not cleared: libpng writes each pixel as its pass arrives, and a file that claims a
    // gigabyte of pixels and holds none (57 bytes, seen) touches none of it before it fails.
    m_rowsHeld = m_rowBytes * size_t(m_size.height());
    m_rows = std::make_unique_for_overwrite<unsigned char[]>(m_rowsHeld);
    std::vector<png_bytep> rows(size_t(m_size.height()));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = m_rows.get() + row * m_rowBytes;
    m_interlacedRead = true;
    if (!readImage(*m_png, rows.data())) {
        fail();
        return false;
    }
    return true;
}

size_t PngRowReader::peakHeldBytes() const {
    return m_png->peakHeld + m_rowsHeld;
}

const unsigned char *PngRowReader::fail() {
    m_failed = true;
    m_failure = pngFailure(*m_png, "damaged image data");
    m_rows.reset();
    m_rowsHeld = 0;
    return nullptr;
}

const unsigned char *PngRowReader::nextRow() {
    if (!atRow())
        return nullptr;
    const size_t row = size_t(m_rowsRead++);
    if (m_interlaced)
        return m_rows.get() + row * m_rowBytes;
    if (!readRow(*m_png, m_rows.get()))
        return fail();
    return m_rows.get();
}

bool PngRowReader::atRow() {
    if (m_failed || m_ended)
        return false;
    if (m_interlaced && !m_interlacedRead && !readInterlaced())
        return false;
    if (m_rowsRead < m_size.height())
        return true;
    // The chunks after the image data, read once the caller asks past the last row, as Qt's reader reads
    // them.
    m_ended = true;
    if (!readEnd(*m_png))
        fail();
    return false;
}

} // namespace tarvel
