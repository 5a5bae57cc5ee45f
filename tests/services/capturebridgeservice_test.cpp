#include "services/capturebridgeservice.h"

#include "capturebridgetestfixture.h"
#include "platform/blockingwait.h"
#include "platform/consolecapture.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/capturebridgeconnection.h"
#include "services/capturebridgeruntimeinfo.h"
#include "services/captureinboxservice.h"
#include "services/filelogger.h"
#include "services/inferencetestenvironment.h"
#include "support/filemode.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

TEST_F(CaptureBridgeTest, routes_each_request_to_its_answer) {
    struct Case {
        QByteArray request;
        int status;
        const char *ackStatus;
        const char *message;
    };
    const QList<Case> cases{
        {httpRequest("GET", "/health"), 200, "healthy", "Capture bridge is running"},
        {httpRequest("get", "/health", {}, {"Authorization: Bearer wrong"}), 200, "healthy",
         "Capture bridge is running"},
        {httpRequest("POST", "/health"), 404, "error", "Endpoint not found"},
        {httpRequest("GET", "/capture"), 404, "error", "Endpoint not found"},
        {httpRequest("GET", "/health/"), 404, "error", "Endpoint not found"},
        {httpRequest("GET", "/health?x=1"), 404, "error", "Endpoint not found"},
        {authorized("{not json"), 400, "error", "Invalid JSON payload"},
        {authorized(R"({"blobBase64":"aGk="})"), 400, "error", "Invalid JSON payload"},
        {authorized(R"({"captureType":"image","version":2,"blobBase64":"aGk="})"), 400, "invalid",
         "Unsupported payload version 2"},
        {httpRequest("POST", "/capture", captureBody("x")), 401, "error", "Unauthorized"},
    };
    for (const Case &test : cases) {
        const ReceivedReply reply = send(test.request);
        EXPECT_EQ(reply.status, test.status) << test.request.toStdString();
        EXPECT_EQ(replyJson(reply).value("status").toString(), QString::fromLatin1(test.ackStatus));
        EXPECT_EQ(replyJson(reply).value("message").toString(), QString::fromLatin1(test.message));
        EXPECT_TRUE(reply.closed);
    }
}

