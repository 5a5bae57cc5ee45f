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

namespace tarvel {

class Clock;
class TcpStream;

// One connection to the capture bridge: it reads one request, hands it on and writes one reply, then
// closes. The request is handed on as soon as its header is complete, so its route, token and declared
// length are settled before any of its body is kept; the body is read only when asked for, and only while
// the bodies of all open requests fit in the shared budget together. Requests that cannot form are
// answered here: a peer that finishes sending before its request formed (also one whose header is
// malformed: that is answered once the peer finishes), a header or body over the limits, and a request
// that is not complete in time.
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

    // Takes over `descriptor`, an accepted socket. `onHead` gets the request without its body once the
    // header is complete, and answers it or calls readBody(). `clock` times the request and the closing
    // out. `bodyBudget` must outlive the connection.
    CaptureBridgeConnection(qintptr descriptor, Clock &clock, std::chrono::milliseconds requestTimeout,
                            HttpRequestParser::Limits limits, HttpBodyBudget &bodyBudget,
                            RequestHandler onHead, QObject *parent = nullptr);
    ~CaptureBridgeConnection() override;

    // Reads the body of the request whose header was handed on, then hands the whole request to
    // `onRequest`. A body that does not fit in the budget beside those being held is answered 503.
    void readBody(RequestHandler onRequest);

    // Writes the ack as the JSON reply with this status and closes the connection. Only the first reply
    // of a connection is sent.
    void sendAck(int status, const WebCaptureBridgeAck &ack);

    // Whether the request's header is still being read: nothing has been handed on or answered yet.
    bool isWaitingForHeader() const { return m_phase == Phase::header; }
    // When the connection was taken up, by the clock it was given.
    QDateTime openedAt() const { return m_openedAt; }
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
        handedOn, // the request (or its header) is being answered
        replying, // the reply is being written
        draining, // the reply is out; what still comes is dropped
        closed,
    };

    bool isReceiving() const { return m_phase == Phase::header || m_phase == Phase::body; }
    void receive(QByteArrayView bytes);
    void takeParserStatus(HttpRequestParser::Status status);
    void peerFinished();
    void startDraining();

    Clock &m_clock;
    const QDateTime m_openedAt;
    TcpStream *m_stream;
    HttpRequestParser m_parser;
    HttpBodyBudget &m_bodyBudget;
    HttpBodyBudget::Reservation m_bodyReservation; // held from readBody() until the reply
    RequestHandler m_onHead;
    RequestHandler m_onRequest;
    ScheduledCall m_timeout;
    ScheduledCall m_drainEnd;
    Phase m_phase = Phase::header;
};

} // namespace tarvel
