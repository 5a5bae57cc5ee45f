// The capture bridge among peers without the token that hold what they can: headers trickled a byte at a
// time, and many connections each holding a long unfinished header. An authorised capture and the health
// answer still come within a second, a capture of the largest size is still taken, and the memory such
// peers made the bridge hold goes back once they leave. And the budgets they are held to.

#include "capturebridgetestfixture.h"
#include "platform/threadsanitizer.h"
#include "services/capturebridgebudgets.h"
#include "services/capturebridgeconnection.h"
#include "support/loopbackconnect.h"

#include <chrono>

#include <netinet/tcp.h>
#include <poll.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

// The bridge's server on the test's thread, with the router the service gives it: the test moves time on and
// runs the server's events itself.
class CaptureBridgeCrowdTest : public CaptureBridgeTest {
protected:
    CaptureBridgeCrowdTest() { router.setToken(QString::fromLatin1(token)); }

    static int connectionsOf(const CaptureBridgeServer &server) {
        return int(server.findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly).size());
    }

    QObject mainThreadContext;
    CaptureBridgeRouter router{
        {clock, inbox, [this] { return snapshot; }, [] { return true; }, [] {}, &mainThreadContext}};
};

// The memory the process has resident, in bytes.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

struct Trickle {
    const char *name;
    std::chrono::milliseconds period; // between two bytes of a header that never ends
};

struct Asked {
    const char *name;
    QByteArray request;
    int status;
};

const QList<Trickle> trickles{{"a_byte_every_one_and_a_half_seconds", 1500ms},
                              {"a_byte_every_three_tenths_of_a_second", 300ms}};
const QList<Asked> asked{{"capture", authorized(captureBody(QStringLiteral("among-tricklers"))), 202},
                         {"health", httpRequest("GET", "/health"), 200}};

class CaptureBridgeTrickleTest : public CaptureBridgeCrowdTest,
                                 public ::testing::WithParamInterface<std::tuple<Trickle, Asked>> {};

std::string trickleName(const ::testing::TestParamInfo<std::tuple<Trickle, Asked>> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

} // namespace

// As many peers as the bridge serves and holds waiting each send a header one byte at a time, never ending
// it, from the moment the request is sent: the request waits behind them all in the system's backlog.
// Whether their bytes come further apart than a silent connection's grace or closer, the request is answered
// within a second, by the clock the bridge reads.
TEST_P(CaptureBridgeTrickleTest, a_request_among_trickling_headers_is_answered_within_a_second) {
    const auto &[trickle, request] = GetParam();
    CaptureBridgeServer::Options budgets;
    budgets.maxConnections = 4;
    budgets.maxWaitingConnections = 4;
    CaptureBridgeServer server{clock, router, budgets};
    ASSERT_TRUE(server.listen(0));
    const quint16 port = server.serverPort();

    const QByteArray endless = "GET /health HTTP/1.1\r\nX-Endless: " + QByteArray(4096, 'a');
    struct Trickler {
        std::unique_ptr<HeldPeer> peer;
        qsizetype sent = 0;
        QDateTime nextByteAt;
    };
    std::vector<Trickler> tricklers;
    for (int i = 0; i < budgets.maxConnections + budgets.maxWaitingConnections; ++i) {
        tricklers.push_back({std::make_unique<HeldPeer>(port), 1, clock.now().addMSecs(trickle.period.count())});
        ASSERT_TRUE(tricklers.back().peer->send(endless.left(1)));
        ASSERT_TRUE(waitUntil([&] { return readByBridge(port, tricklers.back().peer->localPort()); }));
    }
    // Whether the server has read all it was sent, and what it does next waits for time to pass: the request
    // is still in the backlog or waits for a place, unless it is being answered.
    const auto settled = [&](const WatchedClient &asking) {
        if (asking.ended)
            return true;
        // Answered: until the client has read its reply.
        if (!asking.received.isEmpty() ||
            kernelReceiveQueue(asking.socket.localPort(), port).value_or(0) > 0)
            return false;
        for (Trickler &trickler : tricklers) {
            if (!trickler.peer->readArrived() && !readByBridge(port, trickler.peer->localPort()))
                return false;
        }
        if (kernelReceiveQueue(port).value_or(0) > 0)
            return true;
        const QList<CaptureBridgeConnection *> connections =
            server.findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly);
        const bool beingAnswered = std::any_of(connections.cbegin(), connections.cend(), [](const auto *each) {
            return !each->isWaitingForHeader() && !each->isLingering();
        });
        return readByBridge(port, asking.socket.localPort()) && !beingAnswered;
    };

    // The peers have been at it for a moment when the request comes.
    clock.advance(100ms);
    const QDateTime sentAt = clock.now();
    WatchedClient asking(port);
    asking.send(request.request);
    ASSERT_TRUE(waitUntil([&] { return asking.hasSentAll(); }));
    while (!asking.ended && sentAt.msecsTo(clock.now()) < 3000) {
        clock.advance(100ms);
        for (Trickler &trickler : tricklers) {
            if (trickler.peer->readArrived() || trickler.nextByteAt > clock.now())
                continue;
            // A peer the bridge has just let go fails to send; it is done.
            trickler.peer->send(endless.mid(trickler.sent, 1));
            ++trickler.sent;
            trickler.nextByteAt = trickler.nextByteAt.addMSecs(trickle.period.count());
        }
        ASSERT_TRUE(waitUntil([&] { return settled(asking); }));
    }
    EXPECT_TRUE(asking.ended);
    EXPECT_LE(sentAt.msecsTo(clock.now()), 1000);
    EXPECT_EQ(asking.status(), request.status);
}