TEST_F(CaptureBridgeTest, replies_carry_exactly_three_headers_in_order) {
    const ReceivedReply reply = send(httpRequest("GET", "/nowhere"));
    ASSERT_EQ(reply.headerLines.size(), 4);
    EXPECT_EQ(reply.headerLines[0], QByteArray("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(reply.headerLines[1], QByteArray("Content-Type: application/json"));
    EXPECT_EQ(reply.headerLines[2], "Content-Length: " + QByteArray::number(reply.body.size()));
    EXPECT_EQ(reply.headerLines[3], QByteArray("Connection: close"));
    EXPECT_EQ(replyJson(reply).keys(), (QStringList{"errorCode", "message", "ok", "status"}));
}

TEST_F(CaptureBridgeTest, the_health_answer_reports_the_application_and_is_cached_briefly) {
    const QJsonObject first = replyJson(send(httpRequest("GET", "/health")));
    EXPECT_EQ(first.value("themeMode").toString(), QStringLiteral("dark"));
    EXPECT_EQ(first.value("accentColor").toString(), QStringLiteral("teal"));
    EXPECT_TRUE(first.value("libraryReady").toBool());
    EXPECT_TRUE(first.value("hasVisionModel").toBool());
    EXPECT_FALSE(first.contains("captureID"));
    EXPECT_FALSE(first.contains("errorCode"));

    snapshot.themeMode = QStringLiteral("light");
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(replyJson(send(httpRequest("GET", "/health"))).value("themeMode").toString(),
              QStringLiteral("dark"));
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(replyJson(send(httpRequest("GET", "/health"))).value("themeMode").toString(),
              QStringLiteral("light"));
}

TEST_F(CaptureBridgeTest, a_capture_is_queued_then_a_repeat_is_a_duplicate) {
    const ReceivedReply queued = send(authorized(captureBody(QStringLiteral("cap-1"))));
    EXPECT_EQ(queued.status, 202);
    EXPECT_EQ(replyJson(queued).value("status").toString(), QStringLiteral("queued"));
    EXPECT_EQ(replyJson(queued).value("captureID").toString(), QStringLiteral("cap-1"));
    EXPECT_TRUE(replyJson(queued).value("ok").toBool());

    const ReceivedReply repeated = send(authorized(captureBody(QStringLiteral("CAP-1 "))));
    EXPECT_EQ(repeated.status, 200);
    EXPECT_EQ(replyJson(repeated).value("status").toString(), QStringLiteral("duplicate"));
    EXPECT_EQ(replyJson(repeated).value("errorCode").toString(), QStringLiteral("DUPLICATE"));
    EXPECT_TRUE(replyJson(repeated).value("ok").toBool());
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
}

TEST_F(CaptureBridgeTest, the_token_rule) {
    const QList<std::pair<QByteArray, bool>> cases{
        {"Bearer " + token, true},        {"BEARER " + token, true},
        {"bearer " + token, true},        {"Bearer " + token.toUpper(), false},
        {"Bearer  " + token, false},      {token, false},
        {"Bearer " + token + "x", false}, {"Bearer " + token.left(token.size() - 1), false},
        {"Basic " + token, false},
    };
    for (const auto &[value, accepted] : cases) {
        EXPECT_EQ(CaptureBridgeRouter::isAuthorized({{"authorization", QString::fromLatin1(value).trimmed()}},
                                                    QString::fromLatin1(token)),
                  accepted)
            << value.toStdString();
    }
    EXPECT_FALSE(CaptureBridgeRouter::isAuthorized({}, QString::fromLatin1(token)));
    EXPECT_FALSE(CaptureBridgeRouter::isAuthorized({{"authorization", "Bearer"}}, QString()));
}

TEST_F(CaptureBridgeTest, every_capture_request_posts_the_status_before_its_token_is_checked) {
    QList<QVariantMap> posts;
    QObject observer;
    notifications.observe(QStringLiteral("captureBridgeStatusDidChange"), &observer,
                          [&](const Notification &notification) { posts.append(notification.userInfo); });
    EXPECT_EQ(send(httpRequest("POST", "/capture", captureBody("x"), {"Authorization: Bearer no"})).status,
              401);
    ASSERT_TRUE(waitUntil([&] { return posts.size() == 1; }));
    EXPECT_EQ(posts[0].value("isRunning").toBool(), true);
    send(httpRequest("GET", "/health"));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(CaptureBridgeTest, framing_over_a_socket_byte_at_a_time_and_pipelined) {
    const ReceivedReply slow = send(authorized(captureBody(QStringLiteral("slow"))), 1);
    EXPECT_EQ(slow.status, 202);
    const ReceivedReply pipelined = send(httpRequest("GET", "/health") + httpRequest("GET", "/nowhere"));
    EXPECT_EQ(pipelined.status, 200);
    EXPECT_EQ(pipelined.body.count("HTTP/1.1"), 0);
    EXPECT_TRUE(pipelined.closed);
}

TEST_F(CaptureBridgeTest, limits_are_answered_before_the_data_is_held) {
    struct Case {
        QByteArray request;
        int status;
    };
    const QList<Case> cases{
        {"GET /health HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", 431},
        {"POST /capture HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n", 413},
        {"POST /capture HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
    };
    for (const Case &test : cases)
        EXPECT_EQ(send(test.request).status, test.status) << test.request.left(60).toStdString();
}

// The extension's contract: a length too large for any number declares no body, and bytes that form no
// request are answered only once the peer has finished sending, whatever it sent meanwhile.
TEST_F(CaptureBridgeTest, requests_that_form_no_request_get_the_contract_answers) {
    const ReceivedReply overflowing = send("POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                                           "\r\nContent-Length: 99999999999999999999\r\n\r\n{}");
    EXPECT_EQ(overflowing.status, 400);
    EXPECT_EQ(replyJson(overflowing).value("message").toString(), QStringLiteral("Invalid JSON payload"));
    EXPECT_EQ(replyJson(overflowing).value("errorCode").toString(), QStringLiteral("DECODE_FAILURE"));

    const QList<QByteArray> unformed{
        "GET\r\n\r\n",
        "GET\r\nContent-Length: 4\r\n\r\n",
        "GET /\xff\xfe HTTP/1.1\r\n\r\n",
    };
    for (const QByteArray &head : unformed) {
        LoopbackClient::Received received;
        runOnThreads({[&] {
            LoopbackClient client(bridge->listeningPort());
            client.send(head);
            // Still read, and dropped: a request sent after it is not answered either.
            client.send(httpRequest("GET", "/health"));
            client.finishSending();
            received = client.receiveAll();
        }});
        const ReceivedReply reply = parseReply(received.bytes);
        EXPECT_EQ(reply.status, 400) << head.toStdString();
        EXPECT_EQ(replyJson(reply).value("message").toString(), QStringLiteral("Incomplete HTTP request"));
        EXPECT_EQ(replyJson(reply).value("errorCode").toString(), QStringLiteral("INVALID_PAYLOAD"));
        EXPECT_TRUE(received.endedCleanly);
    }
}

// A client may shut down its sending side once its request is out; it still reads the answer.
TEST_F(CaptureBridgeTest, a_peer_that_finished_sending_still_gets_its_answer) {
    const QByteArray capture = authorized(captureBody(QStringLiteral("half-closed")));
    struct Case {
        QByteArray request;
        int status;
        const char *ackStatus;
    };
    const QList<Case> cases{
        {capture, 202, "queued"},
        {httpRequest("GET", "/health"), 200, "healthy"},
        {"POST /capture HTTP/1.1\r\nContent-Le", 400, "error"},
        {capture.chopped(3), 400, "error"},
    };
    for (const Case &test : cases) {
        const LoopbackClient::Received received = sendFromThread(test.request, true);
        const ReceivedReply reply = parseReply(received.bytes);
        EXPECT_EQ(reply.status, test.status) << test.request.left(40).toStdString();
        EXPECT_EQ(replyJson(reply).value("status").toString(), QString::fromLatin1(test.ackStatus));
        if (test.status == 400) {
            EXPECT_EQ(replyJson(reply).value("message").toString(),
                      QStringLiteral("Incomplete HTTP request"));
        }
        EXPECT_TRUE(received.endedCleanly);
    }
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    EXPECT_EQ(importer.imported[0].captureID, QStringLiteral("half-closed"));
}

// A refusal goes out while the peer is still sending its request; the rest is read and dropped, so the
// answer is not lost to a reset.
TEST_F(CaptureBridgeTest, a_refusal_reaches_a_peer_that_is_still_sending) {
    const QByteArray piece(64 * 1024, 'a');
    struct Case {
        QByteArray head;
        int status;
    };
    const QList<Case> cases{
        {"POST /capture HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n", 413},
        {"POST /capture HTTP/1.1\r\nX: ", 431},
    };
    for (const Case &test : cases) {
        bool sentAll = true;
        LoopbackClient::Received received;
        runOnThreads({[&] {
            LoopbackClient client(bridge->listeningPort());
            sentAll = client.send(test.head);
            for (int i = 0; i < 64 && sentAll; ++i)
                sentAll = client.send(piece);
            client.finishSending();
            received = client.receiveAll();
        }});
        EXPECT_TRUE(sentAll) << test.status;
        EXPECT_TRUE(received.endedCleanly) << test.status;
        EXPECT_EQ(parseReply(received.bytes).status, test.status);
    }
}

// The route, the token and the declared length are settled by the header, and the body is not kept for
// them: a refusal goes out at once and the body that follows is dropped; a health answer goes out once the
// request is whole.
TEST_F(CaptureBridgeTest, a_request_answered_from_its_header_has_its_body_dropped) {
    const QByteArray body(100000, 'x');
    const QList<std::pair<QByteArray, int>> cases{
        {"POST /capture HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 401},
        {"POST /capture HTTP/1.1\r\nAuthorization: Bearer wrong\r\nContent-Length: 100000\r\n\r\n", 401},
        {"POST /elsewhere HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 404},
        {"GET /health HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 200},
    };
    for (const auto &[head, status] : cases)
        EXPECT_EQ(send(head + body).status, status) << head.toStdString();
}

TEST_F(CaptureBridgeTest, bodies_sent_without_the_token_are_never_held) {
    constexpr int clients = 8;
    options.limits.maxBodyBytes = 256LL * 1024 * 1024;
    options.maxConnections = clients;
    makeBridge();
    constexpr qsizetype bodyBytes = 48 * 1024 * 1024;
    const QByteArray piece(1024 * 1024, 'x');
    const QByteArray head =
        "POST /capture HTTP/1.1\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n";
    std::vector<LoopbackClient::Received> received(clients);
    std::vector<std::function<void()>> work;
    for (int i = 0; i < clients; ++i) {
        work.push_back([&, i] {
            LoopbackClient client(bridge->listeningPort());
            bool sending = client.send(head);
            for (qsizetype sent = 0; sending && sent < bodyBytes; sent += piece.size())
                sending = client.send(piece);
            client.finishSending();
            received[i] = client.receiveAll();
        });
    }
    forgetPeakMemory();
    const qint64 before = peakResidentBytes();
    runOnThreads(work);
    const qint64 grown = peakResidentBytes() - before;
    for (const LoopbackClient::Received &answer : received)
        EXPECT_EQ(parseReply(answer.bytes).status, 401);
    // Held in full, the bodies would be 384 MB.
    EXPECT_LT(grown, 32 * 1024 * 1024) << grown;
}

TEST_F(CaptureBridgeTest, bodies_held_at_once_stay_within_their_budget) {
    options.maxBodyBytesHeld = 1536 * 1024;
    makeBridge();
    const QByteArray largeHead =
        "POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 1048576\r\n";
    const QByteArray largeBody(1048576, ' ');
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
    ASSERT_TRUE(waitUntil([&] { return first.state() == QAbstractSocket::ConnectedState; }));
    first.write(largeHead + "Expect: 100-continue\r\n\r\n");
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += first.readAll();
        return received.contains("\r\n\r\n");
    }));

    // A second large body would pass the budget beside the first: refused before it is read.
    const ReceivedReply refused = send(largeHead + "\r\n");
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.headerLines.contains("Retry-After: 2"));
    EXPECT_EQ(replyJson(refused).value("errorCode").toString(), QStringLiteral("INTERNAL_ERROR"));
    EXPECT_EQ(send(authorized(captureBody(QStringLiteral("small")))).status, 202);

    // Once the first is answered (its body is not a payload), its share is free again.
    first.write(largeBody);
    ASSERT_TRUE(waitUntil([&] {
        received += first.readAll();
        return first.state() == QAbstractSocket::UnconnectedState;
    }));
    received += first.readAll();
    EXPECT_TRUE(received.contains("HTTP/1.1 400 Bad Request")) << received.toStdString();
    EXPECT_EQ(send(largeHead + "\r\n" + largeBody).status, 400);
}

// curl asks before sending a large body and would otherwise wait a second for the interim answer.
TEST_F(CaptureBridgeTest, a_client_that_expects_continue_is_told_to_send_its_body) {
    const QByteArray request = httpRequest("POST", "/capture", captureBody(QStringLiteral("asks")),
                                           {"Authorization: Bearer " + token, "Expect: 100-continue"});
    const qsizetype bodyStart = request.indexOf("\r\n\r\n") + 4;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request.left(bodyStart));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll();
        return received.contains("\r\n\r\n");
    }));
    EXPECT_EQ(received, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    socket.write(request.mid(bodyStart));
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll();
    EXPECT_TRUE(received.mid(25).startsWith("HTTP/1.1 202")) << received.toStdString();
}

TEST_F(CaptureBridgeTest, a_request_that_stalls_is_timed_out) {
    const int timersBefore = clock.pendingCount();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                 "\r\nContent-Length: 10\r\n\r\nabc");
    socket.flush();
    QByteArray received;
    // The bridge has taken the connection over once its time-out is set; then pass the time-out.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() > timersBefore; }));
    clock.advance(std::chrono::seconds(31));
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 408 Request Timeout")) << received.toStdString();
}

