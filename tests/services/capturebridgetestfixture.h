#pragma once

// What the capture bridge's tests share: requests and their replies, clients over loopback sockets, what the
// kernel counts for the bridge's sockets, and the fixtures that run the bridge (on its own thread, or its
// server on the test's thread).

#include "capturetestsupport.h"
#include "loopbackclient.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/filelogger.h"
#include "services/inferencetestenvironment.h"
#include "support/peakmemory.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel::test {

inline const QByteArray token = "sprig-hutchy-dowel-quinza";

inline QByteArray captureBody(const QString &id) {
    return QJsonDocument(capturePayload(id).toJson()).toJson(QJsonDocument::Compact);
}

inline QByteArray authorized(const QByteArray &body) {
    return httpRequest("POST", "/capture", body, {"Authorization: Bearer " + token});
}

inline QJsonObject replyJson(const ReceivedReply &reply) {
    return QJsonDocument::fromJson(reply.body).object();
}

// Sends every request at once, each on a connection of its own, and gathers what each one gets back until
// the bridge closes it or the connection fails (a reset leaves its reply with status 0).
// `whileWaiting` runs each time the event loop has run.
inline std::vector<ReceivedReply> sendAtOnce(quint16 port, const QList<QByteArray> &requests,
                                             const std::function<void()> &whileWaiting = {}) {
    const size_t count = size_t(requests.size());
    std::vector<QByteArray> received(count);
    std::vector<bool> ended(count, false);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (size_t i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *socket = sockets.back().get();
        QObject::connect(socket, &QIODevice::readyRead, [&, i, socket] { received[i] += socket->readAll(); });
        const auto end = [&, i, socket] {
            received[i] += socket->readAll();
            ended[i] = true;
        };
        QObject::connect(socket, &QAbstractSocket::disconnected, end);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, end);
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->write(requests[qsizetype(i)]);
    }
    waitUntil([&] {
        if (whileWaiting)
            whileWaiting();
        return std::all_of(ended.cbegin(), ended.cend(), [](bool done) { return done; });
    });
    std::vector<ReceivedReply> replies;
    for (const QByteArray &bytes : received)
        replies.push_back(parseReply(bytes));
    return replies;
}

inline bool hasHeader(const ReceivedReply &reply, const QByteArray &name) {
    return std::any_of(reply.headerLines.cbegin(), reply.headerLines.cend(), [&](const QByteArray &line) {
        return line.toLower().startsWith(name.toLower() + ':');
    });
}

// What the kernel counts for a socket: the bytes it sent that the other end has not acknowledged yet, and
// the bytes that arrived and were not read yet (for a listening socket, the connections in its backlog,
// not yet accepted).
struct KernelQueues {
    qint64 unacknowledged = 0;
    qint64 unread = 0;
};