INSTANTIATE_TEST_SUITE_P(Tricklers, CaptureBridgeTrickleTest,
                         ::testing::Combine(::testing::ValuesIn(trickles), ::testing::ValuesIn(asked)),
                         trickleName);

// Many peers each hold a connection with a header of 60 KiB that never ends, as the application's bridge
// holds them: while they are connected, a capture and the health answer come at once, and a capture of the
// largest size is taken (told to send its body) rather than refused as busy; once they have left, the
// memory their headers took is given back.
TEST_F(CaptureBridgeCrowdTest, header_heavy_peers_leave_room_for_captures_and_their_memory_once_gone) {
    constexpr int heavyCount = 1600;
    // Both ends of each connection are this process's.
    if (openDescriptorLimit() < 2 * heavyCount + 256)
        GTEST_SKIP() << "the process may hold " << openDescriptorLimit() << " descriptors";
    CaptureBridgeServer server{clock, router, CaptureBridgeServer::Options{}};
    ASSERT_TRUE(server.listen(0));
    const quint16 port = server.serverPort();
    [[maybe_unused]] const qint64 before = residentBytes();

    const QByteArray heavy = "GET /health HTTP/1.1\r\nX-Heavy: " + QByteArray(60 * 1024, 'a');
    {
        std::vector<std::unique_ptr<HeldPeer>> peers;
        for (int i = 0; i < heavyCount; ++i) {
            peers.push_back(std::make_unique<HeldPeer>(port));
            ASSERT_TRUE(peers.back()->send(heavy)) << "peer " << i;
            // Taken from the backlog before the next connects: a connect to a full backlog waits seconds.
            ASSERT_TRUE(waitUntil([&] { return readByBridge(port, peers.back()->localPort()); })) << "peer " << i;
        }

        for (const Asked &each : asked) {
            WatchedClient asking(port);
            asking.send(each.request);
            EXPECT_TRUE(waitUntil([&] { return asking.ended; })) << each.name;
            EXPECT_EQ(asking.status(), each.status) << each.name;
        }
        const QByteArray largest = "POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                                   "\r\nExpect: 100-continue\r\nContent-Length: 250000000\r\n\r\n";
        HeldPeer large(port);
        ASSERT_TRUE(large.send(largest));
        ASSERT_TRUE(waitUntil([&] {
            large.readArrived();
            return large.received.contains("\r\n\r\n") || large.hasEnded();
        }));
        EXPECT_TRUE(large.received.startsWith("HTTP/1.1 100 Continue\r\n")) << large.received.toStdString();
    }
    // They have left: the bridge holds no connection of theirs.
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(server) == 0; }));
    // A sanitizer's allocator holds freed blocks back on purpose: the memory given back is measured without one.
