#include "services/capturebridgeconnection.h"

#include "platform/clock.h"

#include <QTcpSocket>

namespace tarvel {

namespace {

constexpr qint64 receiveChunkSize = 65536;

} // namespace

CaptureBridgeConnection::CaptureBridgeConnection(QTcpSocket *socket, Clock &clock,
                                                 std::chrono::milliseconds requestTimeout,
                                                 HttpRequestParser::Limits limits, RequestHandler onRequest,
                                                 QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_parser(limits)
    , m_onRequest(std::move(onRequest)) {
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &CaptureBridgeConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &CaptureBridgeConnection::peerFinished);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_replied || m_requestHandedOn)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            peerFinished();
            return;
        }
        sendAck(500,
                WebCaptureBridgeAck::error(QStringLiteral("Bridge receive error: ") + m_socket->errorString(),
                                           WebCaptureErrorCode::internalError));
    });
    // A peer that never finishes its request would otherwise hold the connection forever.
    m_timeout = clock.callAfter(requestTimeout, this, [this] {
        if (!m_requestHandedOn)
            sendAck(408, WebCaptureBridgeAck::error(QStringLiteral("Request timed out"),
                                                    WebCaptureErrorCode::invalidPayload));
    });
    // Bytes that arrived before the connection was taken over.
    QMetaObject::invokeMethod(this, &CaptureBridgeConnection::readAvailable, Qt::QueuedConnection);
}

CaptureBridgeConnection::~CaptureBridgeConnection() {
    m_timeout.cancel();
}

void CaptureBridgeConnection::readAvailable() {
    while (!m_replied && !m_requestHandedOn && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(receiveChunkSize);
        const HttpRequestParser::Status status = m_parser.append(chunk);
        if (status == HttpRequestParser::Status::incomplete) {
            // The header is accepted (its limits checked): let a waiting client send the body now.
            if (m_parser.expectsContinue() && !m_sentContinue) {
                m_sentContinue = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            continue;
        }
        if (status != HttpRequestParser::Status::complete) {
            answerParserStatus(status);
            return;
        }
        m_requestHandedOn = true;
        m_timeout.cancel();
        m_onRequest(this, m_parser.takeRequest());
        return;
    }
}

void CaptureBridgeConnection::peerFinished() {
    readAvailable();
    if (m_replied || m_requestHandedOn) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState && m_replied)
            deleteLater();
        return;
    }
    sendAck(400, WebCaptureBridgeAck::error(QStringLiteral("Incomplete HTTP request"),
                                            WebCaptureErrorCode::invalidPayload));
}

void CaptureBridgeConnection::answerParserStatus(HttpRequestParser::Status status) {
    switch (status) {
    case HttpRequestParser::Status::malformed:
        sendAck(400, WebCaptureBridgeAck::error(QStringLiteral("Malformed HTTP request"),
                                                WebCaptureErrorCode::invalidPayload));
        return;
    case HttpRequestParser::Status::badContentLength:
        sendAck(400, WebCaptureBridgeAck::error(QStringLiteral("Invalid Content-Length"),
                                                WebCaptureErrorCode::invalidPayload));
        return;
    case HttpRequestParser::Status::headerTooLarge:
        sendAck(431, WebCaptureBridgeAck::error(QStringLiteral("Request header too large"),
                                                WebCaptureErrorCode::invalidPayload));
        return;
    case HttpRequestParser::Status::bodyTooLarge:
        sendAck(413, WebCaptureBridgeAck::error(QStringLiteral("Request body too large"),
                                                WebCaptureErrorCode::invalidPayload));
        return;
    case HttpRequestParser::Status::incomplete:
    case HttpRequestParser::Status::complete:
        return;
    }
}

void CaptureBridgeConnection::sendAck(int status, const WebCaptureBridgeAck &ack) {
    if (m_replied)
        return;
    m_replied = true;
    m_timeout.cancel();
    const QByteArray body = json::encodeCompact(ack.toJson());
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(formatResponse(status, QStringLiteral("application/json"), body));
    close();
}

void CaptureBridgeConnection::close() {
    // Closes once the reply is written; the connection goes with the socket.
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater, Qt::UniqueConnection);
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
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
    default:
        return QStringLiteral("Internal Server Error");
    }
}

QByteArray CaptureBridgeConnection::formatResponse(int status, const QString &contentType,
                                                   const QByteArray &body) {
    const QString head =
        QStringLiteral(
            "HTTP/1.1 %1 %2\r\nContent-Type: %3\r\nContent-Length: %4\r\nConnection: close\r\n\r\n")
            .arg(status)
            .arg(reasonPhrase(status), contentType)
            .arg(body.size());
    return head.toUtf8() + body;
}

} // namespace tarvel
