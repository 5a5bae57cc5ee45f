/*
 * Shrinks an image to a small grid of real pixels, keeps those that are more than half opaque,
 * groups them by colour with k-means and writes the group centres as hex text, largest group
 * first. Both public calls end in dominantColors, which reads four bytes a pixel, so each converts
 * to the same RGBA format beforehand. Nothing is kept between calls; the random seeding is what
 * can make two results differ.
 */
#include "media/colorextractor.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvel {

namespace {

// The image is squeezed into at most this many pixels across and down, whatever its size.
constexpr int maxSampleSide = 50;
// There is no test for convergence, so all the rounds run even when the centroids have stopped
// moving.
constexpr int refinementIterations = 10;

// Left without the root: the order of distances is the same, and seedCentroids wants the square as
// its weight.
double squaredDistance(const RgbColor &first, const RgbColor &second) {
    const double red = first.r - second.r;
    const double green = first.g - second.g;
    const double blue = first.b - second.b;
    return red * red + green * green + blue * blue;
}

// Index of the nearest centroid; on equal distances the lowest index wins.
int nearest(const RgbColor &sample, const QList<RgbColor> &centroids) {
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int index = 0; index < centroids.size(); ++index) {
        const double distance = squaredDistance(sample, centroids[index]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

// Returns k lists even when there are fewer centroids, the surplus ones staying empty. k must not
// be below the number of centroids, as the index from nearest is used unchecked.
QList<QList<RgbColor>> assign(const QList<RgbColor> &samples, const QList<RgbColor> &centroids, int k) {
    QList<QList<RgbColor>> members(k);
    for (const RgbColor &sample : samples)
        members[nearest(sample, centroids)].append(sample);
    return members;
}

// Callers must pass at least one colour, since an empty list would divide zero by zero.
RgbColor mean(const QList<RgbColor> &colors) {
    RgbColor sum;
    for (const RgbColor &color : colors) {
        sum.r += color.r;
        sum.g += color.g;
        sum.b += color.b;
    }
    const double count = double(colors.size());
    return RgbColor{sum.r / count, sum.g / count, sum.b / count};
}

// k-means++: each further centroid is drawn with a probability that grows with its squared distance
// from the centroids so far. Stops early when every sample already sits on a centroid (an image of
// fewer colours than asked for).
QList<RgbColor> seedCentroids(const QList<RgbColor> &samples, int k) {
    QRandomGenerator *random = QRandomGenerator::system();
    // Needs a non-empty list; kMeans calls this only with at least k samples. The upper bound is
    // exclusive, so the index stays in range.
    QList<RgbColor> centroids{samples[int(random->bounded(quint32(samples.size())))]};
    QList<double> distances(samples.size());
    for (int round = 1; round < k; ++round) {
        double total = 0;
        for (int index = 0; index < samples.size(); ++index) {
            double smallest = std::numeric_limits<double>::infinity();
            for (const RgbColor &centroid : centroids)
                smallest = std::min(smallest, squaredDistance(samples[index], centroid));
            distances[index] = smallest;
            total += smallest;
        }
        if (!(total > 0))
            break;
        // Walks the distances until the drawn share of the total is used up. With distances 0,
        // 0.25 and 0.75 and a draw of 0.5, what remains goes 0.5, 0.25, -0.5, so the third sample
        // is taken.
        double remaining = random->generateDouble() * total;
        for (int index = 0; index < samples.size(); ++index) {
            remaining -= distances[index];
            if (remaining <= 0) {
                centroids.append(samples[index]);
                break;
            }
        }
    }
    return centroids;
}

} // namespace

QStringList ColorExtractor::extractColors(const QImage &image, int count) {
    if (count < 1 || image.isNull())
        return {};
    return dominantColors(sampled(image).convertToFormat(QImage::Format_RGBA8888_Premultiplied), count);
}

QStringList ColorExtractor::extractColorsOnWhite(const QImage &image, int count) {
    if (count < 1 || image.isNull())
        return {};
    const QImage samples = sampled(image);
    // Without an alpha channel there is nothing to flatten, so painting is skipped; a null image
    // goes on to dominantColors, which answers with an empty list.
    if (samples.isNull() || !samples.hasAlphaChannel())
        return dominantColors(samples.convertToFormat(QImage::Format_RGBA8888_Premultiplied), count);
    QImage flat(samples.size(), QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has uninitialised pixels, so the white must be laid before painting. Every
    // pixel ends up opaque and passes the alpha test in dominantColors.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, samples);
    painter.end();
    return dominantColors(flat, count);
}

// Nearest-pixel reduction keeps real colours of the image rather than blends at edges.
QImage ColorExtractor::sampled(const QImage &image) {
    // Each side is capped on its own and never enlarged: 200 by 30 becomes 50 by 30. The
    // distortion is harmless because only colours are counted, not positions.
    return image.scaled(std::min(image.width(), maxSampleSide), std::min(image.height(), maxSampleSide),
                        Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The premultiplied bytes of `sampled` (RGBA8888_Premultiplied) are clustered as they are, as the palette
// has always been taken.
QStringList ColorExtractor::dominantColors(const QImage &sampled, int count) {
    if (sampled.isNull())
        return {};
    QList<RgbColor> samples;
    samples.reserve(sampled.width() * sampled.height());
    for (int y = 0; y < sampled.height(); ++y) {
        const uchar *pixel = sampled.constScanLine(y);
        for (int x = 0; x < sampled.width(); ++x, pixel += 4) {
            // An alpha of 128 passes and 127 does not. Pure red at alpha 128 is stored as 128, 0,
            // 0 and so counts as a dark red.
            if (pixel[3] / 255.0 > 0.5)
                samples.append(RgbColor{pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0});
        }
    }
    if (samples.isEmpty())
        return {};

    QList<Cluster> clusters = kMeans(samples, count, refinementIterations);
    // Stable, so clusters of equal size keep the order kMeans gave them.
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const Cluster &first, const Cluster &second) { return first.count > second.count; });
    QStringList colors;
    // The minimum matters because kMeans can return fewer clusters than asked for, and first()
    // must not be given more than the list holds.
    for (const Cluster &cluster : clusters.first(std::min<qsizetype>(clusters.size(), count)))
        colors.append(hexString(cluster.centroid));
    return colors;
}

QList<ColorExtractor::Cluster> ColorExtractor::kMeans(const QList<RgbColor> &samples, int k, int iterations) {
    QList<Cluster> clusters;
    // With fewer samples than clusters, each sample is returned as its own cluster, equal colours
    // unmerged.
    if (samples.size() < k) {
        for (const RgbColor &sample : samples)
            clusters.append(Cluster{sample, 1});
        return clusters;
    }

    QList<RgbColor> centroids = seedCentroids(samples, k);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const QList<QList<RgbColor>> members = assign(samples, centroids, k);
        for (int index = 0; index < centroids.size(); ++index) {
            // A centroid that attracted no sample stays where it is, which also keeps the empty
            // list away from mean.
            if (!members[index].isEmpty())
                centroids[index] = mean(members[index]);
        }
    }
    // The last round moved the centroids, so samples are assigned once more to make the counts
    // match the final positions.
    const QList<QList<RgbColor>> members = assign(samples, centroids, k);
    for (int index = 0; index < centroids.size(); ++index) {
        if (!members[index].isEmpty())
            clusters.append(Cluster{centroids[index], int(members[index].size())});
    }
    return clusters;
}

// Rounds to the nearest byte, so 0.5 gives 127.5, then 128, written as 80. The clamp keeps each
// component to two digits.
QString ColorExtractor::hexString(const RgbColor &color) {
    const auto byte = [](double component) {
        return int(std::clamp(std::lround(component * 255), 0L, 255L));
    };
    return QString::asprintf("#%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b));
}

} // namespace tarvel
