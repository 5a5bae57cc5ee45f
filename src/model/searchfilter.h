#pragma once

#include "model/aistatusfilter.h"
#include "model/daterangefilter.h"
#include "platform/uuid.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tarvel {

struct Asset;

// The criteria the content view narrows its assets by. Held by the view, never stored.
struct SearchFilter {
    QString query;
    QSet<Uuid> selectedTags;
    QSet<QString> selectedFileTypes; // stored file-type texts such as "image"
    bool showFavoritesOnly = false;
    std::optional<QString> searchColor; // a hexadecimal colour text
    double colorTolerance = 60;         // CIE 1976 distance; also sets the grayscale limit
    bool searchGrayscale = false;       // look for gray palette entries instead of `searchColor`
    DateRangeFilter dateRange = DateRangeFilter::any;
    AIStatusFilter aiStatus = AIStatusFilter::any;

    // Back to a new filter's values, the tolerance included.
    void reset();

    // Whether any criterion is set. The tolerance alone is no criterion; a search colour is one even
    // when it is no readable colour.
    bool isActive() const;

    // The colour test of one asset against its palette: a gray entry when `searchGrayscale` is on,
    // otherwise an entry within `colorTolerance` of `searchColor` (every asset when none is set).
    bool matchesColor(const Asset &asset) const;

    bool operator==(const SearchFilter &) const = default;
};

} // namespace tarvel
