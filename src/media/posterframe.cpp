/*
 * Picks a still to stand for a video by trying moments in turn and passing over frames that look
 * empty. extractVideoPosterFrame opens the file, takes its times from posterFrameCandidateTimes
 * and has isBlankImage judge each decoded frame. The search stops at the first frame with content,
 * so the order of the times decides both the result and how much is decoded.
 */
#include "media/posterframe.h"

#include "media/videofile.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvel {

const QStringList &videoExtensions() {
    static const QStringList extensions{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")};
    return extensions;
}

QList<double> posterFrameCandidateTimes(double duration, bool durationInvalid) {
    // Written as a negation so that a NaN duration also gets the fixed times.
    if (durationInvalid || !(duration > 0))
        return {0.0, 0.2, 0.5, 1.0};

    constexpr std::array fractions{0.0, 0.02, 0.05, 0.1, 0.2, 0.33, 0.5, 0.75, 0.9};
    QList<double> times;
    for (const double fraction : fractions)
        times.append(fraction * duration);
    // Short, early looks for videos that open on a title card or fade in from black.
    times.append(std::min(0.15 * duration, 1.0));
    times.append(std::min(0.25 * duration, 2.0));

    const double last = std::max(duration - 0.01, 0.0);
    QList<double> distinct;
    QList<long long> seenMilliseconds;
    for (const double time : std::as_const(times)) {
        const double clamped = std::clamp(time, 0.0, last);
        const long long milliseconds = std::llround(clamped * 1000.0);
        // At 10 s the two extra times come to 1 s and 2 s, already listed as 10 % and 20 %, so
        // nine of the eleven remain.
        if (seenMilliseconds.contains(milliseconds))
            continue;
        seenMilliseconds.append(milliseconds);
        distinct.append(clamped);
    }
    return distinct;
}

bool isBlankImage(const QImage &image) {
    constexpr int side = 48;
    constexpr int pixelCount = side * side;
    QImage reduced(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (reduced.isNull() || image.isNull())
        return false;
    // A new QImage holds uninitialised memory; clearing it makes see-through parts of the source
    // count as black.
    reduced.fill(Qt::transparent);
    {
        QPainter painter(&reduced);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 0, side, side), image);
    }

    float minimum = 255.0f;
    float maximum = 0.0f;
    double sum = 0.0; // 2304 squares of up to 255² need more than a float's 24 bits
    double sumOfSquares = 0.0;
    for (int y = 0; y < side; ++y) {
        const uchar *pixel = reduced.constScanLine(y);
        for (int x = 0; x < side; ++x, pixel += 4) {
            const float luma = 0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2];
            minimum = std::min(minimum, luma);
            maximum = std::max(maximum, luma);
            sum += luma;
            sumOfSquares += luma * luma;
        }
    }
    const double mean = sum / pixelCount;
    const double range = (maximum - minimum) / 255.0;
    const double brightness = mean / 255.0;
    // Rounding can take the variance of a flat image just below zero, which the square root would
    // turn into NaN.
    const double deviation = std::sqrt(std::max(sumOfSquares / pixelCount - mean * mean, 0.0)) / 255.0;

    // A luma spread of 25.5 levels or more is content whatever the average, so a dark frame with a
    // bright title passes.
    if (range >= 0.1)
        return false;
    if (brightness < 0.06 || brightness > 0.94)
        return true;
    return range < 0.06 && deviation < 0.03;
}

std::optional<QImage> extractVideoPosterFrame(const QString &path, QSize maxSize) {
    Result<VideoFile> video = VideoFile::open(path);
    if (!video)
        return std::nullopt;
    const std::optional<double> duration = video->duration();
    // Infinity is ruled out here because posterFrameCandidateTimes would let it through and
    // multiply it by 0, giving NaN.
    const bool durationInvalid = !duration || !std::isfinite(*duration) || !(*duration > 0);

    std::optional<QImage> fallback;
    for (const double time : posterFrameCandidateTimes(durationInvalid ? 0.0 : *duration, durationInvalid)) {
        std::optional<QImage> frame = video->frameAt(time, maxSize);
        if (!frame)
            continue;
        if (!isBlankImage(*frame))
            return frame;
        if (!fallback)
            fallback = std::move(frame);
    }
    return fallback;
}

} // namespace tarvel