// Connections that never send their header do not hold the bridge: a new client that speaks takes the
// place of the one that has been silent longest, once it has had its grace.
TEST_F(CaptureBridgeTest, at_the_cap_a_new_client_takes_the_place_of_the_longest_silent_connection) {
    const int timersBefore = clock.pendingCount();
    // Before the sockets, which may still report their end as they go.
    std::vector<bool> closedByBridge(options.maxConnections, false);
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < options.maxConnections; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(silent.back().get(), &QAbstractSocket::disconnected,
                         [&, i] { closedByBridge[i] = true; });
        QObject::connect(silent.back().get(), &QAbstractSocket::errorOccurred,
                         [&, i] { closedByBridge[i] = true; });
        silent.back()->connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
        ASSERT_TRUE(waitUntil([&] { return silent.back()->state() == QAbstractSocket::ConnectedState; }));
        // Eight bytes of a request line, then nothing.
        silent.back()->write("GET /hea");
        silent.back()->flush();
    }
    // The bridge has taken each connection up once its time-out is set, and has read their bytes; then
    // their grace passes.
    ASSERT_TRUE(waitUntil([&] {
        return clock.pendingCount() == timersBefore + options.maxConnections &&
               std::all_of(silent.cbegin(), silent.cend(), [&](const std::unique_ptr<QTcpSocket> &socket) {
                   return readByBridge(bridge->listeningPort(), socket->localPort());
               });
    }));
    clock.advance(options.headerGrace);
    EXPECT_EQ(send(httpRequest("GET", "/health")).status, 200);
    // The oldest silent connection went to make room; the later ones are still open.
    EXPECT_TRUE(waitUntil([&] { return closedByBridge[0]; }));
    for (int later = 1; later < options.maxConnections; ++later)
        EXPECT_FALSE(closedByBridge[later]) << later;
    // And again, whether the place is taken from the next silent one or freed by the answered client.
    EXPECT_EQ(send(authorized(captureBody(QStringLiteral("spoken")))).status, 202);
}

