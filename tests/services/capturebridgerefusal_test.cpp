// The capture bridge's refusals and the clients it holds: a request refused from its header is answered at
// once and gives its place up; its connection then lingers, within bounds of time and bytes, to read and
// drop what the client still sends, so that a client that writes its whole request before it reads still
// gets its answer. And however many connections stay silent, a client that speaks is answered.

#include "capturebridgetestfixture.h"
#include "platform/descriptorlimit.h"
#include "services/capturebridgeconnection.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>

#include <sys/resource.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

struct Refusal {
    const char *name;
    QByteArray head;
    int status;
};

// Headers each refused for what they say, each declaring a body of 200 MB or more and sending none of it:
// no token, a wrong one (from a client that waits to be told to send its body), a route that does not
// exist, a body too large to take, and one that does not fit beside those held.
const QList<Refusal> refusalsFromTheHeader{
    {"no_token", "POST /capture HTTP/1.1\r\nContent-Length: 200000000\r\n\r\n", 401},
    {"wrong_token_expecting_continue",
     "POST /capture HTTP/1.1\r\nAuthorization: Bearer wrong\r\nExpect: 100-continue\r\n"
     "Content-Length: 200000000\r\n\r\n",
     401},
    {"unknown_route", "POST /elsewhere HTTP/1.1\r\nContent-Length: 200000000\r\n\r\n", 404},
    {"too_large", "POST /capture HTTP/1.1\r\nContent-Length: 300000000\r\n\r\n", 413},
    {"beyond_the_budget",
     "POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 200000000\r\n\r\n",
     503},
};

class CaptureBridgeRefusalTest : public CaptureBridgeTest, public ::testing::WithParamInterface<Refusal> {
protected:
    CaptureBridgeRefusalTest() {
        options.limits = {};
        options.maxBodyBytesHeld = 100'000'000;
        makeBridge();
    }
};

void PrintTo(const Refusal &refusal, std::ostream *out) {
    *out << refusal.name;
}

std::string refusalName(const ::testing::TestParamInfo<Refusal> &info) {
    return info.param.name;
}

} // namespace

// Twice as many such clients as the bridge serves at once, each holding its connection open after its
// answer: each is answered while time stands still, with nothing before its answer (no "100 Continue"),
// and a client that speaks after them is answered too.
TEST_P(CaptureBridgeRefusalTest, is_answered_at_once_and_gives_its_place_up_while_the_client_holds_on) {
    const Refusal &refusal = GetParam();
    const quint16 port = bridge->listeningPort();
    std::vector<std::unique_ptr<HeldPeer>> refused;
    for (int i = 0; i < 2 * options.maxConnections; ++i) {
        refused.push_back(std::make_unique<HeldPeer>(port));
        ASSERT_TRUE(refused.back()->send(refusal.head));
    }
    for (size_t i = 0; i < refused.size(); ++i) {
        HeldPeer &peer = *refused[i];
        ASSERT_TRUE(waitUntil([&] { return peer.status() != 0; })) << "client " << i << " got no answer";
        EXPECT_TRUE(peer.received.startsWith("HTTP/1.1 " + QByteArray::number(refusal.status) + ' '))
            << peer.received.left(60).toStdString();
    }
    WatchedClient speaking(port);
    speaking.send(httpRequest("GET", "/health"));
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);
}

INSTANTIATE_TEST_SUITE_P(Refusals, CaptureBridgeRefusalTest, ::testing::ValuesIn(refusalsFromTheHeader),
                         refusalName);

namespace {

struct WrittenFirst {
    const char *name;
    QByteArray head;
    qint64 bodyBytes;
    int status;
};

// Refused requests whose whole body the client writes before it reads: a body of 512 KiB (2 MiB for one
// too large), where the bridge takes bodies of 1 MiB at most and holds 256 KiB of them.
const QList<WrittenFirst> writtenFirst{
    {"no_token", "POST /capture HTTP/1.1\r\nContent-Length: 524288\r\n\r\n", 524288, 401},
    {"unknown_route", "POST /elsewhere HTTP/1.1\r\nContent-Length: 524288\r\n\r\n", 524288, 404},
    {"too_large", "POST /capture HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n", 2097152, 413},
    {"beyond_the_budget",
     "POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 524288\r\n\r\n",
     524288, 503},
};

class CaptureBridgeWrittenFirstTest : public CaptureBridgeTest,
                                      public ::testing::WithParamInterface<WrittenFirst> {
protected:
    CaptureBridgeWrittenFirstTest() {
        options.maxBodyBytesHeld = 256 * 1024;
        makeBridge();
    }
};

void PrintTo(const WrittenFirst &request, std::ostream *out) {
    *out << request.name;
}

std::string writtenFirstName(const ::testing::TestParamInfo<WrittenFirst> &info) {
    return info.param.name;
}

} // namespace

