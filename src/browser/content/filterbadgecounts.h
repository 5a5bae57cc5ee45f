#pragma once

namespace tarvel {

struct SearchFilter;

// The numbers the toolbar's Tags, Colors and Filters buttons show on their badges (none below 1).
struct FilterBadgeCounts {
    int tags = 0;
    int colors = 0;
    int filters = 0;

    // Tags: the tags chosen. Colors: 1 for a colour or grayscale. Filters: the file types chosen, plus
    // one for a date range and one for an analysis status.
    static FilterBadgeCounts of(const SearchFilter &filter);

    bool operator==(const FilterBadgeCounts &) const = default;
};

} // namespace tarvel
