/*
 * Converts between QDateTime and the fixed-width UTC text of the date columns. Writing goes
 * through UTC and declines years that four digits cannot hold. Reading takes digits from fixed
 * positions, checks the separators between them, and lets the length of the text decide how many
 * time parts must follow the date.
 */
#include "storage/databasedate.h"

#include <QDate>
#include <QTime>

#include <cstdio>

namespace tarvel::databasedate {

namespace {

constexpr qint64 millisecondsPerDay = 24 * 60 * 60 * 1000;
const qint64 unixEpochJulianDay = QDate(1970, 1, 1).toJulianDay();

// The number written by `digits` characters at `position`, or -1 when one of them is no digit.
int digitsAt(QByteArrayView text, qsizetype position, int digits) {
    if (position + digits > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<QString> toText(const QDateTime &time) {
    if (!time.isValid())
        return std::nullopt;
    // The year is checked after the conversion, since a local time near the end of 9999 can fall
    // into year 10000 in UTC.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    if (date.year() < 0 || date.year() > 9999)
        return std::nullopt;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(),
                  date.day(), clock.hour(), clock.minute(), clock.second(), clock.msec());
    // 23 characters: 10 for the date, 1 blank, 8 for the time, 1 point and 3 for the milliseconds.
    return QString::fromLatin1(buffer, 23);
}

std::optional<QDateTime> fromText(QByteArrayView text) {
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    // The digit checks must come first: a day of 0 or more proves at least 10 characters, so the
    // separators can be indexed.
    if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    qsizetype end = 10;
    if (text.size() > 10) {
        hour = digitsAt(text, 11, 2);
        minute = digitsAt(text, 14, 2);
        if ((text[10] != ' ' && text[10] != 'T') || hour < 0 || minute < 0 || text[13] != ':')
            return std::nullopt;
        end = 16;
        if (text.size() > 16) {
            second = digitsAt(text, 17, 2);
            if (text[16] != ':' || second < 0)
                return std::nullopt;
            end = 19;
            if (text.size() > 19) {
                if (text[19] != '.')
                    return std::nullopt;
                end = 20;
                // Digits past the milliseconds are dropped, as QDateTime cannot hold them.
                int scale = 100;
                while (end < text.size()) {
                    const int digit = digitsAt(text, end, 1);
                    if (digit < 0)
                        return std::nullopt;
                    // ".5" gives 5 * 100 = 500; from the fourth digit on the scale is 0 and adds
                    // nothing.
                    millisecond += digit * scale;
                    scale /= 10;
                    ++end;
                }
                if (end == 20)
                    return std::nullopt;
            }
        }
    }
    if (end != text.size() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    // Counted in whole UTC days without any time zone lookup: 1970-01-02 00:00:01.500 gives 1 *
    // 86400000 + 1000 + 500 = 86401500.
    const qint64 milliseconds = (date.toJulianDay() - unixEpochJulianDay) * millisecondsPerDay +
                                ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

} // namespace tarvel::databasedate
