#include "services/capturebridgeconnection.h"

#include "platform/clock.h"
#include "platform/tcpstream.h"

#include <algorithm>

namespace tarvel {

namespace {

// How long a client refused because the bridge is busy is asked to wait before it sends again.
constexpr std::chrono::seconds busyRetryAfter{2};

WebCaptureBridgeAck invalidRequest(const QString &message) {
    return WebCaptureBridgeAck::error(message, WebCaptureErrorCode::invalidPayload);
}

WebCaptureBridgeAck busy() {
    return WebCaptureBridgeAck::error(
        QStringLiteral("Capture bridge busy: other captures are being received, try again"),
        WebCaptureErrorCode::internalError);
}

} // namespace

CaptureBridgeConnection::CaptureBridgeConnection(qintptr descriptor, const QDateTime &firstHeardAt,
                                                 const QDateTime &lastHeardAt, Clock &clock, Budgets budgets,
                                                 RequestHandler onHead, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_servedAt(clock.now())
    , m_firstHeardAt(firstHeardAt)
    , m_lastHeardAt(lastHeardAt)
    , m_stream(new TcpStream(descriptor, this))
    , m_budgets(budgets)
    , m_parser(budgets.limits.limits)
    , m_onHead(std::move(onHead)) {
    connect(m_stream, &TcpStream::received, this, &CaptureBridgeConnection::receive);
    connect(m_stream, &TcpStream::peerFinished, this, &CaptureBridgeConnection::peerFinished);
    connect(m_stream, &TcpStream::writeFinished, this, &CaptureBridgeConnection::replyWritten);
    // A failed socket (a reset) carries no reply.
    connect(m_stream, &TcpStream::failed, this, &CaptureBridgeConnection::close);
    limitHeaderReads();
    // A peer that never finishes its header would otherwise hold the connection forever.
    setDeadline(m_servedAt.addMSecs(budgets.limits.requestTimeout.count()));
}

CaptureBridgeConnection::~CaptureBridgeConnection() {
    m_timeout.cancel();
}

void CaptureBridgeConnection::setDeadline(const QDateTime &at) {
    m_timeout.cancel();
    const auto timedOut = [this] {
        if (isReceiving())
            reply(408, invalidRequest(QStringLiteral("Request timed out")));
    };
    // A deadline that passed while the request was handed on is kept at once.
    if (at <= m_clock.now()) {
        timedOut();
        return;
    }
    m_timeout = m_clock.callAt(at, this, timedOut);
}

QDateTime CaptureBridgeConnection::yieldsPlaceAt() const {
    // Bytes not read yet are a client that speaks now.
    return m_budgets.limits.headerYieldsPlaceAt(m_firstHeardAt,
                                                hasUnreadBytes() ? m_clock.now() : m_lastHeardAt);
}

void CaptureBridgeConnection::yieldPlace() {
    if (m_firstHeardAt.isValid())
        reply(408, invalidRequest(QStringLiteral("Request timed out")));
    else
        close();
}

bool CaptureBridgeConnection::hasUnreadBytes() const {
    return m_stream->hasUnreadBytes();
}

void CaptureBridgeConnection::start(QByteArrayView firstBytes) {
    if (!firstBytes.isEmpty())
        readRequestBytes(firstBytes);
    // A client that sent its request with its connection is answered now, not after every other connection
    // ready on the bridge's thread has had its turn: peers that reconnect as soon as they are refused keep
    // thousands ready.
    if (isReceiving())
        m_stream->readArrived();
}

void CaptureBridgeConnection::receive(QByteArrayView bytes) {
    if (m_phase == Phase::lingering) {
        // Dropped, within bounds.
        m_lingerHeardAt = m_clock.now();
        m_lingerBytesLeft -= bytes.size();
        if (m_lingerBytesLeft < 0)
            close();
        return;
    }
    if (m_phase == Phase::header) {
        m_lastHeardAt = m_clock.now();
        if (!m_firstHeardAt.isValid())
            m_firstHeardAt = m_lastHeardAt;
    }
    if (isReceiving())
        readRequestBytes(bytes);
}

void CaptureBridgeConnection::readRequestBytes(QByteArrayView bytes) {
    takeParserStatus(m_parser.append(bytes));
    // Many connections may be reading their headers at once, idle ones among them: a header that is still
    // incomplete past what each may hold freely takes its room from the headers' budget.
    if (m_phase == Phase::header && m_headerReservation.bytes() == 0 &&
        m_parser.bufferedBytes() > CaptureBridgeBudgets::headerBytesHeldFreely) {
        std::optional<HttpByteBudget::Reservation> reservation =
            m_budgets.headerBytes.reserve(m_budgets.limits.limits.maxHeaderBytes);
        if (reservation)
            m_headerReservation = std::move(*reservation);
        else
            reply(503, busy());
    }
    limitHeaderReads();
}

void CaptureBridgeConnection::limitHeaderReads() {
    const bool heldFreely = m_phase == Phase::header && m_headerReservation.bytes() == 0;
    m_stream->limitArrivals(heldFreely ? std::max<qsizetype>(CaptureBridgeBudgets::headerBytesHeldFreely + 1 -
                                                                 m_parser.bufferedBytes(),
                                                             1)
                                       : 0);
}

void CaptureBridgeConnection::takeParserStatus(HttpRequestParser::Status status) {
    switch (status) {
    case HttpRequestParser::Status::incomplete:
        return;
    case HttpRequestParser::Status::headerComplete:
        // Nothing more is read until the header's answer asks for the body.
        m_phase = Phase::handedOn;
        m_stream->setReading(false);
        m_onHead(this, m_parser.head());
        return;
    case HttpRequestParser::Status::complete:
        if (m_answerAfterBody) {
            const auto [status, ack] = *std::exchange(m_answerAfterBody, std::nullopt);
            reply(status, ack);
            return;
        }
        m_phase = Phase::handedOn;
        m_stream->setReading(false);
        m_timeout.cancel();
        m_onRequest(this, m_parser.takeRequest());
        return;
    case HttpRequestParser::Status::malformed:
        // Answered as the extension's contract answers bytes that form no request, but at once: a client
        // that waits for its answer would otherwise wait until the time-out.
        reply(400, invalidRequest(QStringLiteral("Incomplete HTTP request")));
        return;
    case HttpRequestParser::Status::badContentLength:
        reply(400, invalidRequest(QStringLiteral("Invalid Content-Length")));
        return;
    case HttpRequestParser::Status::headerTooLarge:
        reply(431, invalidRequest(QStringLiteral("Request header too large")));
        return;
    case HttpRequestParser::Status::bodyTooLarge:
        reply(413, invalidRequest(QStringLiteral("Request body too large")));
        return;
    }
}

void CaptureBridgeConnection::readBody(RequestHandler onRequest) {
    if (m_phase != Phase::handedOn || m_parser.status() != HttpRequestParser::Status::headerComplete)
        return;
    std::optional<HttpByteBudget::Reservation> reservation =
        m_budgets.bodyBytes.reserve(m_parser.contentLength());
    if (!reservation) {
        // At once, not after the body: the client stops sending what would not be read.
        reply(503, busy());
        return;
    }
    m_bodyReservation = std::move(*reservation);
    // The header is read: its share goes back for the headers of others while the body comes.
    m_headerReservation = {};
    m_onRequest = std::move(onRequest);
    m_phase = Phase::body;
    limitHeaderReads();
    // Counted from when the connection was served, as the header's was.
    setDeadline(m_servedAt.addMSecs(m_budgets.limits.bodyTimeFor(m_parser.contentLength()).count()));
    if (m_phase != Phase::body)
        return;
    // The header is accepted: a client that waits for word before sending a large body sends it now.
    if (m_parser.expectsContinue())
        m_stream->write("HTTP/1.1 100 Continue\r\n\r\n");
    takeParserStatus(m_parser.readBody());
    if (m_phase == Phase::body)
        m_stream->setReading(true);
}

void CaptureBridgeConnection::peerFinished() {
    if (isReceiving())
        reply(400, invalidRequest(QStringLiteral("Incomplete HTTP request")));
    else if (m_phase == Phase::lingering && m_replyWritten)
        close();
}

void CaptureBridgeConnection::sendAck(int status, const WebCaptureBridgeAck &ack) {
    // An answer that takes the request is given once the request is whole, and one that never becomes whole
    // is incomplete, whatever its header said. A refusal is not held back: the client learns at once that
    // what it sends will not be read, and the connection gives its place up.
    const bool refusal = status >= 400;
    if (!refusal && m_phase == Phase::handedOn &&
        m_parser.status() == HttpRequestParser::Status::headerComplete &&
        m_parser.skipBody() != HttpRequestParser::Status::complete) {
        m_answerAfterBody = {status, ack};
        m_phase = Phase::skipping;
        limitHeaderReads();
        m_stream->setReading(true);
        return;
    }
    reply(status, ack);
}

void CaptureBridgeConnection::reply(int status, const WebCaptureBridgeAck &ack) {
    if (m_phase == Phase::lingering || m_phase == Phase::closed)
        return;
    // What the peer may still send of this request: the rest of the body its header declared, or, before a
    // header was read, as much as is read at most.
    m_lingerBytesLeft = std::min(m_parser.bodyBytesToCome().value_or(CaptureBridgeBudgets::lingerMaxBytes),
                                 CaptureBridgeBudgets::lingerMaxBytes) +
                        CaptureBridgeBudgets::lingerSlackBytes;
    // Nothing of the request is kept while the connection lingers.
    m_parser = HttpRequestParser(m_budgets.limits.limits);
    m_phase = Phase::lingering;
    m_answeredAt = m_clock.now();
    m_lingerHeardAt = m_answeredAt;
    m_timeout.cancel();
    m_answerAfterBody.reset();
    m_headerReservation = {};
    m_bodyReservation = {};
    limitHeaderReads();
    m_stream->write(
        formatResponse(status, QStringLiteral("application/json"), json::encodeCompact(ack.toJson())));
    m_stream->finishWriting();
    m_stream->setReading(true);
    emit answered();
}

void CaptureBridgeConnection::replyWritten() {
    m_replyWritten = true;
    if (m_phase == Phase::lingering && m_stream->isPeerFinished())
        close();
}

QDateTime CaptureBridgeConnection::lingerDeadline() const {
    if (m_phase != Phase::lingering)
        return {};
    return std::min(
        m_answeredAt.addMSecs(std::chrono::milliseconds(CaptureBridgeBudgets::lingerTime).count()),
        m_lingerHeardAt.addMSecs(std::chrono::milliseconds(CaptureBridgeBudgets::lingerIdle).count()));
}

void CaptureBridgeConnection::close() {
    if (m_phase == Phase::closed)
        return;
    m_phase = Phase::closed;
    m_timeout.cancel();
    m_headerReservation = {};
    m_bodyReservation = {};
    m_stream->close();
    emit closed();
    deleteLater();
}

QString CaptureBridgeConnection::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 202:
        return QStringLiteral("Accepted");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 404:
        return QStringLiteral("Not Found");
    case 408:
        return QStringLiteral("Request Timeout");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 431:
        return QStringLiteral("Request Header Fields Too Large");
    case 503:
        return QStringLiteral("Service Unavailable");
    default:
        return QStringLiteral("Internal Server Error");
    }
}

QByteArray CaptureBridgeConnection::formatResponse(int status, const QString &contentType,
                                                   const QByteArray &body) {
    QString head = QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: %3\r\nContent-Length: %4\r\n")
                       .arg(status)
                       .arg(reasonPhrase(status), contentType)
                       .arg(body.size());
    // A busy bridge tells the client when to send again.
    if (status == 503)
        head += QStringLiteral("Retry-After: %1\r\n").arg(busyRetryAfter.count());
    head += QStringLiteral("Connection: close\r\n\r\n");
    return head.toUtf8() + body;
}

} // namespace tarvel
