// Area-averaging reduction of a picture that arrives row by row.

#include "media/imagerowreducer.h"

#include "platform/hugepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel {

namespace {

bool isOpaque(const unsigned char *row, size_t samples) {
    unsigned char all = 255;
    for (size_t alpha = 3; alpha < samples; alpha += 4)
        all &= row[alpha];
    return all == 255;
}

// Colour times alpha over 255, rounded (the same as (c * a + 127) / 255 for every c and a), four pixels at
// a time without a division: a division per sample made a translucent screenshot's reduction cost more
// than Qt's reader's.
void premultiply(const unsigned char *row, unsigned char *to, size_t samples) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    using Words = quint16 __attribute__((vector_size(32)));
    size_t sample = 0;
    for (; sample + 16 <= samples; sample += 16) {
        Bytes bytes;
        std::memcpy(&bytes, row + sample, sizeof bytes);
        const Bytes alphas =
            __builtin_shufflevector(bytes, bytes, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
        Words t = __builtin_convertvector(bytes, Words) * __builtin_convertvector(alphas, Words) + 128;
        t = (t + (t >> 8)) >> 8;
        Bytes result = __builtin_convertvector(t, Bytes);
        // The alpha itself stays as it is.
        result =
            __builtin_shufflevector(result, bytes, 0, 1, 2, 19, 4, 5, 6, 23, 8, 9, 10, 27, 12, 13, 14, 31);
        std::memcpy(to + sample, &result, sizeof result);
    }
    for (; sample < samples; sample += 4) {
        const unsigned alpha = row[sample + 3];
        for (size_t channel = 0; channel < 3; ++channel) {
            const unsigned t = row[sample + channel] * alpha + 128;
            to[sample + channel] = (unsigned char)((t + (t >> 8)) >> 8);
        }
        to[sample + 3] = (unsigned char)alpha;
    }
}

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
    , m_samples(size_t(source.width()) * size_t(channels))
    // One more than the samples: the averaging reads a pixel's samples four at a time.
    , m_sums(m_samples + 1, 0) {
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
        m_premultiplied.resize(m_samples);
}

QImage ImageRowReducer::completedPart() const {
    return sharedRows(m_pixels, m_target.width(), m_completedRows, m_format);
}

void ImageRowReducer::addRow(const unsigned char *row) {
    if (m_sourceRow >= m_source.height())
        return;
    if (m_channels == 4 && !isOpaque(row, m_samples)) {
        // Most screenshots are opaque throughout: a row is copied only when it has a pixel to premultiply.
        premultiply(row, m_premultiplied.data(), m_samples);
        row = m_premultiplied.data();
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
    // The first row of a result row writes its sums, the others add to them: clearing them for each result
    // row took as long as a tenth of a screenshot's reduction.
    if (m_sumsHeld)
        accumulateSamples<true>(row, weight);
    else
        accumulateSamples<false>(row, weight);
    m_sumsHeld = true;
}

template <bool add> void ImageRowReducer::accumulateSamples(const unsigned char *row, quint32 weight) {
    quint32 *sums = m_sums.data();
    const size_t count = m_samples;
    size_t sample = 0;
#if defined(__SSE2__)
    // Sixteen samples at a time, each widened to 16 bits and multiplied into 32: this loop runs over every
    // sample of the picture, and without SSE4's 32-bit multiply the compiler's own vectors took ten
    // instructions a sample (a fifth of a screenshot's decode, seen).
    if (weight <= 0xffff) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i weights = _mm_set1_epi16(short(quint16(weight)));
        const auto addProducts = [&weights](__m128i samples, quint32 *to) {
            const __m128i low = _mm_mullo_epi16(samples, weights);
            const __m128i high = _mm_mulhi_epu16(samples, weights);
            __m128i first = _mm_unpacklo_epi16(low, high);
            __m128i second = _mm_unpackhi_epi16(low, high);
            if (add) {
                first = _mm_add_epi32(first, _mm_loadu_si128(reinterpret_cast<const __m128i *>(to)));
                second = _mm_add_epi32(second, _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + 4)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), first);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 4), second);
        };
        for (; sample + 16 <= count; sample += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + sample));
            addProducts(_mm_unpacklo_epi8(bytes, zero), sums + sample);
            addProducts(_mm_unpackhi_epi8(bytes, zero), sums + sample + 8);
        }
    }
#endif
    for (; sample < count; ++sample)
        sums[sample] = (add ? sums[sample] : 0) + row[sample] * weight;
}

