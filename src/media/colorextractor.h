#pragma once

#include "model/colorspace.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tarvel {

// The dominant colours of an image, for an asset's palette, and the colour-text conversions the
// colour filter compares palettes with. Stateless.
class ColorExtractor final {
public:
    ColorExtractor() = delete;

    // Up to `count` colour texts ("#1A2B3C"), the most widespread colour first; empty when `count` is
    // below 1 or no pixel is opaque enough. Clusters at most 50 by 50 samples, seeded at random, so
    // two extractions of a many-coloured image may differ slightly. Cheap enough for any thread.
    static QStringList extractColors(const QImage &image, int count);
    // The colours of `image` as `extractColors` gives them for the image flattened onto white, as a JPEG
    // of it shows them (see-through parts white): only the samples are flattened, not the whole image.
    static QStringList extractColorsOnWhite(const QImage &image, int count);

    static std::optional<RgbColor> hexToRGB(QStringView text) { return tarvel::hexToRGB(text); }
    static LabColor rgbToLab(double r, double g, double b) { return tarvel::rgbToLab(r, g, b); }

private:
    struct Cluster {
        RgbColor centroid;
        int count = 0;
    };

    static QImage sampled(const QImage &image);
    static QStringList dominantColors(const QImage &sampled, int count);
    static QList<Cluster> kMeans(const QList<RgbColor> &samples, int k, int iterations);
    static QString hexString(const RgbColor &color);
};

} // namespace tarvel
