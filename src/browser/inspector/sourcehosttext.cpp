#include "browser/inspector/sourcehosttext.h"

#include <QSet>
#include <QStringList>

namespace tarvel {

namespace {

// Suffixes under which names are registered one level deeper, so "example.co.uk" is kept whole.
const QSet<QString> &knownTwoLevelSuffixes() {
    static const QSet<QString> suffixes{
        QStringLiteral("co.uk"),  QStringLiteral("org.uk"), QStringLiteral("gov.uk"), QStringLiteral("ac.uk"),
        QStringLiteral("com.au"), QStringLiteral("net.au"), QStringLiteral("org.au"), QStringLiteral("edu.au"),
        QStringLiteral("co.jp"),  QStringLiteral("or.jp"),  QStringLiteral("ne.jp"),  QStringLiteral("co.kr"),
        QStringLiteral("or.kr"),  QStringLiteral("ne.kr"),  QStringLiteral("com.br"), QStringLiteral("com.mx"),
        QStringLiteral("com.tr"), QStringLiteral("com.cn"), QStringLiteral("com.hk"), QStringLiteral("com.sg"),
        QStringLiteral("com.tw"), QStringLiteral("co.in"),  QStringLiteral("org.in"), QStringLiteral("net.in"),
    };
    return suffixes;
}

// Accepts a sign, so "+5" passes, while "-1" and "256" fail on the range. The digit check comes
// first because toLongLong would also take surrounding spaces; a number too long for it clears
// `ok` and is refused.
bool isByteNumber(const QString &part) {
    QString digits = part;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        digits.remove(0, 1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    bool ok = false;
    const long long value = part.toLongLong(&ok);
    return ok && value >= 0 && value <= 255;
}

} // namespace

bool isIPAddressHost(const QString &host) {
    if (host.contains(QLatin1Char(':')))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isByteNumber);
}

QString shortenHost(const QString &host) {
    qsizetype start = 0;
    qsizetype end = host.size();
    while (start < end && host.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && host.at(end - 1) == QLatin1Char('.'))
        --end;
    // An empty host, or one made only of dots, comes back unchanged.
    if (start == end)
        return host;
    QString name = host.mid(start, end - start);
    // The comparison is case-sensitive, hence the need for lower-case input.
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    if (name == QLatin1String("localhost") || isIPAddressHost(name))
        return name;
    const QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 3)
        return name;
    const QString lastTwo = labels.mid(labels.size() - 2).join(QLatin1Char('.'));
    // For "a.b.example.co.uk" the last two labels, "co.uk", are in the set, so three are kept:
    // "example.co.uk". The size check above guarantees that a third label exists.
    return knownTwoLevelSuffixes().contains(lastTwo) ? labels.mid(labels.size() - 3).join(QLatin1Char('.')) : lastTwo;
}

QString sourceHostText(const QUrl &address) {
    const QString host = address.host().toLower();
    if (host.isEmpty())
        return address.toString();
    return shortenHost(host);
}

} // namespace tarvel
