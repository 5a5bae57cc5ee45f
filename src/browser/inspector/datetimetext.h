#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tarvel {

// A moment as the metadata shows it, in the local time zone: the date with an abbreviated month and no
// weekday, then the short time, in the locale's own order ("Dec 14, 2026, 1:24 AM" in American English,
// "14. Dez. 2026, 01:24" in German).
QString mediumDateShortTimeText(const QDateTime &moment, const QLocale &locale = QLocale());

} // namespace tarvel
