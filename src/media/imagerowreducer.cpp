// Area-averaging reduction of a picture that arrives row by row.

#include "media/imagerowreducer.h"

#include "platform/hugepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarvel {

namespace {

// An image of the first `rows` rows of `pixels`, read-only (a write makes the image a copy of its own), that
// keeps them for as long as it or a copy of it lives.
QImage sharedRows(const std::shared_ptr<uchar> &pixels, int width, int rows, QImage::Format format) {
    if (!pixels || width < 1 || rows < 1)
        return {};
    return QImage(
        static_cast<const uchar *>(pixels.get()), width, rows, qsizetype(width) * 4, format,
        [](void *holder) { delete static_cast<std::shared_ptr<uchar> *>(holder); },
        new std::shared_ptr<uchar>(pixels));
}

} // namespace

// A pixel of the picture spans `target` units along an axis, one of the result `source` units; a result
// pixel's weights along that axis add up to `source`.
ImageRowReducer::ImageRowReducer(QSize source, int channels, QSize target)
    : m_source(source)
    , m_channels(channels)
    , m_target(target)
    , m_format(channels == 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
    // The result is filled row by row into fresh memory, and on a virtual machine a fault per 4 KB page cost
    // a tenth of a tall page's reduction (seen).
    , m_pixels(allocateOnHugePages(size_t(target.width()) * 4 * size_t(target.height())))
    , m_image(sharedRows(m_pixels, target.width(), target.height(), m_format))
    , m_columns(size_t(target.width()))
    , m_sums(size_t(source.width()) * size_t(channels), 0) {
    const qint64 sourceWidth = source.width();
    const qint64 targetWidth = target.width();
    for (qint64 column = 0; column < targetWidth; ++column) {
        const qint64 begin = column * sourceWidth;
        const qint64 end = begin + sourceWidth;
        Column &span = m_columns[size_t(column)];
        span.first = int(begin / targetWidth);
        span.last = int((end - 1) / targetWidth);
        span.firstWeight = quint32(std::min((span.first + 1) * targetWidth, end) - begin);
        span.lastWeight = quint32(end - std::max(span.last * targetWidth, begin));
    }
    if (channels == 4)
        m_premultiplied.resize(m_sums.size());
}

QImage ImageRowReducer::completedPart() const {
    return sharedRows(m_pixels, m_target.width(), m_completedRows, m_format);
}

void ImageRowReducer::addRow(const unsigned char *row) {
    if (m_sourceRow >= m_source.height())
        return;
    if (m_channels == 4) {
        // Most screenshots are opaque throughout: a row is copied only when it has a pixel to premultiply.
        const size_t samples = m_sums.size();
        bool opaque = true;
        for (size_t alpha = 3; alpha < samples; alpha += 4)
            opaque &= row[alpha] == 255;
        if (!opaque) {
            for (size_t pixel = 0; pixel < samples; pixel += 4) {
                const unsigned alpha = row[pixel + 3];
                for (size_t channel = 0; channel < 3; ++channel)
                    m_premultiplied[pixel + channel] = (unsigned char)((row[pixel + channel] * alpha + 127) / 255);
                m_premultiplied[pixel + 3] = (unsigned char)alpha;
            }
            row = m_premultiplied.data();
        }
    }
    // This row spans [row * th, (row + 1) * th); the current result row ends at (completed + 1) * sh.
    const qint64 targetHeight = m_target.height();
    const qint64 begin = qint64(m_sourceRow) * targetHeight;
    const qint64 end = begin + targetHeight;
    const qint64 rowEnd = qint64(m_completedRows + 1) * m_source.height();
    if (end <= rowEnd) {
        accumulate(row, quint32(targetHeight));
        if (end == rowEnd)
            completeRow();
    } else {
        // Across the edge of two result rows; a row of the picture is never taller than one of the result.
        accumulate(row, quint32(rowEnd - begin));
        completeRow();
        accumulate(row, quint32(end - rowEnd));
    }
    ++m_sourceRow;
}

void ImageRowReducer::accumulate(const unsigned char *row, quint32 weight) {
    // Eight samples at a time in vector registers: this loop runs over every sample of the picture, and
    // the compiler does not vectorise it by itself at -O2 (a third of a screenshot's reduction, seen).
    using Samples = unsigned char __attribute__((vector_size(8)));
    using Sums = quint32 __attribute__((vector_size(32)));
    quint32 *sums = m_sums.data();
    const size_t count = m_sums.size();
    size_t sample = 0;
    for (; sample + 8 <= count; sample += 8) {
        Samples bytes;
        Sums total;
        std::memcpy(&bytes, row + sample, sizeof bytes);
        std::memcpy(&total, sums + sample, sizeof total);
        total += __builtin_convertvector(bytes, Sums) * weight;
        std::memcpy(sums + sample, &total, sizeof total);
    }
    for (; sample < count; ++sample)
        sums[sample] += row[sample] * weight;
}

void ImageRowReducer::completeRow() {
    if (m_completedRows >= m_target.height() || !m_pixels)
        return;
    auto *pixels = reinterpret_cast<QRgb *>(m_pixels.get() + size_t(m_completedRows) * size_t(m_target.width()) * 4);
    if (m_channels == 4)
        averageColumns<4>(pixels);
    else
        averageColumns<3>(pixels);
    std::fill(m_sums.begin(), m_sums.end(), 0);
    ++m_completedRows;
}

template <int channels> void ImageRowReducer::averageColumns(QRgb *pixels) const {
    // A sum is below 2^53, where a double holds it exactly; multiplying by the inverse spares a division
    // per sample.
    const double inverseTotal = 1.0 / (double(m_source.width()) * double(m_source.height()));
    const quint64 inside = quint64(m_target.width()); // the weight of a pixel wholly inside a column
    for (size_t column = 0; column < m_columns.size(); ++column) {
        const Column &span = m_columns[column];
        const quint32 *first = m_sums.data() + size_t(span.first) * channels;
        quint64 sum[channels];
        if (span.first == span.last) {
            for (int channel = 0; channel < channels; ++channel)
                sum[channel] = quint64(first[channel]) * span.firstWeight;
        } else {
            quint64 middle[channels] = {};
            const quint32 *last = m_sums.data() + size_t(span.last) * channels;
            for (const quint32 *pixel = first + channels; pixel < last; pixel += channels) {
                for (int channel = 0; channel < channels; ++channel)
                    middle[channel] += pixel[channel];
            }
            for (int channel = 0; channel < channels; ++channel)
                sum[channel] = quint64(first[channel]) * span.firstWeight + middle[channel] * inside +
                               quint64(last[channel]) * span.lastWeight;
        }
        int value[4] = {0, 0, 0, 255};
        for (int channel = 0; channel < channels; ++channel)
            value[channel] = int(double(sum[channel]) * inverseTotal + 0.5);
        // Rounding apart, a premultiplied colour never exceeds its alpha.
        pixels[column] = qRgba(std::min(value[0], value[3]), std::min(value[1], value[3]),
                               std::min(value[2], value[3]), value[3]);
    }
}

} // namespace tarvel
