#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace tarvel::test {

// Serves model files over loopback HTTP as a model hub does; a file marked as stalling sends half its bytes
// and then waits, so a transfer can be cancelled in the middle. A file served when released is answered
// once the test calls release(), so that its arrival lands at a moment the test chooses. A trickling file
// sends one byte at a time, a few milliseconds apart, so a transfer never stalls and never ends.
class LoopbackFileServer final {
public:
    LoopbackFileServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    void serve(const QString &path, const QByteArray &bytes, bool stall = false) {
        m_files.insert(path, {bytes, stall});
    }
    void serveTrickling(const QString &path, const QByteArray &bytes) {
        serve(path, bytes);
        m_tricklingPaths.append(path);
    }
    void serveWhenReleased(const QString &path, const QByteArray &bytes) {
        serve(path, bytes);
        m_heldPaths.append(path);
    }
    QStringList requested() const { return m_requested; }
    // Whether a request for a file served when released is waiting for its answer.
    bool isHolding() const { return !m_held.isEmpty(); }
    void release() {
        m_heldPaths.clear();
        for (const auto &[socket, path] : std::exchange(m_held, {})) {
            if (socket)
                send(socket, m_files.value(path));
        }
    }

private:
    void answer(QTcpSocket *socket) {
        const QByteArray request = socket->readAll();
        const QString path = QString::fromUtf8(request.split(' ').value(1));
        m_requested.append(path);
        const auto file = m_files.constFind(path);
        if (file == m_files.cend()) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot found");
            socket->disconnectFromHost();
            return;
        }
        if (m_heldPaths.contains(path)) {
            m_held.append({socket, path});
            return;
        }
        if (m_tricklingPaths.contains(path)) {
            trickle(socket, file->first);
            return;
        }
        send(socket, *file);
    }

    static void trickle(QTcpSocket *socket, const QByteArray &bytes) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes.size()) +
                      "\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, bytes, sent = qsizetype(0)]() mutable {
            if (sent < bytes.size())
                socket->write(bytes.mid(sent++, 1));
        });
        timer->start(5);
    }

    static void send(QTcpSocket *socket, const std::pair<QByteArray, bool> &file) {
        const QByteArray &bytes = file.first;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes.size()) +
                      "\r\nConnection: close\r\n\r\n");
        if (file.second) {
            socket->write(bytes.left(bytes.size() / 2));
            return; // stalls until the client gives up
        }
        socket->write(bytes);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, std::pair<QByteArray, bool>> m_files;
    QStringList m_requested;
    QStringList m_heldPaths;
    QStringList m_tricklingPaths;
    QList<std::pair<QPointer<QTcpSocket>, QString>> m_held;
};

} // namespace tarvel::test