// Silent connections heard last at different moments, in an order other than the one they came in: the one
// silent longest makes room for a client that speaks, not the one that came first nor the one heard last.
TEST_F(CaptureBridgeTest, silent_clients_heard_at_different_moments_the_longest_silent_goes_first) {
    options.requestTimeout = std::chrono::hours(1);
    // Taken as they connect, as the system hands over those it held once their time there is up.
    options.silentHeldBySystem = std::chrono::seconds(0);
    makeBridge();
    const quint16 port = bridge->listeningPort();
    const int timersBefore = clock.pendingCount();
    std::vector<std::unique_ptr<WatchedClient>> silent;
    for (int i = 0; i < options.maxConnections; ++i) {
        silent.push_back(std::make_unique<WatchedClient>(port));
        // Served in the order they came: the bridge set its time-out before the next one connects.
        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == timersBefore + i + 1; }));
    }
    // Each sends the start of a request line a moment apart, the bridge reading it before time moves on.
    const std::vector<int> heardInOrder{2, 0, 3, 1};
    for (const int index : heardInOrder) {
        WatchedClient &client = *silent[size_t(index)];
        client.send("GET /hea");
        ASSERT_TRUE(
            waitUntil([&] { return client.hasSentAll() && readByBridge(port, client.socket.localPort()); }));
        clock.advance(std::chrono::milliseconds(100));
    }
    clock.advance(options.headerGrace);

    WatchedClient speaking(port);
    speaking.send(httpRequest("GET", "/health"));
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);
    EXPECT_TRUE(waitUntil([&] { return silent[size_t(heardInOrder.front())]->ended; }));
    deliverPostedEvents();
    for (size_t i = 0; i < silent.size(); ++i) {
        if (int(i) != heardInOrder.front()) {
            EXPECT_FALSE(silent[i]->ended) << i;
        }
    }
}

// Connections being served keep their places however long their bodies take: each of these sent its header
// and the bridge reads its body. A client beyond the cap waits for a place, and is then answered.
TEST_F(CaptureBridgeTest, a_client_beyond_the_cap_waits_while_all_are_served_and_is_answered_then) {
    std::vector<std::unique_ptr<QTcpSocket>> uploading;
    for (int i = 0; i < options.maxConnections; ++i) {
        uploading.push_back(std::make_unique<QTcpSocket>());
        uploading.back()->connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
        ASSERT_TRUE(waitUntil([&] { return uploading.back()->state() == QAbstractSocket::ConnectedState; }));
        uploading.back()->write("POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                                "\r\nContent-Length: 1000\r\nExpect: 100-continue\r\n\r\n");
        // The interim answer tells that the bridge read the header and waits for the body.
        QByteArray received;
        ASSERT_TRUE(waitUntil([&] {
            received += uploading.back()->readAll();
            return received.contains("100 Continue");
        }));
    }
    QTcpSocket waiting;
    bool closedByBridge = false;
    QObject::connect(&waiting, &QAbstractSocket::disconnected, [&] { closedByBridge = true; });
    QObject::connect(&waiting, &QAbstractSocket::errorOccurred, [&] { closedByBridge = true; });
    waiting.connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
    waiting.write(httpRequest("GET", "/health"));
    ASSERT_TRUE(waitUntil([&] { return waiting.state() == QAbstractSocket::ConnectedState; }));
    // However long it waits: neither a grace nor the bodies' progress takes a place from an upload.
    clock.advance(options.headerGrace * 2);
    deliverPostedEvents();
    EXPECT_FALSE(closedByBridge);
    EXPECT_EQ(waiting.bytesAvailable(), 0);

    // The first upload ends, and its place goes to the waiting client.
    uploading.front()->write(QByteArray(1000, '{'));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += waiting.readAll();
        return closedByBridge;
    }));
    received += waiting.readAll();
    EXPECT_EQ(parseReply(received).status, 200);
}

// Connections that say nothing, more than the bridge serves and holds together, do not keep captures out.
TEST_F(CaptureBridgeTest, an_idle_connection_flood_does_not_keep_captures_out) {
    // Only the bridge's own defence frees a place here, not the time-out of a request.
    options.requestTimeout = std::chrono::hours(1);
    options.maxWaitingConnections = 2 * options.maxConnections;
    makeBridge();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4 * options.maxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), bridge->listeningPort());
        // Half send the start of a request line, half nothing at all.
        if (i % 2)
            idle.back()->write("POST /cap");
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(idle.cbegin(), idle.cend(), [](const std::unique_ptr<QTcpSocket> &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    }));

    QList<QByteArray> captures;
    for (int i = 0; i < options.maxConnections + 2; ++i)
        captures.append(authorized(captureBody(QStringLiteral("among-idle-%1").arg(i))));
    // Time passes for the bridge while the captures wait, but never as far as a request's time-out.
    std::chrono::milliseconds passed{0};
    const std::vector<ReceivedReply> replies = sendAtOnce(bridge->listeningPort(), captures, [&] {
        if (passed < std::chrono::minutes(10)) {
            clock.advance(std::chrono::milliseconds(100));
            passed += std::chrono::milliseconds(100);
        }
    });
    for (size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i].status, 202) << i;
}

