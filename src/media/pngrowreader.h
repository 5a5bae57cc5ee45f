#pragma once

#include <QColorSpace>
#include <QFile>
#include <QSize>

#include <memory>
#include <vector>

struct z_stream_s;

namespace tarvel {

// Reads a PNG file one row at a time, top to bottom, for a reduced picture made from the rows as they
// come (ImageRowReducer) instead of from a whole decoded image (20 MB for a 2880 x 1800 screenshot, to
// allocate, fault in and scale again; 230 MB for a page 20,000 pixels tall).
//
// The image data is inflated row by row as it is read, holding two rows and a piece of the compressed data,
// so the top of a tall page is known long before its end and a padded stream costs no memory.
//
// It reads the form screenshots take: 8 bits a sample, RGB or RGBA, not interlaced, with an ICC profile,
// an sRGB mark or no colour information at all. It stands in for Qt's reader, so it keeps that reader's
// guards: it declines every other file (palettes, grey, 16 bits, interlacing, a transparent colour key, gamma
// or chromaticities alone, an orientation), a picture larger than Qt's reader allocates, and every file
// whose chunks, checksums, names, order or colour information Qt's reader would refuse or read otherwise;
// a reader that meets damaged data stops with an error. Qt's reader, which the library uses for all the
// rest, then decides what such a file shows. Its memory follows the data that arrives: what a header claims
// is allocated only as rows come, and the compressed data held at once is bounded by what the image needs.
// Not thread-safe; one reader per decode.
class PngRowReader final {
public:
    // The reader at the first row of the file at `path`, having read the file's chunks up to its image data
    // and none of it; none when the file is no PNG of the form above or cannot be read.
    static std::unique_ptr<PngRowReader> open(const QString &path);
    ~PngRowReader();
    PngRowReader(const PngRowReader &) = delete;
    PngRowReader &operator=(const PngRowReader &) = delete;

    // Whether Qt's reader refuses to read a picture of `size` whole: more than its allocation limit, counting
    // four bytes a pixel as its images of 8-bit RGB and RGBA take.
    static bool exceedsAllocationLimit(QSize size);

    QSize size() const { return m_size; }
    // 3 (R, G, B) or 4 (R, G, B, straight A) bytes a pixel.
    int channels() const { return m_channels; }
    // The colour space the file declares, unconverted, as Qt's reader reports it; invalid when it declares
    // none.
    const QColorSpace &colorSpace() const { return m_colorSpace; }

    // The next row, width() times channels() bytes valid until the next call; null after the last row, or
    // when the data is damaged or cut short (failed() then holds, also for damage found past the last
    // row, when the call after it checks the rest of the file).
    const unsigned char *nextRow();
    // The next row as stored, led by its filter byte (storedRowBytes() in all), for a caller that undoes
    // the filter itself with unfilter(), on another thread if it likes; valid until the call after next;
    // null as nextRow() gives it. Either this or nextRow(), not both.
    unsigned char *nextFilteredRow();
    // Undoes the filter of a row that nextFilteredRow() gave, in place, given the row above it as stored and
    // already unfiltered (zeros above the first row); false for no known filter, which is damage. Reads only
    // what open() set, so it may run beside nextFilteredRow().
    bool unfilter(unsigned char *row, const unsigned char *above) const;
    size_t storedRowBytes() const { return m_rowBytes; }
    bool failed() const { return m_failed; }
    // The most bytes the reader held at once for the file's image data: a piece of it compressed, and its rows.
    size_t peakHeldBytes() const { return m_peakHeld; }

private:
    enum class Piece { read, end, damaged };

    explicit PngRowReader(const QString &path);
    // Reads the chunks up to the image data; false when the file is not of the form this reader takes.
    bool readHeader();
    // The next chunk's type and length, its data left to read; false at the end of the file or for a chunk
    // no reader takes (a name of other than letters, a length beyond 2^31 - 1).
    bool nextChunk(QByteArray &type, quint32 &length);
    // The current chunk's data, its checksum checked; false when it is damaged or cut short.
    bool readChunkData(const QByteArray &type, quint32 length, QByteArray &data);
    // Passes over the current chunk's data and checksum: an ancillary chunk Qt's reader drops when its
    // checksum is wrong, and this reader does not use.
    bool skipChunk(quint32 length);
    void startImageDataChunk(quint32 length);
    // Reads the current image data chunk's checksum and checks it.
    bool closeImageDataChunk();
    // Reads the next piece of image data, chunk after chunk, into m_piece: `piece` bytes of it, or the end
    // of the image data (the chunk after it read as m_nextType), or damage.
    Piece readImageData(qint64 &piece);
    // Reads the chunks after the image data up to the file's end; false when any is damaged, missing or out
    // of place.
    bool finishFile();
    // Inflates the next row into `row` with zlib, reading image data as it is needed and growing `row` as
    // the row's bytes arrive.
    bool inflateRow(std::vector<unsigned char> &row);
    // Checks that the zlib stream ends with the last row and the image data with it, then the rest of the
    // file.
    bool endStream();
    bool start();
    unsigned char *fail();
    void noteHeld();

    QFile m_file;
    QSize m_size;
    int m_channels = 0;
    size_t m_rowBytes = 0; // a row's bytes, led by its filter byte
    QColorSpace m_colorSpace;
    bool m_inImageData = false;  // within an image data chunk, its checksum not yet read
    quint32 m_imageDataLeft = 0; // in the current image data chunk
    quint32 m_chunkCrc = 0;      // of the current image data chunk so far
    // The chunk after the image data, its header read when the image data ended.
    bool m_hasNextChunk = false;
    QByteArray m_nextType;
    quint32 m_nextLength = 0;
    std::vector<unsigned char> m_piece; // a piece of compressed image data as read
    // The stream and the previous and current rows.
    std::unique_ptr<z_stream_s> m_inflater;
    bool m_inflaterReady = false;
    bool m_streamEnded = false;
    std::vector<unsigned char> m_rows[2];
    std::vector<unsigned char> m_zeroRow; // above the first row, made once it has arrived
    const unsigned char *m_lastRow = nullptr; // the row nextRow() gave last, above the next
    bool m_started = false;
    int m_rowsRead = 0;
    bool m_ended = false;
    bool m_failed = false;
    size_t m_peakHeld = 0;
};

} // namespace tarvel
