#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tarvel {

// One HTTP/1.1 request as the capture bridge reads it. Nothing is decoded: the path keeps its query and
// any escapes exactly as sent.
struct HttpRequest {
    QString method;                  // the first word of the request line, as sent
    QString path;                    // the second word
    QHash<QString, QString> headers; // names trimmed and lower-case, values trimmed; a later line wins
    QByteArray body;                 // exactly Content-Length bytes

    bool operator==(const HttpRequest &) const = default;
};

} // namespace tarvel