// The body arrives in pieces, each read by the bridge before time moves on by half the linger idle: longer
// over all than an answered connection waits for nothing, never as long between two pieces. The client
// sends it all, then reads its answer, and the connection ends cleanly.
TEST_P(CaptureBridgeWrittenFirstTest, gets_its_answer_however_long_its_body_takes_to_arrive) {
    const WrittenFirst &request = GetParam();
    const quint16 port = bridge->listeningPort();
    HeldPeer client(port);
    ASSERT_TRUE(client.send(request.head));
    constexpr int pieces = 8;
    const QByteArray piece(request.bodyBytes / pieces, 'x');
    for (int i = 0; i < pieces; ++i) {
        ASSERT_TRUE(client.send(piece)) << "reset after " << i << " pieces";
        ASSERT_TRUE(waitUntil([&] { return readByBridge(port, client.localPort()); }));
        clock.advance(CaptureBridgeBudgets::lingerIdle / 2);
    }
    client.finishSending();
    ASSERT_TRUE(waitUntil([&] { return client.readArrived(); }));
    EXPECT_TRUE(client.endedCleanly);
    EXPECT_FALSE(client.reset);
    EXPECT_EQ(parseReply(client.received).status, request.status);
}

INSTANTIATE_TEST_SUITE_P(Refusals, CaptureBridgeWrittenFirstTest, ::testing::ValuesIn(writtenFirst),
                         writtenFirstName);

// Many connections may read their headers at once, idle ones among them: a header incomplete past a few
// kilobytes takes its room from the headers' budget, and one that finds no room there is told the bridge is
// busy, at once. The bodies' budget is not theirs: a capture as large as that whole budget is taken beside
// them.
TEST_F(CaptureBridgeTest, headers_longer_than_a_few_kilobytes_take_their_room_from_the_headers_budget) {
    options.maxHeaderBytesHeld = 3 * options.limits.maxHeaderBytes / 2;
    options.maxBodyBytesHeld = options.limits.maxBodyBytes;
    makeBridge();
    const quint16 port = bridge->listeningPort();
    const QByteArray longHeader = "GET /health HTTP/1.1\r\nX-Long: " +
                                  QByteArray(qsizetype(CaptureBridgeBudgets::headerBytesHeldFreely), 'a');
    HeldPeer first(port);
    ASSERT_TRUE(first.send(longHeader));
    ASSERT_TRUE(waitUntil([&] { return readByBridge(port, first.localPort()); }));
    HeldPeer second(port);
    ASSERT_TRUE(second.send(longHeader));
    ASSERT_TRUE(waitUntil([&] { return second.status() != 0; }));
    EXPECT_EQ(second.status(), 503);
    const QByteArray wholeBudget(qsizetype(options.maxBodyBytesHeld), '{');
    EXPECT_EQ(send(authorized(wholeBudget)).status, 400) << "not read for want of room";

    // The first goes on to its answer, and gives the room back.
    ASSERT_TRUE(first.send("\r\n\r\n"));
    ASSERT_TRUE(waitUntil([&] { return first.status() != 0; }));
    EXPECT_EQ(first.status(), 200);
    HeldPeer third(port);
    ASSERT_TRUE(third.send(longHeader + "\r\n\r\n"));
    ASSERT_TRUE(waitUntil([&] { return third.status() != 0; }));
    EXPECT_EQ(third.status(), 200);
}

// A long header's share of the headers' budget goes back once its body is being read: a capture whose
// header was long, still sending its body, leaves the room to the next long header.
TEST_F(CaptureBridgeTest, a_long_headers_share_goes_back_once_its_body_is_read) {
    options.maxHeaderBytesHeld = options.limits.maxHeaderBytes;
    makeBridge();
    const quint16 port = bridge->listeningPort();
    const QByteArray padding = "X-Long: " + QByteArray(qsizetype(CaptureBridgeBudgets::headerBytesHeldFreely), 'a');
    // Each header arrives in two parts, the first longer than a header holds freely.
    const auto sendLongHeader = [&](HeldPeer &peer, const QByteArray &start, const QByteArray &end) {
        ASSERT_TRUE(peer.send(start + padding));
        ASSERT_TRUE(waitUntil([&] { return readByBridge(port, peer.localPort()); }));
        ASSERT_TRUE(peer.send("\r\n" + end + "\r\n"));
    };
    HeldPeer uploading(port);
    sendLongHeader(uploading, "POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n",
                   "Expect: 100-continue\r\nContent-Length: 1000\r\n");
    ASSERT_TRUE(waitUntil([&] {
        uploading.readArrived();
        return uploading.received.contains("100 Continue") || uploading.hasEnded();
    }));
    ASSERT_TRUE(uploading.received.startsWith("HTTP/1.1 100 Continue")) << uploading.received.toStdString();

    HeldPeer next(port);
    sendLongHeader(next, "GET /health HTTP/1.1\r\n", "");
    ASSERT_TRUE(waitUntil([&] { return next.status() != 0; }));
    EXPECT_EQ(next.status(), 200);
}

