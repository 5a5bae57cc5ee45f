/*
 * Tests whether a search has any criterion set and whether an asset's palette passes the colour
 * criterion. matchesColor picks one of two palette scans, for gray or for nearness to a wanted
 * colour; both stop at the first entry that fits and skip entries hexToRGB cannot read. An empty
 * palette therefore fails either scan.
 */
#include "model/searchfilter.h"

#include "model/asset.h"
#include "model/colorspace.h"

#include <algorithm>

namespace tarvel {

namespace {

// Gray means an HSV saturation within the limit; pure black has no saturation to speak of.
bool isGray(const RgbColor &color, double limit) {
    const double max = std::max({color.r, color.g, color.b});
    const double min = std::min({color.r, color.g, color.b});
    // Returning here avoids dividing zero by zero; a negative limit still refuses black.
    if (max == 0)
        return limit >= 0;
    return (max - min) / max <= limit;
}

bool hasGrayEntry(const QStringList &palette, double tolerance) {
    // Half the tolerance as a fraction, capped: 40 gives 0.2, while 60 and above give 0.3.
    const double limit = std::min(tolerance / 100 * 0.5, 0.3);
    return std::any_of(palette.cbegin(), palette.cend(), [limit](const QString &entry) {
        const std::optional<RgbColor> color = hexToRGB(entry);
        return color && isGray(*color, limit);
    });
}

LabColor labOf(const RgbColor &color) {
    return rgbToLab(color.r, color.g, color.b);
}

bool hasEntryNear(const QStringList &palette, const QString &searchColor, double tolerance) {
    const std::optional<RgbColor> wanted = hexToRGB(searchColor);
    // An unreadable search colour matches no asset, although isActive still counts it.
    if (!wanted)
        return false;
    const LabColor wantedLab = labOf(*wanted);
    return std::any_of(palette.cbegin(), palette.cend(), [&wantedLab, tolerance](const QString &entry) {
        const std::optional<RgbColor> color = hexToRGB(entry);
        return color && cie76Distance(labOf(*color), wantedLab) <= tolerance;
    });
}

} // namespace

void SearchFilter::reset() {
    *this = SearchFilter();
}

bool SearchFilter::isActive() const {
    return !query.isEmpty() || !selectedTags.isEmpty() || !selectedFileTypes.isEmpty() || showFavoritesOnly ||
           searchColor.has_value() || searchGrayscale || dateRange != DateRangeFilter::any ||
           aiStatus != AIStatusFilter::any;
}

bool SearchFilter::matchesColor(const Asset &asset) const {
    if (searchGrayscale)
        return hasGrayEntry(asset.colorPalette, colorTolerance);
    if (!searchColor)
        return true;
    return hasEntryNear(asset.colorPalette, *searchColor, colorTolerance);
}

} // namespace tarvel
