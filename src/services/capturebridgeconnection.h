#pragma once

#include "platform/scheduledcall.h"
#include "services/capturebridgebudgets.h"
#include "services/httpbytebudget.h"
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
// it fits in the bodies' budget beside the others. A refusal given from the header alone (a wrong token, an
// unknown route, a body too large or one that does not fit) goes out at once, whatever of the request is
// still to come; an answer that takes the request (the health answer) waits until the request is whole,
// its body read and dropped, never kept. Requests that cannot form are answered here: a peer that finishes
// sending before its request formed, a header that forms no request (at once: a client is never left
// without an answer), a header or body over the limits, a header longer than a connection holds freely that
// finds no room in the headers' budget, and a request not complete by its phase's deadline. The budgets and
// deadlines are those of CaptureBridgeBudgets.
//
// A peer that has finished sending still gets its reply. After the reply the sending side is shut down and
// the connection lingers: whatever the peer still sends is read and dropped, since closing with unread bytes
// would reset the connection and lose the reply to a client that writes its whole request before it reads.
// It lingers until the peer finishes sending, and no longer than the rest of the declared body and
// lingerSlackBytes beyond; the server that holds it closes it at lingerDeadline(), once nothing has come for
// lingerIdle or lingerTime has passed in all (one look over all lingering connections rather than timers of
// each, which the event loop keeps in a list it walks for every timer set). Bytes after the request (a
// pipelined second request) are never read as a request. Lives on the bridge's thread and deletes itself once
// closed.
class CaptureBridgeConnection final : public QObject {
    Q_OBJECT

public:
    using RequestHandler = std::function<void(CaptureBridgeConnection *, HttpRequest)>;

    // The budgets a connection draws on; they outlive it.
    struct Budgets {
        const CaptureBridgeBudgets &limits;
        HttpByteBudget &headerBytes;
        HttpByteBudget &bodyBytes;
    };

    // Takes over `descriptor`, an accepted socket whose peer first sent bytes at `firstHeardAt` (invalid: not
    // yet) and last at `lastHeardAt`. `onHead` gets the request without its body once the header is
    // complete, and answers it or calls readBody(). `clock` times the request and the lingering.
    CaptureBridgeConnection(qintptr descriptor, const QDateTime &firstHeardAt, const QDateTime &lastHeardAt,
                            Clock &clock, Budgets budgets, RequestHandler onHead, QObject *parent = nullptr);
    ~CaptureBridgeConnection() override;

    // Starts on the request, whose first bytes were read already (by the queue it waited in), and reads what
    // else has arrived.
    void start(QByteArrayView firstBytes);

    // Reads the body of the request whose header was handed on, then hands the whole request to
    // `onRequest`. A body that does not fit in the budget beside those being held is answered 503.
    void readBody(RequestHandler onRequest);

    // Writes the ack as the JSON reply with this status and closes the connection; a refusal goes out at
    // once, another answer given before the body was asked for once the body is in. Only the first reply of
    // a connection is sent.
    void sendAck(int status, const WebCaptureBridgeAck &ack);

    // Whether the request's header is still being read: nothing has been handed on or answered yet.
    bool isWaitingForHeader() const { return m_phase == Phase::header; }
    // Whether the reply is given: the connection only reads to drop what the peer still sends.
    bool isLingering() const { return m_phase == Phase::lingering; }
    // Whether the reply was given, also once closed.
    bool wasAnswered() const { return m_answeredAt.isValid(); }
    // When the reply was given; invalid before.
    QDateTime answeredAt() const { return m_answeredAt; }
    // While lingering, when it is to be closed unless more comes: lingerIdle after the peer last sent bytes,
    // and at most lingerTime after the reply; invalid otherwise.
    QDateTime lingerDeadline() const;
    // When the peer last sent bytes (or connected), by the clock it was given.
    QDateTime lastHeardAt() const { return m_lastHeardAt; }
    // While the header is being read, when the connection gives its place up to a client that waits having
    // spoken: headerGrace after its peer last sent bytes (now, when some are not read yet), or headerTime
    // after its first byte, whichever comes first.
    QDateTime yieldsPlaceAt() const;
    // Gives the place up: a peer that began a request is told it took too long (408); one that sent nothing
    // is closed.
    void yieldPlace();
    // Whether the peer has sent bytes that are not read yet.
    bool hasUnreadBytes() const;
    // Closes the connection (a reset when bytes are left unread); without a reply if none was given.
    void close();

    // The reply's bytes: status line, Content-Type, Content-Length, Retry-After for 503 (busy) and
    // Connection: close, then the body.
    static QByteArray formatResponse(int status, const QString &contentType, const QByteArray &body);
    static QString reasonPhrase(int status);

signals:
    // The reply is given: the connection no longer counts among those served, and lingers.
    void answered();
    // The socket is closed; the connection deletes itself a moment later.
    void closed();

private:
    enum class Phase {
        header,    // reading the header
        body,      // reading the body, asked for by readBody()
        skipping,  // reading and dropping the body of a request answered from its header
        handedOn,  // the request (or its header) is being answered
        lingering, // the reply is given; what still comes is dropped
        closed,
    };

    bool isReceiving() const {
        return m_phase == Phase::header || m_phase == Phase::body || m_phase == Phase::skipping;
    }
    // Writes the reply at once and starts lingering.
    void reply(int status, const WebCaptureBridgeAck &ack);
    void receive(QByteArrayView bytes);
    void readRequestBytes(QByteArrayView bytes);
    void takeParserStatus(HttpRequestParser::Status status);
    void peerFinished();
    void replyWritten();

    // Until a header longer than is held freely has its share of the headers' budget, reads no more of it
    // than shows it is longer: one that finds no share is refused before the rest is copied and searched.
    void limitHeaderReads();
    // The request's deadline for the phase it is in; one already passed times it out at once.
    void setDeadline(const QDateTime &at);

    Clock &m_clock;
    QDateTime m_servedAt;
    QDateTime m_firstHeardAt;
    QDateTime m_lastHeardAt;
    TcpStream *m_stream;
    Budgets m_budgets;
    HttpRequestParser m_parser;
    HttpByteBudget::Reservation m_headerReservation; // held once the header passes what is held freely
    HttpByteBudget::Reservation m_bodyReservation;   // held from readBody() until the reply
    RequestHandler m_onHead;
    RequestHandler m_onRequest;
    // The answer given from the header, sent once the body it waits for is in.
    std::optional<std::pair<int, WebCaptureBridgeAck>> m_answerAfterBody;
    ScheduledCall m_timeout;
    QDateTime m_answeredAt;
    bool m_replyWritten = false;
    qint64 m_lingerBytesLeft = 0; // what the peer may still send before it is let go
    QDateTime m_lingerHeardAt;    // when the peer last sent bytes after the reply
    Phase m_phase = Phase::header;
};

} // namespace tarvel