#if !defined(__SANITIZE_ADDRESS__) && !TARVEL_THREAD_SANITIZER
    constexpr qint64 mebibyte = 1024 * 1024;
    EXPECT_LT(residentBytes() - before, 16 * mebibyte)
        << "kept " << (residentBytes() - before) / mebibyte << " MiB";
#endif
}

namespace {

// A peer without the token that sends a header that never ends and connects anew as soon as the bridge
// refuses it or lets it go, without waiting for the new connection to be made.
class ReconnectingPeer final {
public:
    ReconnectingPeer(quint16 port, QByteArray header)
        : m_port(port)
        , m_header(std::move(header)) {}
    ~ReconnectingPeer() { letGo(); }
    Q_DISABLE_COPY_MOVE(ReconnectingPeer)

    bool isConnected() const { return m_socket >= 0; }
    void connect() { m_socket = connectLoopbackWithoutWaiting(m_port); }

    // Sends what the connection takes of the header; true when the bridge has let the connection go, which
    // is then closed (connect() makes the next).
    bool keepAtIt() {
        if (m_socket < 0)
            return false;
        if (m_sent < m_header.size()) {
            const ssize_t count = ::send(m_socket, m_header.constData() + m_sent, size_t(m_header.size() - m_sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0)
                m_sent += count;
        }
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0)
                continue;
            // Still connecting, or nothing to read: held.
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTCONN))
                return false;
            letGo();
            return true;
        }
    }

private:
    void letGo() {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_sent = 0;
    }

    quint16 m_port;
    QByteArray m_header;
    int m_socket = -1;
    qsizetype m_sent = 0;
};

// What the system lets a listen backlog hold at most.
int systemBacklogCap() {
    QFile cap(QStringLiteral("/proc/sys/net/core/somaxconn"));
    return cap.open(QIODevice::ReadOnly) ? cap.readAll().trimmed().toInt() : 0;
}

} // namespace

