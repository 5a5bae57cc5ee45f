#pragma once

#include <QString>
#include <QUrl>

namespace tarvel {

// The short name of a source address that the metadata shows: its registrable domain ("shop.example.com"
// → "example.com", "a.b.example.co.uk" → "example.co.uk"); "localhost" and IP addresses whole; the whole
// address when it has no host.
QString sourceHostText(const QUrl &address);
// The rule on a lower-case host name alone.
QString shortenHost(const QString &host);
// An IPv6 literal (any ":") or four dot-separated decimal numbers from 0 to 255.
bool isIPAddressHost(const QString &host);

} // namespace tarvel
