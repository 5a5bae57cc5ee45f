/*
 * Reduces a search filter to three badge numbers: two tags, a colour together with grayscale, and
 * three file types with a date range give 2, 1 and 4.
 */
#include "browser/content/filterbadgecounts.h"

#include "model/searchfilter.h"

namespace tarvel {

FilterBadgeCounts FilterBadgeCounts::of(const SearchFilter &filter) {
    FilterBadgeCounts counts;
    counts.tags = int(filter.selectedTags.size());
    counts.colors = filter.searchColor.has_value() || filter.searchGrayscale ? 1 : 0;
    counts.filters = int(filter.selectedFileTypes.size()) + (filter.dateRange != DateRangeFilter::any ? 1 : 0) +
                     (filter.aiStatus != AIStatusFilter::any ? 1 : 0);
    return counts;
}

} // namespace tarvel
