#pragma once

#include "model/enumtexts.h"

#include <QDateTime>

namespace tarvel {

// The limit the filters menu puts on when assets were added. Never stored.
enum class DateRangeFilter {
    any,
    last7Days,
    last30Days,
    last90Days,
    thisYear,
};

// Menu titles, which also serve as the cases' texts.
inline constexpr EnumTexts<DateRangeFilter, 5> dateRangeFilterTitles{
    {"Any", "Last 7 Days", "Last 30 Days", "Last 90 Days", "This Year"}};

// Whether `date` lies in the range as seen at `now`, in the user's local calendar. The "last N days"
// ranges reach back to the same clock time N days before now, not to the start of that day.
bool matches(DateRangeFilter range, const QDateTime &date, const QDateTime &now);

} // namespace tarvel
