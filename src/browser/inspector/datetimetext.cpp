#include "browser/inspector/datetimetext.h"

#include <QRegularExpression>

namespace tarvel {

namespace {

// Qt's locales know a long and a short date form; the medium one is the long form with the month
// abbreviated and the weekday left out.
QString mediumDateFormat(const QLocale &locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*[,.]?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The locale's short time, without seconds where its short form has them (the C locale's does).
QString shortTimeFormat(const QLocale &locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}"));
    format.remove(seconds);
    return format;
}

} // namespace

QString mediumDateShortTimeText(const QDateTime &moment, const QLocale &locale) {
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), shortTimeFormat(locale));
}

} // namespace tarvel