namespace {

// How a client of a burst treats its connection: reading while it sends, as a browser does, or sending its
// whole request before it reads, as simple clients do.
enum class ClientKind { readsWhileSending, sendsAllFirst };

class CaptureBridgeBurstTest : public CaptureBridgeTest,
                               public ::testing::WithParamInterface<std::tuple<int, ClientKind>> {
protected:
    CaptureBridgeBurstTest() {
        // Room for a few of the burst's bodies at once: the others are refused while their clients send.
        options.maxBodyBytesHeld = 1024 * 1024;
        makeBridge();
    }
};

std::string burstName(const ::testing::TestParamInfo<std::tuple<int, ClientKind>> &info) {
    const auto [clients, kind] = info.param;
    return std::to_string(clients) +
           (kind == ClientKind::readsWhileSending ? "_reading_while_sending" : "_sending_all_first");
}

} // namespace

// The extension sends a page's captures together. Far more than the bridge serves at once each get an
// answer: taken, or told to try again when, also a client that reads nothing before it has sent its whole
// request.
TEST_P(CaptureBridgeBurstTest, every_capture_of_a_burst_is_answered) {
    const auto [clients, kind] = GetParam();
    const QString content(192 * 1024, QLatin1Char('A'));
    QList<QByteArray> requests;
    for (int i = 0; i < clients; ++i)
        requests.append(
            authorized(QJsonDocument(capturePayload(QStringLiteral("burst-%1").arg(i), content).toJson())
                           .toJson(QJsonDocument::Compact)));

    std::vector<ReceivedReply> replies;
    if (kind == ClientKind::readsWhileSending) {
        replies = sendAtOnce(bridge->listeningPort(), requests);
    } else {
        replies.resize(size_t(clients));
        std::vector<std::function<void()>> work;
        for (int i = 0; i < clients; ++i) {
            work.push_back([&, i] {
                LoopbackClient client(bridge->listeningPort());
                EXPECT_TRUE(client.send(requests[i])) << "capture " << i << " was cut off while it sent";
                client.finishSending();
                replies[size_t(i)] = parseReply(client.receiveAll().bytes);
            });
        }
        runOnThreads(work);
    }

    int queued = 0;
    int refused = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
        const ReceivedReply &reply = replies[i];
        if (reply.status == 202) {
            ++queued;
            continue;
        }
        EXPECT_EQ(reply.status, 503) << "capture " << i << " got no answer it can act on";
        if (reply.status == 503) {
            ++refused;
            EXPECT_TRUE(hasHeader(reply, "Retry-After")) << i;
        }
    }
    EXPECT_GT(queued, options.maxConnections);
    EXPECT_EQ(queued + refused, clients);
}

INSTANTIATE_TEST_SUITE_P(Bursts, CaptureBridgeBurstTest,
                         ::testing::Combine(::testing::Values(50, 100),
                                            ::testing::Values(ClientKind::readsWhileSending,
                                                              ClientKind::sendsAllFirst)),
                         burstName);

TEST_F(CaptureBridgeTest, listens_on_the_loopback_addresses_only_and_records_where) {
    EXPECT_EQ(
        exchange(bridge->listeningPort(), httpRequest("GET", "/health"), 0, QStringLiteral("::1")).status,
        200);
    EXPECT_EQ(runtimeInfo(),
              (CaptureBridgeRuntimeInfo{true, bridge->listeningPort(), QString::fromLatin1(token)}));
    EXPECT_EQ(bridge->port(), bridge->listeningPort());
    EXPECT_EQ(fileMode(runtimePath()), std::optional<mode_t>(0600));

    // Stopped: no listener, the runtime file stays as it was.
    const quint16 port = bridge->listeningPort();
    bridge->stopBridge();
    EXPECT_FALSE(bridge->isRunning());
    EXPECT_EQ(exchange(port, httpRequest("GET", "/health"), 0, QStringLiteral("127.0.0.1"), 500).status, 0);
    EXPECT_TRUE(QFile::exists(runtimePath()));
}

// Settings the bridge cannot run with are refused with a reason the user can act on, in the console, the
// log and problem() (which the Extension tab shows); the runtime file no longer names a port or a token.
TEST_F(CaptureBridgeTest, settings_it_cannot_run_with_are_refused_with_a_reason) {
    const qint64 runningPort = bridge->listeningPort();
    struct Case {
        qint64 port;
        QString token;
        QString problem;
    };
    const QList<Case> cases{
        {70000, QStringLiteral("other"),
         QStringLiteral("Port 70000 cannot be used: choose a port from 1024 to 65535")},
        {0, QStringLiteral("other"),
         QStringLiteral("Port 0 cannot be used: choose a port from 1024 to 65535")},
        {80, QStringLiteral("other"),
         QStringLiteral("Port 80 cannot be used: choose a port from 1024 to 65535")},
        {-1, QStringLiteral("other"),
         QStringLiteral("Port -1 cannot be used: choose a port from 1024 to 65535")},
        {freeLoopbackPort(), QString(),
         QStringLiteral("The bridge token is empty: set the token the extension presents")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.port);
        bridge->startBridge(runningPort, QString::fromLatin1(token));
        ASSERT_TRUE(bridge->isRunning());
        ConsoleCapture console;
        bridge->startBridge(test.port, test.token);
        EXPECT_FALSE(bridge->isRunning());
        EXPECT_EQ(bridge->listeningPort(), 0);
        EXPECT_EQ(bridge->port(), runningPort);
        EXPECT_EQ(bridge->token(), QString::fromLatin1(token));
        EXPECT_EQ(bridge->problem(), test.problem);
        EXPECT_TRUE(console.lines().contains(QStringLiteral("❌ Capture bridge failed: ") + test.problem));
        EXPECT_EQ(runtimeInfo(), (CaptureBridgeRuntimeInfo{false, 0, QString()}));
    }
    ConsoleCapture console;
    bridge->startBridge(70000, QStringLiteral("other"));
    EXPECT_TRUE(console.lines().contains(QStringLiteral("❌ Invalid capture bridge port: 70000")));
    QFile logFile(log.logPath());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains("Capture bridge not running: Port 0 cannot be used"));

    // A stop is no problem.
    bridge->stopBridge();
    EXPECT_TRUE(bridge->problem().isEmpty());
}

