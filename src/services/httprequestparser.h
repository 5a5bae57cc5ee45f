#pragma once

#include "services/httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarvel {

// Gathers the bytes of one connection into one HTTP/1.1 request: the header up to the first empty line
// ("\r\n\r\n"), then exactly Content-Length body bytes; bytes beyond them (a pipelined request) are
// dropped, as the bridge answers one request per connection. Pure: no sockets, no clock, so every way
// bytes can arrive is testable on its own.
//
// Limits keep a peer from making the bridge hold unbounded data: a header longer than maxHeaderBytes and
// a declared body longer than maxBodyBytes are refused before they are read.
class HttpRequestParser final {
public:
    struct Limits {
        qint64 maxHeaderBytes = 64 * 1024;
        qint64 maxBodyBytes = 256LL * 1024 * 1024;
    };

    enum class Status {
        incomplete,       // more bytes are needed
        complete,         // takeRequest() holds the request
        malformed,        // the bytes cannot form a request (request line, encoding)
        badContentLength, // a negative Content-Length, or one beyond 64 bits
        headerTooLarge,   // no header end within maxHeaderBytes
        bodyTooLarge,     // Content-Length above maxBodyBytes
    };

    HttpRequestParser() = default;
    explicit HttpRequestParser(Limits limits)
        : m_limits(limits) {}

    // Adds received bytes and tells how far the request is. Once the status is no longer incomplete,
    // later bytes change nothing.
    Status append(QByteArrayView bytes);
    Status status() const { return m_status; }
    // Whether the header, once read, asks for an interim "100 Continue" before the client sends its body
    // ("Expect: 100-continue"); clients such as curl otherwise wait a second before sending a large body.
    bool expectsContinue() const { return m_expectsContinue; }
    // The request, once complete; the parser then holds nothing more.
    HttpRequest takeRequest();

    // The declared body length of a header block (the request line included): the first line whose name
    // is "content-length" in any letter case, with no blank before the colon. A value that is not a
    // decimal number gives 0, as does a header without the line; a negative value or one beyond 64 bits
    // gives none.
    static std::optional<qint64> parseContentLength(QStringView headerText);
    // Whether a header block holds "Expect: 100-continue" (name and value in any letter case).
    static bool parseExpectsContinue(QStringView headerText);
    // Splits a whole request (header, empty line, body) into its parts; none when the header is not UTF-8
    // or the request line has fewer than two words.
    static std::optional<HttpRequest> parseRequest(QByteArray bytes);

private:
    Status finish(Status status);

    Limits m_limits;
    Status m_status = Status::incomplete;
    QByteArray m_buffer;
    qint64 m_headerEnd = -1; // offset of "\r\n\r\n", once found
    qint64 m_contentLength = 0;
    bool m_expectsContinue = false;
    HttpRequest m_request;
};

} // namespace tarvel