namespace {

// The server on the test's thread with one place, which tells how many answered connections still linger.
class CaptureBridgeLingerTest : public CaptureBridgeServerTest {
protected:
    int lingering() const {
        const QList<CaptureBridgeConnection *> connections =
            server.findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly);
        return int(std::count_if(
            connections.cbegin(), connections.cend(),
            [](const CaptureBridgeConnection *connection) { return connection->isLingering(); }));
    }

    // Sends `request` and waits for its answer, then for the server to have read what it sent.
    void sendAndAwaitAnswer(HeldPeer &peer, const QByteArray &request, int status) {
        ASSERT_TRUE(peer.send(request));
        ASSERT_TRUE(waitUntil([&] { return peer.status() != 0; }));
        ASSERT_EQ(peer.status(), status);
    }

    bool readByServer(HeldPeer &peer) const {
        return waitUntil([&] { return readByBridge(port(), peer.localPort()); });
    }
};

} // namespace

// Answered clients that keep their connections open and send nothing more hold none of the bridge's places,
// and are let go once nothing has come from them for the linger idle, cleanly.
TEST_F(CaptureBridgeLingerTest, answered_peers_hold_no_place_and_go_once_silent_for_the_linger_idle) {
    std::vector<std::unique_ptr<HeldPeer>> answered;
    for (int i = 0; i < 3; ++i) {
        answered.push_back(std::make_unique<HeldPeer>(port()));
        sendAndAwaitAnswer(*answered.back(), httpRequest("GET", "/nowhere"), 404);
    }
    EXPECT_EQ(lingering(), 3);
    WatchedClient speaking(port());
    speaking.send(httpRequest("GET", "/health"));
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);

    clock.advance(CaptureBridgeBudgets::lingerIdle - 1ms);
    deliverPostedEvents();
    EXPECT_EQ(lingering(), 3);
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return lingering() == 0; }));
    for (const std::unique_ptr<HeldPeer> &peer : answered) {
        peer->readArrived();
        EXPECT_TRUE(peer->endedCleanly);
        EXPECT_FALSE(peer->reset);
    }
}

// A client that goes on sending after its answer, never pausing for the linger idle, is read until the
// linger time has passed, and no longer.
TEST_F(CaptureBridgeLingerTest, a_peer_that_keeps_sending_after_its_answer_is_read_until_the_linger_time) {
    HeldPeer peer(port());
    sendAndAwaitAnswer(peer, httpRequest("GET", "/nowhere"), 404);
    const QByteArray piece(1024, 'x');
    const std::chrono::milliseconds step = CaptureBridgeBudgets::lingerIdle / 2;
    std::chrono::milliseconds lingered{0};
    while (lingered < CaptureBridgeBudgets::lingerTime) {
        ASSERT_TRUE(peer.send(piece));
        ASSERT_TRUE(readByServer(peer));
        deliverPostedEvents();
        ASSERT_EQ(lingering(), 1) << "let go after " << lingered.count() << " ms";
        clock.advance(step);
        lingered += step;
    }
    EXPECT_TRUE(waitUntil([&] { return lingering() == 0; }));
}

// What the request declared of its body, and a little beyond, is read and dropped; a byte more and the
// client is let go.
TEST_F(CaptureBridgeLingerTest, a_peer_that_sends_more_than_its_request_declared_is_let_go) {
    constexpr qint64 declared = 100000;
    HeldPeer peer(port());
    sendAndAwaitAnswer(
        peer, "POST /elsewhere HTTP/1.1\r\nContent-Length: " + QByteArray::number(declared) + "\r\n\r\n",
        404);
    ASSERT_TRUE(peer.send(QByteArray(declared + CaptureBridgeBudgets::lingerSlackBytes, 'x')));
    ASSERT_TRUE(readByServer(peer));
    deliverPostedEvents();
    EXPECT_EQ(lingering(), 1);
    ASSERT_TRUE(peer.send("x"));
    EXPECT_TRUE(waitUntil([&] { return lingering() == 0; }));
}