// A port another program holds: the bridge says so, and the runtime file written by an earlier run no
// longer sends the extension's token to that program.
TEST_F(CaptureBridgeTest, a_port_in_use_is_named_and_not_advertised) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const quint16 held = other.serverPort();
    EXPECT_TRUE(runtimeInfo().enabled);
    bridge->startBridge(held, QString::fromLatin1(token));
    EXPECT_FALSE(bridge->isRunning());
    const QString expected = QStringLiteral("Port %1 is in use by another program").arg(held);
    EXPECT_EQ(bridge->problem(), expected);
    EXPECT_EQ(runtimeInfo(), (CaptureBridgeRuntimeInfo{false, 0, QString()}));
    QFile logFile(log.logPath());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(expected.toUtf8()));

    // Once the port is free again the bridge runs there and says so.
    other.close();
    bridge->startBridge(held, QString::fromLatin1(token));
    ASSERT_TRUE(bridge->isRunning());
    EXPECT_TRUE(bridge->problem().isEmpty());
    EXPECT_EQ(runtimeInfo(),
              (CaptureBridgeRuntimeInfo{true, bridge->listeningPort(), QString::fromLatin1(token)}));
}

TEST_F(CaptureBridgeTest, a_bridge_made_stopped_and_started_later_answers_and_one_never_started_ends) {
    // The application makes its bridge with the first window and follows the settings only after that window
    // has painted: off stops a bridge that never ran, on starts it then.
    const auto unstarted = [this] {
        return std::make_unique<CaptureBridgeService>(
            CaptureBridgeService::Dependencies{clock, notifications, inbox, [this] { return snapshot; },
                                               [] { return true; }, QString(), options});
    };
    bridge.reset();
    unstarted().reset(); // a bridge turned off in the settings ends without ever having run

    bridge = unstarted();
    bridge->stopBridge();
    EXPECT_FALSE(bridge->isRunning());
    bridge->startBridge(freeLoopbackPort(), QString::fromLatin1(token));
    ASSERT_TRUE(bridge->isRunning());
    EXPECT_EQ(send(httpRequest("GET", "/health")).status, 200);
}

// A header that forms no request is answered at once, not when the client gives up.
TEST_F(CaptureBridgeTest, a_header_that_forms_no_request_is_answered_without_waiting_for_the_client) {
    const QList<QByteArray> unformed{
        "GET /\xff\xfe HTTP/1.1\r\n\r\n",
        "POST /capture HTTP/1.1\r\nAuthorization: Bearer \xc3\x28\r\n\r\n",
        "GET\r\n\r\n",
    };
    for (const QByteArray &head : unformed) {
        const LoopbackClient::Received received = sendFromThread(head, false);
        const ReceivedReply reply = parseReply(received.bytes);
        EXPECT_EQ(reply.status, 400) << head.toStdString();
        EXPECT_EQ(replyJson(reply).value("message").toString(), QStringLiteral("Incomplete HTTP request"));
        EXPECT_TRUE(received.endedCleanly);
    }
}

// The order of the checks: a request refused from its header (no token, a wrong one) is refused at once,
// so it is refused also when it ends before its declared body; any other that ends so is incomplete. Header
// names are read with blanks trimmed, while the length is read only from a line written exactly
// "Content-Length:".
TEST_F(CaptureBridgeTest, framing_is_checked_before_the_route_and_the_token) {
    const QByteArray body = captureBody(QStringLiteral("order"));
    const QByteArray length = QByteArray::number(body.size());
    struct Case {
        QByteArray request;
        int status;
        const char *message;
    };
    const QList<Case> cases{
        {"POST /capture HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + body.left(body.size() / 2), 401,
         "Unauthorized"},
        {"POST /capture HTTP/1.1\r\nAuthorization: Bearer wrong\r\nContent-Length: " + length + "\r\n\r\n" +
             body.left(body.size() / 2),
         401, "Unauthorized"},
        {"POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: " + length +
             "\r\n\r\n" + body.left(body.size() / 2),
         400, "Incomplete HTTP request"},
        {"GET /health HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf", 400, "Incomplete HTTP request"},
        {"POST /capture HTTP/1.1\r\nContent-Length: " + length + "\r\n\r\n" + body, 401, "Unauthorized"},
        {"POST /capture HTTP/1.1\r\nAuthorization : Bearer wrong\r\nContent-Length : " + length + "\r\n\r\n" +
             body,
         401, "Unauthorized"},
        {"POST /capture HTTP/1.1\r\nAuthorization : Bearer " + token + "\r\nContent-Length : " + length +
             "\r\n\r\n" + body,
         400, "Invalid JSON payload"},
        {"POST /capture HTTP/1.1\r\nAuthorization : Bearer " + token + "\r\nContent-Length: " + length +
             "\r\n\r\n" + body,
         202, "Capture queued"},
    };
    for (const Case &test : cases) {
        const LoopbackClient::Received received = sendFromThread(test.request, true);
        const ReceivedReply reply = parseReply(received.bytes);
        EXPECT_EQ(reply.status, test.status) << test.request.left(90).toStdString();
        EXPECT_EQ(replyJson(reply).value("message").toString(), QString::fromLatin1(test.message));
    }
}

