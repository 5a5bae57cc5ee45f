/*
 * Makes a shadow in two steps: blurredMask() draws and blurs a rounded rectangle's coverage, and
 * paint() fills an image with the shadow's colour, cuts it by that mask and places it under the
 * panel. Masks are measured in device pixels and kept in a cache, while the panel and the offsets
 * are in the painter's own units. padding() ties mask, placement and reach() together, so all
 * three must keep using it.
 */
#include "design/shadowpainter.h"

#include "design/controlpainting.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvel::shadows {

namespace {

// One pass of a horizontal or vertical box blur over an Alpha8 image, in place.
void boxBlur(QImage &image, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // Each line is copied first because results overwrite the image while the sliding sum still
    // has to subtract the old values.
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

// Room for the three box passes: a blur of 8 gives boxes of radius 4, which spread 3 * 4 = 12
// pixels, and 8 * 1.5 is 12 too.
int padding(double blurRadius) {
    return int(std::ceil(blurRadius * 1.5));
}

} // namespace

QImage blurredMask(QSize size, double cornerRadius, double blurRadius) {
    // Each entry has the default cost of 1, so at most 64 masks are kept.
    static QCache<QString, QImage> cache(64);
    const QString key =
        QStringLiteral("%1x%2:%3:%4").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(blurRadius);
    if (const QImage *cached = cache.object(key))
        return *cached;

    const int pad = padding(blurRadius);
    QImage mask(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The painter's scope ends here, before the blur writes to the pixels directly.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
    }
    // Three box passes approach a Gaussian whose spread matches the shadow radius.
    const int box = std::max(0, int(std::lround(blurRadius / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    cache.insert(key, new QImage(mask));
    return mask;
}

int reach(const QList<colors::ShadowSpec> &specs) {
    int furthest = 0;
    for (const colors::ShadowSpec &spec : specs) {
        // One margin serves all sides, so the larger axis of the offset counts: a blur of 8 moved
        // by (0, 4) reaches 12 + 4 = 16.
        const double offset = std::max(std::abs(spec.offset.x()), std::abs(spec.offset.y()));
        furthest = std::max(furthest, int(std::ceil(padding(spec.radius) + offset)));
    }
    return furthest;
}

void paint(QPainter &painter, const QRectF &panel, double cornerRadius,
           const QList<colors::ShadowSpec> &specs) {
    if (panel.width() <= 0 || panel.height() <= 0)
        return;
    const double ratio = painting::deviceScale(painter);
    const QSize deviceSize(int(std::lround(panel.width() * ratio)), int(std::lround(panel.height() * ratio)));
    for (const colors::ShadowSpec &spec : specs) {
        const QColor color = spec.color.resolve();
        if (color.alpha() == 0)
            continue;
        const QImage mask = blurredMask(deviceSize, cornerRadius * ratio, spec.radius * ratio);
        QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(color);
        {
            QPainter tint(&tinted);
            // Keeps the fill only as far as the mask covers it, multiplying the colour's own alpha
            // by the coverage.
            tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tint.drawImage(0, 0, mask);
        }
        tinted.setDevicePixelRatio(ratio);
        // The mask's padding brought back to painter units: at a ratio of 2, a blur of 8 pads by
        // 24 device pixels, so the image starts 12 units up and left of the offset panel.
        const double pad = padding(spec.radius * ratio) / ratio;
        painter.drawImage(panel.topLeft() + spec.offset - QPointF(pad, pad), tinted);
    }
}

} // namespace tarvel::shadows
