#pragma once

#include "platform/scheduledcall.h"
#include "services/httpbodybudget.h"
#include "services/httprequestparser.h"
#include "services/webcapturebridgeack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tarvel {

class Clock;
class TcpStream;

// One connection to the capture bridge: it reads one request, hands it on and writes one reply, then
// closes. The request is handed on as soon as its header is complete, so its route, token and declared
// length are settled before any of its body is kept; the body is read only when asked for, and only while
// the bodies of all open requests fit in the shared budget together. An answer given from the header alone
// (a wrong token, an unknown route) still waits until the request is whole, its body read and dropped,
// never kept: a peer that finishes sending before then gets "Incomplete HTTP request", as for any request
// that did not form. Requests that cannot form are answered here: a peer that finishes sending before its
// request formed, a header that forms no request (at once: a client is never left without an answer), a
// header or body over the limits, and a request that is not complete in time.
//
// A peer that has finished sending still gets its reply. After the reply the sending side is shut down and
// whatever the peer still sends is read and dropped for a short while before the connection closes:
// closing with unread bytes would reset the connection and could lose the reply. Bytes after the request
// (a pipelined second request) are never read as a request. Lives on the bridge's thread and deletes
// itself once closed.
class CaptureBridgeConnection final : public QObject {
    Q_OBJECT

public:
    using RequestHandler = std::function<void(CaptureBridgeConnection *, HttpRequest)>;

    // Takes over `descriptor`, an accepted socket whose peer last sent bytes at `lastHeardAt`. `onHead`
    // gets the request without its body once the header is complete, and answers it or calls readBody().
    // `clock` times the request and the closing out. `bodyBudget` must outlive the connection.
    CaptureBridgeConnection(qintptr descriptor, const QDateTime &lastHeardAt, Clock &clock,
                            std::chrono::milliseconds requestTimeout, HttpRequestParser::Limits limits,
                            HttpBodyBudget &bodyBudget, RequestHandler onHead, QObject *parent = nullptr);
    ~CaptureBridgeConnection() override;

    // Starts on the request, whose first bytes were read already (by the queue it waited in).
    void start(QByteArrayView firstBytes);

    // Reads the body of the request whose header was handed on, then hands the whole request to
    // `onRequest`. A body that does not fit in the budget beside those being held is answered 503.
    void readBody(RequestHandler onRequest);

    // Writes the ack as the JSON reply with this status and closes the connection; an answer given before
    // the body was asked for goes out once the body is in. Only the first reply of a connection is sent.
    void sendAck(int status, const WebCaptureBridgeAck &ack);

    // Whether the request's header is still being read: nothing has been handed on or answered yet.
    bool isWaitingForHeader() const { return m_phase == Phase::header; }
    // When the peer last sent bytes (or connected), by the clock it was given.
    QDateTime lastHeardAt() const { return m_lastHeardAt; }
    // Whether the peer has sent bytes that are not read yet.
    bool hasUnreadBytes() const;
    // Closes the connection without a reply (a reset when bytes are left unread).
    void close();

    // The reply's bytes: status line, Content-Type, Content-Length, Retry-After for 503 (busy) and
    // Connection: close, then the body.
    static QByteArray formatResponse(int status, const QString &contentType, const QByteArray &body);
    static QString reasonPhrase(int status);

signals:
    // The socket is closed; the connection deletes itself a moment later.
    void closed();

private:
    enum class Phase {
        header,   // reading the header
        body,     // reading the body, asked for by readBody()
        skipping, // reading and dropping the body of a request answered from its header
        handedOn, // the request (or its header) is being answered
        replying, // the reply is being written
        draining, // the reply is out; what still comes is dropped
        closed,
    };

    bool isReceiving() const {
        return m_phase == Phase::header || m_phase == Phase::body || m_phase == Phase::skipping;
    }
    // Writes the reply at once.
    void reply(int status, const WebCaptureBridgeAck &ack);
    void receive(QByteArrayView bytes);
    void takeParserStatus(HttpRequestParser::Status status);
    void peerFinished();
    void startDraining();

    Clock &m_clock;
    QDateTime m_lastHeardAt;
    TcpStream *m_stream;
    HttpRequestParser m_parser;
    HttpBodyBudget &m_bodyBudget;
    HttpBodyBudget::Reservation m_bodyReservation; // held from readBody() until the reply
    RequestHandler m_onHead;
    RequestHandler m_onRequest;
    // The answer given from the header, sent once the body it waits for is in.
    std::optional<std::pair<int, WebCaptureBridgeAck>> m_answerAfterBody;
    ScheduledCall m_timeout;
    ScheduledCall m_drainEnd;
    Phase m_phase = Phase::header;
};

} // namespace tarvel
