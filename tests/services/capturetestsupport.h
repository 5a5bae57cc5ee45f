#pragma once

#include "model/webcapturepayload.h"
#include "platform/uuid.h"
#include "services/captureimporttarget.h"
#include "support/waituntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QTcpSocket>
#include <QTimeZone>

#include <deque>
#include <functional>
#include <optional>

// What the capture tests share: payloads, a library stand-in that records what it is asked to import,
// and a client that talks to the bridge over a loopback socket while the main thread keeps running.
namespace tarvel::test {

inline QDateTime captureTime() {
    return QDateTime(QDate(2025, 3, 1), QTime(9, 15, 0), QTimeZone::utc());
}

inline WebCapturePayload capturePayload(const QString &id,
                                        const QString &content = QStringLiteral("aGVsbG8=")) {
    WebCapturePayload payload;
    payload.captureID = id;
    payload.captureType = WebCaptureType::image;
    payload.blobBase64 = content;
    payload.capturedAt = captureTime();
    return payload;
}

// Stands in for the library: while none is open it refuses every import as unavailable; otherwise it
// answers each import from `results` in order (success once they run out) and records the payloads and
// the content each import was given, decoded.
class FakeCaptureImporter final : public CaptureImportTarget {
public:
    QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override {
        if (!libraryOpen)
            co_return CaptureImportError::libraryUnavailable();
        if (whileImporting)
            whileImporting();
        imported.append(payload);
        importedContent.append(QByteArray::fromBase64(payload.blobBase64.value_or(QString()).toLatin1()));
        if (results.empty()) {
            Asset asset;
            asset.id = Uuid::create();
            asset.name = payload.captureID;
            co_return asset;
        }
        CaptureImportResult next = results.front();
        results.pop_front();
        co_return next;
    }

    // Holds nothing imported before: every import is new to it.
    QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload, QDateTime) override {
        co_return std::nullopt;
    }

    bool libraryOpen = true;
    // Called as each import into the open library begins.
    std::function<void()> whileImporting;
    std::deque<CaptureImportResult> results;
    QList<WebCapturePayload> imported;
    QList<QByteArray> importedContent;
};

// A whole reply as the client received it.
struct ReceivedReply {
    int status = 0;
    QList<QByteArray> headerLines;
    QByteArray body;
    bool closed = false; // the server closed the connection after it
};

// The reply in the bytes a client received; status 0 when they hold none.
inline ReceivedReply parseReply(const QByteArray &received) {
    ReceivedReply reply;
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return reply;
    reply.headerLines = received.left(headerEnd).split('\n');
    for (QByteArray &line : reply.headerLines)
        line = line.trimmed();
    const QList<QByteArray> statusLine = reply.headerLines.value(0).split(' ');
    reply.status = statusLine.value(1).toInt();
    reply.body = received.mid(headerEnd + 4);
    return reply;
}

// Sends `bytes` (in `chunkSize` pieces, each written after the event loop ran) and reads until the server
// closes.
inline ReceivedReply exchange(quint16 port, const QByteArray &bytes, qsizetype chunkSize = 0,
                              const QString &host = QStringLiteral("127.0.0.1"), int timeoutMs = int(generousWait.count())) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    ReceivedReply reply;
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, std::chrono::milliseconds(timeoutMs)))
        return reply;
    const qsizetype step = chunkSize > 0 ? chunkSize : std::max<qsizetype>(1, bytes.size());
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        socket.write(bytes.mid(offset, step));
        socket.flush();
        if (chunkSize > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QByteArray received;
    waitUntil(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        std::chrono::milliseconds(timeoutMs));
    received += socket.readAll();
    reply = parseReply(received);
    reply.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return reply;
}

inline QByteArray httpRequest(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                              const QList<QByteArray> &headers = {}) {
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const QByteArray &header : headers)
        request += header + "\r\n";
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

} // namespace tarvel::test