void ImageRowReducer::completeRow() {
    if (m_completedRows >= m_target.height() || !m_pixels)
        return;
    auto *pixels = reinterpret_cast<QRgb *>(m_pixels.get() + size_t(m_completedRows) * size_t(m_target.width()) * 4);
    if (m_channels == 4)
        averageColumns<4>(pixels);
    else
        averageColumns<3>(pixels);
    m_sumsHeld = false;
    ++m_completedRows;
}

template <int channels> void ImageRowReducer::averageColumns(QRgb *pixels) const {
    // A pixel's samples as doubles: each sum is below 2^31 (255 times the picture's height, at most a
    // million) and a weighted total below 2^53, where a double holds it exactly, so the result is the exact
    // average rounded; multiplying by the inverse spares a division per sample. In 64-bit integers one
    // sample at a time, this took as long as all the rows' sums; in vectors of four doubles, which SSE2
    // holds in two registers, the compiler kept the totals in memory, and this took an eighth of a tall
    // page's decode (seen).
    const double inverseTotal = 1.0 / (double(m_source.width()) * double(m_source.height()));
    const double inside = double(m_target.width()); // the weight of a pixel wholly inside a column
    for (size_t column = 0; column < m_columns.size(); ++column) {
        const Column &span = m_columns[column];
        const quint32 *first = m_sums.data() + size_t(span.first) * channels;
        qint32 value[4];
#if defined(__SSE2__)
        // The four samples from a pixel's start (of an RGB picture, the next pixel's red, or the padding
        // after the last, as the fourth, which is not used) in two pairs of doubles.
        const auto load = [](const quint32 *pixel, __m128d &low, __m128d &high) {
            const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel));
            low = _mm_cvtepi32_pd(samples);
            high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(samples, samples));
        };
        __m128d low;
        __m128d high;
        load(first, low, high);
        const __m128d firstWeight = _mm_set1_pd(double(span.firstWeight));
        __m128d totalLow = _mm_mul_pd(low, firstWeight);
        __m128d totalHigh = _mm_mul_pd(high, firstWeight);
        if (span.first != span.last) {
            __m128d middleLow = _mm_setzero_pd();
            __m128d middleHigh = _mm_setzero_pd();
            const quint32 *last = m_sums.data() + size_t(span.last) * channels;
            for (const quint32 *pixel = first + channels; pixel < last; pixel += channels) {
                load(pixel, low, high);
                middleLow = _mm_add_pd(middleLow, low);
                middleHigh = _mm_add_pd(middleHigh, high);
            }
            const __m128d insideWeight = _mm_set1_pd(inside);
            totalLow = _mm_add_pd(totalLow, _mm_mul_pd(middleLow, insideWeight));
            totalHigh = _mm_add_pd(totalHigh, _mm_mul_pd(middleHigh, insideWeight));
            load(last, low, high);
            const __m128d lastWeight = _mm_set1_pd(double(span.lastWeight));
            totalLow = _mm_add_pd(totalLow, _mm_mul_pd(low, lastWeight));
            totalHigh = _mm_add_pd(totalHigh, _mm_mul_pd(high, lastWeight));
        }
        const __m128d inverse = _mm_set1_pd(inverseTotal);
        const __m128d half = _mm_set1_pd(0.5);
        const __m128i rounded =
            _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(totalLow, inverse), half)),
                               _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(totalHigh, inverse), half)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(value), rounded);
#else
        double total[4] = {};
        const auto addWeighted = [&total](const quint32 *pixel, double weight) {
            for (int sample = 0; sample < channels; ++sample)
                total[sample] += double(pixel[sample]) * weight;
        };
        addWeighted(first, double(span.firstWeight));
        if (span.first != span.last) {
            double middle[4] = {};
            const quint32 *last = m_sums.data() + size_t(span.last) * channels;
            for (const quint32 *pixel = first + channels; pixel < last; pixel += channels)
                for (int sample = 0; sample < channels; ++sample)
                    middle[sample] += double(pixel[sample]);
            for (int sample = 0; sample < channels; ++sample)
                total[sample] += middle[sample] * inside;
            addWeighted(last, double(span.lastWeight));
        }
        for (int sample = 0; sample < 4; ++sample)
            value[sample] = qint32(total[sample] * inverseTotal + 0.5);
#endif
        const int alpha = channels == 4 ? value[3] : 255;
        // Rounding apart, a premultiplied colour never exceeds its alpha.
        pixels[column] = qRgba(std::min(int(value[0]), alpha), std::min(int(value[1]), alpha),
                               std::min(int(value[2]), alpha), alpha);
    }
}

} // namespace tarvel
