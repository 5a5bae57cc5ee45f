#pragma once

#include "services/httprequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarvel {

// Gathers the bytes of one connection into one HTTP/1.1 request in two steps. First the header, up to the
// first empty line ("\r\n\r\n"): once it is complete the caller can look at it (route, token, declared
// length) before any of the body is kept. Then, only when the caller asks for it, exactly Content-Length
// body bytes; bytes beyond them (a pipelined request) are dropped, as the bridge answers one request per
// connection. Pure: no sockets, no clock, so every way bytes can arrive is testable on its own.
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
        headerComplete,   // head() holds the request line and header; readBody() goes on to the body
        complete,         // takeRequest() holds the request
        malformed,        // the header forms no request (request line, encoding); later bytes are dropped
        badContentLength, // a negative Content-Length
        headerTooLarge,   // no header end within maxHeaderBytes
        bodyTooLarge,     // Content-Length above maxBodyBytes
    };

    HttpRequestParser() = default;
    explicit HttpRequestParser(Limits limits)
        : m_limits(limits) {}

    // Adds received bytes and tells how far the request is. Bytes that come while the header waits for
    // readBody() are kept for the body. Once the status is complete or a refusal, later bytes change
    // nothing.
    Status append(QByteArrayView bytes);
    // Goes on from a complete header to its body, whose room is set aside at once.
    Status readBody();
    // Goes on from a complete header past its body, whose bytes are counted and dropped, never kept: for
    // a request answered from its header, whose answer still waits until the request is whole. The
    // request then holds no body.
    Status skipBody();
    Status status() const { return m_status; }

    // Once the header is complete: the request without its body, and the declared body length.
    const HttpRequest &head() const { return m_request; }
    qint64 contentLength() const { return m_contentLength; }
    // Whether the header asks for an interim "100 Continue" before the client sends its body
    // ("Expect: 100-continue"); clients such as curl otherwise wait a second before sending a large body.
    bool expectsContinue() const;
    // Once the header is complete: the bytes of its declared body that have not arrived yet; none before.
    std::optional<qint64> bodyBytesToCome() const;
    // The bytes held: the header while it is incomplete, then the body.
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    // The request, once complete; the parser then holds nothing more.
    HttpRequest takeRequest();

    // The declared body length of a header block (the request line included): the first line whose name
    // is "content-length" in any letter case, with no blank before the colon. A value that is not a
    // decimal number, or one beyond 64 bits, gives 0, as does a header without the line; a negative value
    // gives none.
    static std::optional<qint64> parseContentLength(QStringView headerText);

private:
    Status appendToHeader(QByteArrayView bytes);
    Status takeBodyWhenWhole();
    Status finish(Status status);

    Limits m_limits;
    Status m_status = Status::incomplete;
    QByteArray m_buffer; // the header until it is complete, then the body
    bool m_headerRead = false;
    qint64 m_contentLength = 0;
    std::optional<qint64> m_bodyBytesToSkip; // while the body is skipped
    HttpRequest m_request;
};

} // namespace tarvel
