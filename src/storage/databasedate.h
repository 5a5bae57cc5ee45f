#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvel::databasedate {

// Dates in the database are UTC text "yyyy-MM-dd HH:mm:ss.SSS" (SQLite's own date-and-time form),
// so they keep milliseconds and sort as text in time order. None for an invalid date.
std::optional<QString> toText(const QDateTime &time);

// Reads that form and the shorter ones SQLite's date functions also produce ("yyyy-MM-dd",
// "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", 'T' instead of the blank, 1 to 3 fraction digits).
// Parsed by hand: a library open reads two dates per asset, and QDateTime::fromString is slow.
std::optional<QDateTime> fromText(QByteArrayView utf8);

} // namespace tarvel::databasedate
