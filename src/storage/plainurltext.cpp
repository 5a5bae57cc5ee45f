#include "storage/plainurltext.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvel {

namespace {

bool isLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUnreserved(char c) {
    return isLowerLetter(c) || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// The ASCII characters a path, query or fragment holds as they are: what the URL grammar allows there
// unencoded (unreserved characters, sub-delimiters, ':', '@' and '/'), '?' aside. Looked up in a table:
// an open checks some 50 characters of each of 100,000 addresses.
constexpr std::array<bool, 128> plainCharacters = [] {
    std::array<bool, 128> plain{};
    for (const char c : std::string_view("-._~!$&'()*+,;=:@/"))
        plain[size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        plain[size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) {
        plain[size_t(c)] = true;
        plain[size_t(c - 'a' + 'A')] = true;
    }
    return plain;
}();

bool isPlainCharacter(char c, bool inPath) {
    const auto code = uchar(c);
    return (code < plainCharacters.size() && plainCharacters[code]) || (!inPath && c == '?');
}

int upperHexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether a percent sign at `position` starts an encoded ASCII character that stays encoded: upper-case
// digits, and no character that QUrl writes plain (an unreserved one).
bool isKeptPercentEncoding(QByteArrayView text, qsizetype position) {
    if (position + 2 >= text.size())
        return false;
    const int high = upperHexValue(text[position + 1]);
    const int low = upperHexValue(text[position + 2]);
    if (high < 0 || low < 0 || high >= 8)
        return false;
    return !isUnreserved(char(high << 4 | low));
}

// A host name of labels of lower-case letters, digits and inner hyphens, none an IDNA label ("xn--")
// and the last no number, so that QUrl neither rewrites it nor reads it as an IP address.
bool isPlainHostName(QByteArrayView host) {
    constexpr qsizetype maximumLabelLength = 63;
    if (host.isEmpty() || host.size() > 253)
        return false;
    bool lastLabelIsNumber = false;
    qsizetype labelStart = 0;
    for (qsizetype position = 0; position <= host.size(); ++position) {
        if (position < host.size() && host[position] != '.') {
            const char c = host[position];
            if (!isLowerLetter(c) && !isDigit(c) && c != '-')
                return false;
            continue;
        }
        const QByteArrayView label = host.sliced(labelStart, position - labelStart);
        if (label.isEmpty() || label.size() > maximumLabelLength || label.front() == '-' ||
            label.back() == '-' || label.startsWith("xn--"))
            return false;
        lastLabelIsNumber = std::all_of(label.begin(), label.end(), isDigit);
        labelStart = position + 1;
    }
    return !lastLabelIsNumber;
}

// A port of 1 to 65535 without leading zeros.
bool isPlainPort(QByteArrayView port) {
    if (port.isEmpty() || port.size() > 5 || port.front() == '0' ||
        !std::all_of(port.begin(), port.end(), isDigit))
        return false;
    return port.toInt() <= 65535;
}

} // namespace

bool isPlainEncodedUrl(QByteArrayView text) {
    const qsizetype schemeEnd = text.indexOf("://");
    if (schemeEnd < 1 || !isLowerLetter(text[0]))
        return false;
    for (const char c : text.first(schemeEnd)) {
        if (!isLowerLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < text.size() && text[authorityEnd] != '/' && text[authorityEnd] != '?' &&
           text[authorityEnd] != '#')
        ++authorityEnd;
    const QByteArrayView authority = text.sliced(authorityStart, authorityEnd - authorityStart);
    const qsizetype colon = authority.indexOf(':');
    if (!isPlainHostName(colon < 0 ? authority : authority.first(colon)) ||
        (colon >= 0 && !isPlainPort(authority.sliced(colon + 1))))
        return false;
    // The path, query and fragment: one '?' at most before the fragment, one '#' at most.
    bool inPath = true;
    bool inFragment = false;
    for (qsizetype position = authorityEnd; position < text.size(); ++position) {
        const char c = text[position];
        if (c == '#') {
            if (inFragment)
                return false;
            inFragment = true;
            inPath = false;
        } else if (c == '?' && inPath) {
            inPath = false;
        } else if (c == '%') {
            if (!isKeptPercentEncoding(text, position))
                return false;
            position += 2;
        } else if (!isPlainCharacter(c, inPath)) {
            return false;
        }
    }
    return true;
}

} // namespace tarvel
