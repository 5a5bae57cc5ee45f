#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <utility>
#include <vector>

namespace tarvel {

// Reduces a picture to a smaller size as its rows arrive, top to bottom, without the whole picture at
// hand: each pixel of the result is the average of the area of the picture it covers, the pixels cut by
// its edges counting by the part inside, as a smooth scaling averages them. Transparent pixels are
// averaged premultiplied, so no colour bleeds from under them.
//
// Sums are 32 bits a sample per column of the picture: pictures up to 16 million rows tall.
class ImageRowReducer final {
public:
    // Rows `source.width()` pixels wide of `channels` bytes a pixel (R, G, B and, with 4, straight alpha),
    // into an image of `target` (at most `source` each way): RGB32, or ARGB32 premultiplied with alpha.
    ImageRowReducer(QSize source, int channels, QSize target);

    // Adds the next row of the picture.
    void addRow(const unsigned char *row);
    // The rows of the result completed so far, from the top.
    int completedRows() const { return m_completedRows; }
    // The result, its rows below completedRows() still blank; whole once every row of the picture is in.
    const QImage &image() const { return m_image; }
    // The rows of the result completed so far, without a copy: a completed row is never written again, so
    // the part may be read on another thread while the rows below it are filled, and it keeps the
    // result's memory for as long as it lives. Copying it meant fresh memory, which a process's first
    // tall page met as faults (10 ms of its top, seen).
    QImage completedPart() const;
    // The result, taken out of the reducer without a copy, once every row of the picture is in.
    QImage takeImage() { return std::move(m_image); }

private:
    // Where a column of the result takes its sum: the picture's pixels first to last, the two at its edges
    // weighted by the part inside it.
    struct Column {
        int first = 0;
        int last = 0;
        quint32 firstWeight = 0;
        quint32 lastWeight = 0;
    };

    void accumulate(const unsigned char *row, quint32 weight);
    template <bool add> void accumulateSamples(const unsigned char *row, quint32 weight);
    void completeRow();
    // Writes the current result row from the sums.
    template <int channels> void averageColumns(QRgb *pixels) const;

    QSize m_source;
    int m_channels;
    QSize m_target;
    QImage::Format m_format;
    // The result's pixels, shared by the result and the parts handed out before it is whole; both are
    // read-only images of them, so no image writes into rows another one shows.
    std::shared_ptr<uchar> m_pixels;
    QImage m_image;
    std::vector<Column> m_columns;
    size_t m_samples; // of a row of the picture
    // The current result row's sums, per sample of the picture's row, each row weighted by its part in it.
    std::vector<quint32> m_sums;
    bool m_sumsHeld = false; // the sums hold rows of the current result row
    std::vector<unsigned char> m_premultiplied; // a row with alpha, premultiplied
    int m_sourceRow = 0;
    int m_completedRows = 0;
};

} // namespace tarvel
