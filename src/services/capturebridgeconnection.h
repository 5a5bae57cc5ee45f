#pragma once

#include "platform/scheduledcall.h"
#include "services/httprequestparser.h"
#include "services/webcapturebridgeack.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTcpSocket;

namespace tarvel {

class Clock;

// One connection to the capture bridge: it reads one request, hands it on and writes one reply, then
// closes. Requests that cannot form are answered here: a peer that closes or fails early, a malformed
// request, a header or body over the limits, and a request that is not complete in time. Bytes after the
// request (a pipelined second request) are never read. Lives on the bridge's thread and deletes itself
// once closed.
class CaptureBridgeConnection final : public QObject {
    Q_OBJECT

public:
    using RequestHandler = std::function<void(CaptureBridgeConnection *, HttpRequest)>;

    // Takes over `socket`. `clock` times the request out.
    CaptureBridgeConnection(QTcpSocket *socket, Clock &clock, std::chrono::milliseconds requestTimeout,
                            HttpRequestParser::Limits limits, RequestHandler onRequest,
                            QObject *parent = nullptr);
    ~CaptureBridgeConnection() override;

    // Writes the ack as the JSON reply with this status and closes the connection. Only the first reply
    // of a connection is sent.
    void sendAck(int status, const WebCaptureBridgeAck &ack);

    // The reply's bytes: status line, Content-Type, Content-Length and Connection: close, then the body.
    static QByteArray formatResponse(int status, const QString &contentType, const QByteArray &body);
    static QString reasonPhrase(int status);

private:
    void readAvailable();
    void peerFinished();
    void answerParserStatus(HttpRequestParser::Status status);
    void close();

    QTcpSocket *m_socket;
    HttpRequestParser m_parser;
    RequestHandler m_onRequest;
    ScheduledCall m_timeout;
    bool m_replied = false;
    bool m_requestHandedOn = false;
    bool m_sentContinue = false; // the interim "100 Continue" goes out at most once
};

} // namespace tarvel