// Captures waiting for their import keep their content in memory until then: beyond what the inbox keeps,
// a capture is refused for a while and told when to try again, and it is taken once those waiting are
// imported.
TEST_F(CaptureBridgeTest, captures_beyond_what_the_inbox_keeps_are_told_to_try_again) {
    importer.libraryOpen = false;
    CaptureInboxService smallInbox{{clock, notifications, importer, QString(), &CaptureStitcher::stitch,
                                    CaptureInboxService::defaultMaxHeldFrameBytes, 3 * 1024 * 1024}};
    CaptureBridgeService smallBridge({clock, notifications, smallInbox, [this] { return snapshot; },
                                      [] { return true; }, QString(), options, nullptr});
    smallBridge.startBridge(freeLoopbackPort(), QString::fromLatin1(token));
    const QString content = QString(600 * 1024, QLatin1Char('A'));
    const auto post = [&](const QString &id) {
        return exchange(
            smallBridge.listeningPort(),
            authorized(QJsonDocument(capturePayload(id, content).toJson()).toJson(QJsonDocument::Compact)));
    };

    EXPECT_EQ(post(QStringLiteral("first")).status, 202);
    const ReceivedReply refused = post(QStringLiteral("second"));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(hasHeader(refused, "Retry-After"));
    EXPECT_FALSE(replyJson(refused).value("ok").toBool());

    importer.libraryOpen = true;
    blockingWait(smallInbox.startProcessingIfNeeded());
    ASSERT_TRUE(waitUntil([&] { return importer.imported.size() == 1; }));
    EXPECT_EQ(post(QStringLiteral("second")).status, 202);
}

// Only the waiting queue and the backlog hold connections beyond those served: the bridge does not take
// more from the system than it can hold, and the rest wait in the backlog until there is room.
TEST_F(CaptureBridgeTest, beyond_the_cap_connections_wait_in_the_backlog) {
    options.maxWaitingConnections = 2;
    // Silent ones are handed over as they connect, as the system hands over those it held once their time
    // there is up.
    options.silentHeldBySystem = std::chrono::seconds(0);
    makeBridge();
    const quint16 port = bridge->listeningPort();
    constexpr int clients = 10;
    std::vector<std::unique_ptr<WatchedClient>> silent;
    for (int i = 0; i < clients; ++i)
        silent.push_back(std::make_unique<WatchedClient>(port));
    const qint64 beyondTheCap = clients - options.maxConnections - options.maxWaitingConnections;
    EXPECT_TRUE(waitUntil([&] { return kernelReceiveQueue(port) == beyondTheCap; }))
        << kernelReceiveQueue(port).value_or(-1);

    // A client behind them all is answered once those ahead of it have been silent for their grace.
    WatchedClient speaking(port);
    speaking.send(httpRequest("GET", "/health"));
    ASSERT_TRUE(waitUntil([&] { return speaking.hasSentAll(); }));
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(100));
        return speaking.ended;
    }));
    EXPECT_EQ(speaking.status(), 200);
    EXPECT_TRUE(
        std::any_of(silent.cbegin(), silent.cend(), [](const auto &client) { return client->ended; }));
}

// A place that frees goes to a waiting client that has sent its request, not to the silent ones that came
// before it.
TEST_F(CaptureBridgeTest, a_client_that_speaks_is_served_before_silent_ones_ahead_of_it) {
    const quint16 port = bridge->listeningPort();
    std::vector<std::unique_ptr<WatchedClient>> uploading;
    for (int i = 0; i < options.maxConnections; ++i) {
        uploading.push_back(std::make_unique<WatchedClient>(port));
        uploading.back()->send("POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                               "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return uploading.back()->received.contains("100 Continue"); }));
    }
    std::vector<std::unique_ptr<WatchedClient>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<WatchedClient>(port));
        silent.back()->send("GET /hea");
    }
    WatchedClient speaking(port);
    speaking.send(httpRequest("GET", "/health"));
    // The bridge has read the waiting clients' first bytes.
    ASSERT_TRUE(waitUntil([&] {
        return speaking.hasSentAll() && readByBridge(port, speaking.socket.localPort()) &&
               std::all_of(silent.cbegin(), silent.cend(), [&](const auto &client) {
                   return client->hasSentAll() && readByBridge(port, client->socket.localPort());
               });
    }));

    uploading.front()->send("{}");
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);
    for (const auto &client : silent)
        EXPECT_FALSE(client->ended);
}