// For the socket on 127.0.0.1 at `localPort` whose other end is at 127.0.0.1 at `remotePort`, or for the
// listening socket there when no `remotePort` is given; none when there is no such socket. Asked of the
// kernel for that one socket (sock_diag): tests ask once a turn for each of thousands of peers, and reading
// /proc/net/tcp, which lists every socket of the machine and is made anew for each piece read, took the
// crowd tests past their time on a busy machine.
inline std::optional<KernelQueues> kernelQueues(quint16 localPort, std::optional<quint16> remotePort) {
    const int link = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (link < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } asked{};
    asked.header.nlmsg_len = sizeof asked;
    asked.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    asked.header.nlmsg_flags = NLM_F_REQUEST;
    asked.request.sdiag_family = AF_INET;
    asked.request.sdiag_protocol = IPPROTO_TCP;
    asked.request.idiag_states = ~0u;
    asked.request.id.idiag_sport = htons(localPort);
    asked.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    asked.request.id.idiag_dport = htons(remotePort.value_or(0));
    asked.request.id.idiag_dst[0] = remotePort ? htonl(INADDR_LOOPBACK) : 0;
    asked.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    asked.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    alignas(nlmsghdr) char answer[8192];
    ssize_t length = -1;
    if (::send(link, &asked, sizeof asked, 0) == ssize_t(sizeof asked))
        length = ::recv(link, answer, sizeof answer, 0);
    ::close(link);
    const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
    if (length < ssize_t(NLMSG_LENGTH(sizeof(inet_diag_msg))) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return std::nullopt;
    const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
    // Asked for a connection that is gone, the kernel answers with the listening socket at that port.
    if (found->id.idiag_dport != asked.request.id.idiag_dport)
        return std::nullopt;
    return KernelQueues{qint64(found->idiag_wqueue), qint64(found->idiag_rqueue)};
}

// For the bridge's listening socket (no `peerPort`), the connections waiting in its backlog, not yet
// accepted; for the bridge's end of a connection from `peerPort`, the bytes that arrived and the bridge has
// not read.
inline std::optional<qint64> kernelReceiveQueue(quint16 bridgePort,
                                                std::optional<quint16> peerPort = std::nullopt) {
    const std::optional<KernelQueues> queues = kernelQueues(bridgePort, peerPort);
    return queues ? std::optional(queues->unread) : std::nullopt;
}

// Whatever the client at `peerPort` sent has reached the bridge's end of its connection (the bridge's end
// acknowledged it: on loopback a segment may still be on its way when the send returns) and the bridge has
// read it, or has closed its end.
inline bool readByBridge(quint16 bridgePort, quint16 peerPort) {
    const std::optional<KernelQueues> sent = kernelQueues(peerPort, bridgePort);
    const std::optional<KernelQueues> arrived = kernelQueues(bridgePort, peerPort);
    return (!sent || sent->unacknowledged == 0) && (!arrived || arrived->unread == 0);
}

// A client on a QTcpSocket, served by this thread's event loop, that notes whether the bridge ended its
// connection and what it answered. What it sends before it is connected goes once it is.
struct WatchedClient {
    explicit WatchedClient(quint16 port) {
        QObject::connect(&socket, &QAbstractSocket::connected,
                         [this] { socket.write(std::exchange(unsent, {})); });
        QObject::connect(&socket, &QIODevice::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, [this] { ended = true; });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, [this] { ended = true; });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    void send(const QByteArray &bytes) {
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.write(bytes);
        else
            unsent += bytes;
    }
    // Connected, and what it sent so far has left it.
    bool hasSentAll() const {
        return socket.state() == QAbstractSocket::ConnectedState && unsent.isEmpty() &&
               socket.bytesToWrite() == 0;
    }
    int status() const { return parseReply(received).status; }

    QTcpSocket socket;
    QByteArray unsent;
    QByteArray received;
    bool ended = false;
};

// A client that holds its connection open whatever the bridge does, as one that writes its whole request
// before it reads: plain non-blocking calls made on the test's thread, which runs the event loop while the
// socket takes no more. It tells a clean end of the bridge's stream from a reset.
class HeldPeer final {
public:
    explicit HeldPeer(quint16 port) {
        // On loopback the kernel completes the connection before the bridge accepts it.
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(descriptor);
            return;
        }
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        m_socket = descriptor;
    }
    ~HeldPeer() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    Q_DISABLE_COPY_MOVE(HeldPeer)

    quint16 localPort() const {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size);
        return ntohs(address.sin_port);
    }

    // Sends all of `bytes`; false once the connection was reset (or the bridge took nothing for a generous
    // while). Reads nothing meanwhile.
    bool send(QByteArrayView bytes) {
        qsizetype sent = 0;
        bool failed = m_socket < 0;
        waitUntil([&] {
            while (!failed && sent < bytes.size()) {
                const ssize_t count =
                    ::send(m_socket, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (count > 0)
                    sent += count;
                else if (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                    failed = true;
                else if (count < 0 && errno != EINTR)
                    return false;
            }
            return true;
        });
        return !failed && sent == bytes.size();
    }
    void finishSending() { ::shutdown(m_socket, SHUT_WR); }

    // Reads what has arrived; true once the bridge's stream has ended, cleanly or by a reset.
    bool readArrived() {
        char buffer[16384];
        while (!hasEnded()) {
            const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (count > 0)
                received.append(buffer, count);
            else if (count == 0)
                endedCleanly = true;
            else if (errno == EINTR)
                continue;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            else
                reset = true;
        }
        return true;
    }
    bool hasEnded() const { return endedCleanly || reset || m_socket < 0; }
    // The reply's status once its status line has arrived; 0 until then.
    int status() {
        readArrived();
        return parseReply(received).status;
    }

    QByteArray received;
    bool endedCleanly = false;
    bool reset = false;

private:
    int m_socket = -1;
};

class CaptureBridgeTest : public ::testing::Test {
protected:
    CaptureBridgeTest() {
        options.limits.maxBodyBytes = 1024 * 1024;
        options.maxConnections = 4;
        makeBridge();
    }

    void makeBridge() {
        bridge.reset();
        bridge = std::make_unique<CaptureBridgeService>(
            CaptureBridgeService::Dependencies{clock, notifications, inbox, [this] { return snapshot; },
                                               [] { return true; }, runtimePath(), options, &log});
        bridge->startBridge(freeLoopbackPort(), QString::fromLatin1(token));
    }

    CaptureBridgeRuntimeInfo runtimeInfo() const {
        QFile file(runtimePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const Result<CaptureBridgeRuntimeInfo> info =
            json::decodeObject<CaptureBridgeRuntimeInfo>(file.readAll(), &CaptureBridgeRuntimeInfo::fromJson);
        return info ? *info : CaptureBridgeRuntimeInfo{};
    }
    QString runtimePath() const { return folder.filePath(QStringLiteral("capture-bridge-runtime.json")); }

    ReceivedReply send(const QByteArray &bytes, qsizetype chunkSize = 0) {
        return exchange(bridge->listeningPort(), bytes, chunkSize);
    }

    // Sends `request` from a blocking client on a thread of its own, which shuts its sending side down
    // after it when `thenFinishSending`, and reads until the bridge ends the connection.
    LoopbackClient::Received sendFromThread(const QByteArray &request, bool thenFinishSending) {
        LoopbackClient::Received received;
        runOnThreads({[&] {
            LoopbackClient client(bridge->listeningPort());
            client.send(request);
            if (thenFinishSending)
                client.finishSending();
            received = client.receiveAll();
        }});
        return received;
    }

    QTemporaryDir folder;
    ManualClock clock;
    FileLogger log{folder.filePath(QStringLiteral("logs")), clock};
    NotificationCenter notifications;
    FakeCaptureImporter importer;
    CaptureInboxService inbox{{clock, notifications, importer, QString()}};
    HealthSnapshot snapshot{QStringLiteral("dark"), QStringLiteral("teal"), true, true, false};
    CaptureBridgeServer::Options options;
    std::unique_ptr<CaptureBridgeService> bridge;
};

// The bridge's server on the test's own thread, serving one connection at a time: it reads nothing while
// the test holds the thread, so a test can have bytes arrive that the server has not read yet, as when the
// bridge's thread falls behind, and move time on before the server looks.
class CaptureBridgeServerTest : public CaptureBridgeTest {
protected:
    CaptureBridgeServerTest() {
        const VoidResult listening = server.listen(0);
        EXPECT_TRUE(listening) << listening.error().toStdString();
        router.setToken(QString::fromLatin1(token));
    }

    static CaptureBridgeServer::Options oneAtATime(CaptureBridgeServer::Options options) {
        options.maxConnections = 1;
        // Only a grace is at stake in these tests, never the time-out of a request.
        options.requestTimeout = std::chrono::hours(1);
        return options;
    }

    quint16 port() const { return server.serverPort(); }

    // What a client sent has arrived at the server's end of its connection, the server has read none of it
    // yet, and the event loop has not run meanwhile.
    bool arrivedUnread(const WatchedClient &client, qint64 bytes) const {
        const auto deadline = std::chrono::steady_clock::now() + generousWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (kernelReceiveQueue(port(), client.socket.localPort()) == bytes)
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // The client has sent everything, and the server has read it.
    bool readByServer(const WatchedClient &client) const {
        return client.hasSentAll() && kernelReceiveQueue(port(), client.socket.localPort()) == 0;
    }

    QObject mainThreadContext;
    CaptureBridgeRouter router{
        {clock, inbox, [this] { return snapshot; }, [] { return true; }, [] {}, &mainThreadContext}};
    const CaptureBridgeServer::Options serverOptions = oneAtATime(options);
    CaptureBridgeServer server{clock, router, serverOptions};
};

} // namespace tarvel::test
