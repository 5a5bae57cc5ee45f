#pragma once

#include "media/readfailure.h"

#include <QColorSpace>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

class QIODevice;

namespace tarvel {

// Reads a PNG file one row at a time, top to bottom, with libpng, the library Qt's own PNG reader decodes
// with: for a reduced picture made from the rows as they come (ImageRowReducer) instead of from a whole
// decoded image (20 MB for a 2880 x 1800 screenshot, to allocate, fault in and scale again; 230 MB for a
// page 20,000 pixels tall).
//
// Every form of PNG is read, and libpng makes every verdict Qt's reader makes with it: a file whose chunks,
// checksums, compressed data or filters are damaged fails where Qt's read fails, and a side above 1,000,000
// pixels is refused at once, as Qt refuses it. A picture Qt's reader would not allocate whole (its allocation
// limit, counting the bytes a pixel its image takes) is refused before any of its data is read. Rows come as
// 8-bit R, G, B and, where the file has transparency (an alpha channel, or a transparent colour or palette
// entries), straight alpha; 16-bit samples are rounded to 8 bits unless kept. The colour space is the one
// Qt's reader tags the picture with. Chunks that no pixel and no colour depends on (text, times, suggested
// palettes, chunks libpng does not know) are skipped unread: Qt's reader inflates every text chunk and keeps
// it (a file of 200 compressed ones of 7.9 MB each took 20 to 40 s and 1.5 to 2.6 GB). An interlaced
// picture's rows are complete only after its last pass, so it is read whole at its first row (as Qt reads
// it), into memory that is touched only as its data arrives. Not thread-safe; one reader per decode.
class PngRowReader final {
public:
    // The most pixels a side may have: libpng's default limit, which Qt's reader keeps.
    static constexpr int maxSide = 1'000'000;

    // How the samples of a 16-bit picture come.
    enum class Samples {
        eightBits,   // rounded to 8 bits, as every other picture's
        sixteenBits, // as stored, in the machine's order, always with alpha (opaque where the file has none)
    };

    // The reader at the first row of the PNG that `device` (open for reading) holds from its current
    // position, its chunks read up to the image data; none when the file is no PNG, is refused or cannot
    // be read, `failure` (when given) then saying why.
    static std::unique_ptr<PngRowReader> open(QIODevice &device, ReadFailure *failure = nullptr,
                                              Samples samples = Samples::eightBits);
    ~PngRowReader();
    PngRowReader(const PngRowReader &) = delete;
    PngRowReader &operator=(const PngRowReader &) = delete;

    // What the chunks before a PNG's image data say, every other chunk skipped unread.
    struct Header {
        QSize size;
        // The frames an animated PNG declares (in its animation control chunk); 1 for a still picture. Qt's
        // reader reads only the first frame, as libpng does, and calls the file a still image.
        int frames = 1;
    };
    // The header of the PNG in `device` from its current position, whatever its size; none when libpng
    // refuses it.
    static std::optional<Header> readHeader(QIODevice &device);

    // Whether Qt's reader refuses to read a picture of `size` whole: more than its allocation limit, at
    // `bytesPerPixel` (its images of 8-bit pictures take 4, of 16-bit colour 8).
    static bool exceedsAllocationLimit(QSize size, int bytesPerPixel = 4);

    QSize size() const { return m_size; }
    // 3 (R, G, B) or 4 (R, G, B, straight A) samples a pixel.
    int channels() const { return m_channels; }
    // 1, or 2 for a 16-bit picture read with its samples kept.
    int sampleBytes() const { return m_sampleBytes; }
    // Whether the file has transparency (an alpha channel, or a transparent colour or palette entries).
    bool hasAlpha() const { return m_alpha; }
    // The colour space the file declares, unconverted, as Qt's reader tags it; invalid when it declares
    // none.
    const QColorSpace &colorSpace() const { return m_colorSpace; }

    // The next row, width() times channels() samples valid until the next call; null after the last row, and
    // when the data is damaged or cut short or cannot be read (failed() then holds, also for damage found
    // past the last row, which the call after it reads to the file's end).
    const unsigned char *nextRow();
    bool failed() const { return m_failed; }
    // libpng's reason when failed() holds: the memory's when libpng could not have a block it asked for.
    const ReadFailure &failure() const { return m_failure; }
    // The most bytes the reader held at once: libpng's buffers and its own rows.
    size_t peakHeldBytes() const;

    // libpng's state for the file (pngrowreader.cpp).
    struct Png;

private:
    friend class PngRowReaderTestSeam;

    explicit PngRowReader(QIODevice &device);
    bool start(ReadFailure *failure, Samples samples);
    // Whether a row is left to read; past the last, reads the rest of the file once. An interlaced
    // picture is read whole at the first row.
    bool atRow();
    bool readInterlaced();
    const unsigned char *fail();

    std::unique_ptr<Png> m_png;
    QSize m_size;
    int m_channels = 0;
    QColorSpace m_colorSpace;
    int m_sampleBytes = 1;
    bool m_alpha = false;
    bool m_interlaced = false;
    bool m_interlacedRead = false;
    // The current row; an interlaced picture's rows, all of them. Not cleared: a page the data never reaches
    // is never touched.
    std::unique_ptr<unsigned char[]> m_rows;
    size_t m_rowsHeld = 0;
    size_t m_rowBytes = 0;
    int m_rowsRead = 0;
    bool m_ended = false;
    bool m_failed = false;
    ReadFailure m_failure;

    // Asked before each block libpng asks for, when set: true refuses the block, as when the memory is not
    // there (PngRowReaderTestSeam).
    static std::atomic<bool (*)(std::size_t bytes)> s_allocationRefusal;
};

} // namespace tarvel