// Peers without the token that reconnect the moment they are refused come back together, hundreds at once,
// and the bridge refuses them as fast as it can. A client with the token that connects right behind such a
// wave has its connection taken by the system at its first attempt, rather than dropped from a full backlog
// to be tried again a second later, and is answered.
TEST_F(CaptureBridgeCrowdTest, a_client_behind_a_wave_of_reconnecting_peers_connects_at_its_first_attempt) {
    constexpr int crowdSize = 600;
    constexpr int wave = 320; // more than a backlog of the common 256 holds
    if (openDescriptorLimit() < 2 * crowdSize + 256)
        GTEST_SKIP() << "the process may hold " << openDescriptorLimit() << " descriptors";
    if (systemBacklogCap() < 2 * crowdSize)
        GTEST_SKIP() << "the system caps a listen backlog at " << systemBacklogCap();
    CaptureBridgeServer::Options budgets;
    // No room for long headers: each peer is refused as soon as it has sent more than a header holds freely.
    budgets.maxHeaderBytesHeld = 0;
    CaptureBridgeServer server{clock, router, budgets};
    ASSERT_TRUE(server.listen(0));
    const quint16 port = server.serverPort();
    // The health answer is at hand: asking for it takes nothing but the bridge's turn.
    {
        WatchedClient first(port);
        first.send(httpRequest("GET", "/health"));
        ASSERT_TRUE(waitUntil([&] { return first.ended; }));
    }

    const QByteArray heavy = "GET /health HTTP/1.1\r\nX-Heavy: " + QByteArray(60 * 1024, 'a');
    std::vector<std::unique_ptr<ReconnectingPeer>> crowd;
    for (int i = 0; i < crowdSize; ++i)
        crowd.push_back(std::make_unique<ReconnectingPeer>(port, heavy));
    int refusals = 0;
    // Those let go come back together once a wave of them is ready.
    const auto keepAtIt = [&] {
        int ready = 0;
        for (const std::unique_ptr<ReconnectingPeer> &peer : crowd) {
            refusals += peer->keepAtIt() ? 1 : 0;
            ready += peer->isConnected() ? 0 : 1;
        }
        if (ready < wave)
            return false;
        for (const std::unique_ptr<ReconnectingPeer> &peer : crowd) {
            if (!peer->isConnected())
                peer->connect();
        }
        return true;
    };
    // Every peer has been refused, and has come back, more than once over.
    ASSERT_TRUE(waitUntil([&] {
        keepAtIt();
        return refusals >= 2 * crowdSize;
    }));

    // Right behind a wave, before the bridge has had a turn.
    int asking = -1;
    ASSERT_TRUE(waitUntil([&] {
        if (!keepAtIt())
            return false;
        asking = connectLoopbackWithoutWaiting(port);
        return true;
    }));
    ASSERT_GE(asking, 0);
    const auto connected = [&] {
        pollfd watched{asking, POLLOUT, 0};
        return ::poll(&watched, 1, 0) == 1;
    };
    ASSERT_TRUE(waitUntil([&] {
        keepAtIt();
        return connected();
    }));
    tcp_info info{};
    socklen_t size = sizeof info;
    ASSERT_EQ(::getsockopt(asking, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    EXPECT_EQ(info.tcpi_total_retrans, 0u) << "its connection request was dropped and sent again";

    const QByteArray request = httpRequest("GET", "/health");
    ASSERT_EQ(::send(asking, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    QByteArray reply;
    EXPECT_TRUE(waitUntil([&] {
        keepAtIt();
        char buffer[4096];
        for (ssize_t count; (count = ::recv(asking, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            reply.append(buffer, count);
        return reply.contains("\r\n\r\n");
    }));
    EXPECT_EQ(parseReply(reply).status, 200) << reply.toStdString();
    ::close(asking);
}

namespace {

class CaptureBridgeDescriptorShareTest : public ::testing::TestWithParam<qint64> {};

} // namespace

// The connections the bridge holds at once, served, waiting and lingering, fit in what the process may hold
// beside the rest of the application, and grow with it, from a floor that still serves a burst to caps
// that keep idle connections from costing more memory than they help.
TEST_P(CaptureBridgeDescriptorShareTest, served_waiting_and_lingering_fit_beside_the_rest_of_the_application) {
    const qint64 limit = GetParam();
    const CaptureBridgeBudgets::DescriptorShares shares = CaptureBridgeBudgets::descriptorSharesFor(limit);
    EXPECT_GE(shares.served, 32);
    EXPECT_GE(shares.waiting, 16);
    EXPECT_GE(shares.lingering, 16);
    EXPECT_LE(shares.served, 2048);
    if (limit >= 512) {
        EXPECT_LE(CaptureBridgeBudgets::descriptorsForTheRest + shares.served + shares.waiting + shares.lingering,
                  limit);
    }
    const CaptureBridgeBudgets::DescriptorShares twice = CaptureBridgeBudgets::descriptorSharesFor(2 * limit);
    EXPECT_GE(twice.served, shares.served);
    EXPECT_GE(twice.waiting, shares.waiting);
    EXPECT_GE(twice.lingering, shares.lingering);
    if (limit >= 512 && limit < 4096) {
        EXPECT_GT(twice.served + twice.waiting + twice.lingering, shares.served + shares.waiting + shares.lingering);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, CaptureBridgeDescriptorShareTest,
                         ::testing::Values(64, 256, 512, 1024, 2048, 4096, 65536));