// A client that sends its header slowly keeps its place while it sends: each arrival gives it a new grace,
// within the time a header has from its first byte, while connections that went silent give theirs up to
// the clients waiting behind them.
TEST_F(CaptureBridgeTest, a_slow_but_speaking_client_is_not_evicted) {
    // Slower than the time-out of a request allows: only a grace is at stake here.
    options.requestTimeout = std::chrono::hours(1);
    makeBridge();
    const quint16 port = bridge->listeningPort();
    const QByteArray slowRequest = httpRequest("GET", "/health");
    // Its header in pieces half a grace apart, the last within the header's time.
    constexpr int pieces = 4;
    const std::chrono::milliseconds step = options.headerGrace / 2;
    ASSERT_LT(step * (pieces - 1), options.headerTime);
    const qsizetype pieceSize = slowRequest.size() / pieces;
    // The slow client and the silent ones are served, each once its time-out is set.
    const int timersBefore = clock.pendingCount();
    WatchedClient slow(port);
    slow.send(slowRequest.left(pieceSize));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == timersBefore + 1; }));
    std::vector<std::unique_ptr<WatchedClient>> silent;
    for (int i = 1; i < options.maxConnections; ++i) {
        silent.push_back(std::make_unique<WatchedClient>(port));
        silent.back()->send("GET /hea");
    }
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == timersBefore + options.maxConnections; }));
    std::vector<std::unique_ptr<WatchedClient>> waiting;
    for (int i = 0; i < options.maxConnections; ++i) {
        waiting.push_back(std::make_unique<WatchedClient>(port));
        waiting.back()->send(httpRequest("GET", "/health"));
    }
    // The bridge holds the waiting clients, whose requests it has read, and has heard the silent ones' few
    // bytes: heard only after time moved on, their grace would count from then.
    const auto allReadByBridge = [&](const std::vector<std::unique_ptr<WatchedClient>> &clients) {
        return std::all_of(clients.cbegin(), clients.cend(), [&](const auto &client) {
            return client->hasSentAll() && readByBridge(port, client->socket.localPort());
        });
    };
    ASSERT_TRUE(waitUntil([&] { return allReadByBridge(waiting) && allReadByBridge(silent); }));
    // Each piece read by the bridge before time moves on. Once a grace has passed, the next piece waits
    // until the waiting clients are answered in the places the silent connections made way with. How many
    // of those go depends on how soon each answer frees its place for the next waiting client.
    const auto allEnded = [](const std::vector<std::unique_ptr<WatchedClient>> &clients) {
        return std::all_of(clients.cbegin(), clients.cend(), [](const auto &client) { return client->ended; });
    };
    std::chrono::milliseconds passed{0};
    for (int piece = 1; piece < pieces - 1; ++piece) {
        ASSERT_TRUE(
            waitUntil([&] { return slow.hasSentAll() && readByBridge(port, slow.socket.localPort()); }));
        clock.advance(step);
        passed += step;
        ASSERT_TRUE(waitUntil([&] { return passed < options.headerGrace || allEnded(waiting); }));
        ASSERT_FALSE(slow.ended) << "evicted after " << piece << " pieces";
        slow.send(slowRequest.mid(piece * pieceSize, pieceSize));
    }
    for (const auto &client : waiting)
        EXPECT_EQ(client->status(), 200);
    EXPECT_FALSE(slow.ended);
    slow.send(slowRequest.mid((pieces - 1) * pieceSize));
    EXPECT_TRUE(waitUntil([&] { return slow.ended; }));
    EXPECT_EQ(slow.status(), 200);
}

// A served client whose next bytes have arrived but are not read yet, because the bridge's thread fell
// behind, is speaking: it keeps its place when the bridge next looks for a silent connection, even if its
// last read bytes came longer than a grace ago.
TEST_F(CaptureBridgeServerTest, a_client_whose_bytes_the_bridge_has_not_read_yet_keeps_its_place) {
    const QByteArray request = httpRequest("GET", "/health");
    WatchedClient slow(port());
    slow.send(request.left(1));
    ASSERT_TRUE(waitUntil([&] { return readByServer(slow); }));
    // A client waits behind it that has spoken: from now on a silent served connection gives way.
    WatchedClient waiting(port());
    waiting.send(request);
    ASSERT_TRUE(waitUntil([&] { return readByServer(waiting); }));
    ASSERT_FALSE(slow.ended);

    // The bridge falls behind: the slow client's next byte arrives within its grace, and the bridge's look
    // for silent connections comes before it reads it.
    clock.advance(serverOptions.headerGrace / 2);
    slow.socket.write(request.mid(1, 1));
    ASSERT_TRUE(slow.socket.flush());
    ASSERT_TRUE(arrivedUnread(slow, 1));
    clock.advance(serverOptions.headerGrace / 2);

    slow.send(request.mid(2));
    EXPECT_TRUE(waitUntil([&] { return slow.ended; }));
    EXPECT_EQ(slow.status(), 200) << "evicted with its bytes unread";
    EXPECT_TRUE(waitUntil([&] { return waiting.ended; }));
    EXPECT_EQ(waiting.status(), 200);
}

// A connection whose first bytes were read while it waited for a place has had its grace by the time it is
// served: it gets no fresh one then, and gives its place at once to a client that speaks.
TEST_F(CaptureBridgeServerTest, a_connection_silent_while_it_waited_has_no_fresh_grace_once_served) {
    WatchedClient uploading(port());
    uploading.send("POST /capture HTTP/1.1\r\nAuthorization: Bearer " + token +
                   "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return uploading.received.contains("100 Continue"); }));
    WatchedClient silent(port());
    silent.send("GET /hea");
    ASSERT_TRUE(waitUntil([&] { return readByServer(silent); }));
    // Silent for longer than a grace while it waits; no client that speaks waits meanwhile.
    clock.advance(serverOptions.headerGrace * 2);

    // The upload ends, and its place goes to the silent connection, the only one waiting.
    uploading.send("{}");
    ASSERT_TRUE(waitUntil([&] {
        const QList<CaptureBridgeConnection *> served =
            server.findChildren<CaptureBridgeConnection *>(QString(), Qt::FindDirectChildrenOnly);
        return uploading.ended && served.size() == 1 && served.front()->isWaitingForHeader();
    }));

    WatchedClient speaking(port());
    speaking.send(httpRequest("GET", "/health"));
    EXPECT_TRUE(waitUntil([&] { return silent.ended; })) << "given a second grace";
    EXPECT_TRUE(waitUntil([&] { return speaking.ended; }));
    EXPECT_EQ(speaking.status(), 200);
}