// Beyond the connections that may linger, the one answered longest ago is let go for the one just answered.
TEST_F(CaptureBridgeLingerTest, beyond_those_that_may_linger_the_one_answered_longest_ago_goes) {
    CaptureBridgeServer::Options twoLinger = serverOptions;
    twoLinger.maxLingeringConnections = 2;
    CaptureBridgeServer small{clock, router, twoLinger};
    ASSERT_TRUE(small.listen(0));
    const auto lingeringOn = [&](const QList<CaptureBridgeConnection *> &connections) {
        QList<QDateTime> answeredAt;
        for (const CaptureBridgeConnection *connection : connections) {
            if (connection->isLingering())
                answeredAt.append(connection->answeredAt());
        }
        std::sort(answeredAt.begin(), answeredAt.end());
        return answeredAt;
    };
    const QDateTime start = clock.now();
    std::vector<std::unique_ptr<HeldPeer>> answered;
    for (int i = 0; i < 3; ++i) {
        answered.push_back(std::make_unique<HeldPeer>(small.serverPort()));
        ASSERT_TRUE(answered.back()->send(httpRequest("GET", "/nowhere")));
        ASSERT_TRUE(waitUntil([&] { return answered.back()->status() == 404; }));
        clock.advance(100ms);
    }
    EXPECT_TRUE(waitUntil([&] {
        return lingeringOn(
                   small.findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly)) ==
               (QList<QDateTime>{start.addMSecs(100), start.addMSecs(200)});
    }));
}

namespace {

// The bridge's server as the application makes it, on the test's thread, among many connections that say
// nothing, or only the start of a request line.
class CaptureBridgeSilentCrowdTest : public CaptureBridgeTest, public ::testing::WithParamInterface<int> {
protected:
    static CaptureBridgeServer::Options asTheApplicationMakesIt() {
        CaptureBridgeServer::Options options;
        // Only a grace is at stake here, never the time-out of a request.
        options.requestTimeout = std::chrono::hours(1);
        return options;
    }

    QObject mainThreadContext;
    CaptureBridgeRouter router{
        {clock, inbox, [this] { return snapshot; }, [] { return true; }, [] {}, &mainThreadContext}};
};

} // namespace

// A client that speaks among them is answered while time stands still: no silent connection had to be
// silent for its grace, nor was one closed, to make room for it.
TEST_P(CaptureBridgeSilentCrowdTest, a_client_that_speaks_is_answered_without_a_grace_passing) {
    const int silentCount = GetParam();
    // As the application does at its start.
    raiseOpenDescriptorLimit(applicationDescriptorLimit);
    // Both ends of each connection are this process's.
    if (openDescriptorLimit() < 2 * silentCount + 256)
        GTEST_SKIP() << "the process may hold " << openDescriptorLimit() << " descriptors";
    CaptureBridgeServer server{clock, router, asTheApplicationMakesIt()};
    ASSERT_TRUE(server.listen(0));
    const quint16 port = server.serverPort();
    std::vector<std::unique_ptr<WatchedClient>> silent;
    for (int i = 0; i < silentCount; ++i) {
        silent.push_back(std::make_unique<WatchedClient>(port));
        if (i % 2)
            silent.back()->send("GET /hea");
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(silent.cbegin(), silent.cend(),
                           [](const auto &client) { return client->hasSentAll(); });
    }));

    WatchedClient speaking(port);
    speaking.send(httpRequest("GET", "/health"));
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);
    deliverPostedEvents();
    EXPECT_TRUE(
        std::none_of(silent.cbegin(), silent.cend(), [](const auto &client) { return client->ended; }));
}

// 384: as many as the test holds, both ends of each, within 1,024 descriptors; more than the bridge then
// serves at once.
INSTANTIATE_TEST_SUITE_P(Crowds, CaptureBridgeSilentCrowdTest, ::testing::Values(200, 384, 1000),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "of_" + std::to_string(info.param);
                         });

// A desktop session whose hard limit is 1,024 descriptors leaves the bridge a few hundred places: the crowd
// test runs again in a program of its own under that limit, with more silent peers than the bridge then
// serves.
TEST(CaptureBridgeAtASessionsLimit,
     a_client_that_speaks_among_silent_ones_is_answered_without_a_grace_passing) {
    constexpr rlim_t sessionLimit = 1024;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < sessionLimit)
        GTEST_SKIP() << "the hard limit is " << limit.rlim_max;
    QProcess crowd;
    crowd.setProcessChannelMode(QProcess::MergedChannels);
    crowd.setChildProcessModifier([] {
        const rlimit session{sessionLimit, sessionLimit};
        ::setrlimit(RLIMIT_NOFILE, &session);
    });
    crowd.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Crowds/CaptureBridgeSilentCrowdTest.*/of_384")});
    ASSERT_TRUE(crowd.waitForFinished(int(std::chrono::milliseconds(2 * generousWait).count())));
    const QByteArray output = crowd.readAll();
    EXPECT_EQ(crowd.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}
