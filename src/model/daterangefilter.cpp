/*
 * Decides whether a date falls in a filter's range, either by a cutoff counted back from `now` or
 * by comparing calendar years in local time.
 */
#include "model/daterangefilter.h"

namespace tarvel {

namespace {

bool isOnOrAfterDaysBefore(const QDateTime &date, const QDateTime &now, qint64 days) {
    // Local time, so the cutoff keeps the user's clock time across a daylight-saving change.
    const QDateTime cutoff = now.toLocalTime().addDays(-days);
    // Without a valid cutoff, as when `now` is invalid, the range excludes nothing.
    if (!cutoff.isValid())
        return true;
    // The cutoff itself counts as inside, and dates later than `now` pass too.
    return date >= cutoff;
}

} // namespace

bool matches(DateRangeFilter range, const QDateTime &date, const QDateTime &now) {
    switch (range) {
    case DateRangeFilter::any:
        return true;
    case DateRangeFilter::last7Days:
        return isOnOrAfterDaysBefore(date, now, 7);
    case DateRangeFilter::last30Days:
        return isOnOrAfterDaysBefore(date, now, 30);
    case DateRangeFilter::last90Days:
        return isOnOrAfterDaysBefore(date, now, 90);
    case DateRangeFilter::thisYear:
        return date.toLocalTime().date().year() == now.toLocalTime().date().year();
    }
    return true;
}

} // namespace tarvel
