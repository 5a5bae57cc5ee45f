#include "services/loopbackhttp.h"

#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "support/qtprinters.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// The body of an analysis request is large: an image as Base64.
const QByteArray requestBody = "{\"image\":\"" + QByteArray(1024 * 1024, 'A') + "\"}";

// A server that drops every connection part-way: once `closeAfter` bytes of the request have arrived (0:
// the whole request) it writes `partialAnswer` and closes, as a server killed in the middle of an exchange
// does.
class DroppingServer final {
public:
    DroppingServer(qsizetype closeAfter, QByteArray partialAnswer)
        : m_closeAfter(closeAfter)
        , m_partialAnswer(std::move(partialAnswer)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    int port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket *socket) {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            if (!hasEnough(*received) || socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(m_partialAnswer);
            socket->flush();
            socket->close();
        });
    }

    bool hasEnough(const QByteArray &received) const {
        if (m_closeAfter > 0)
            return received.size() >= m_closeAfter;
        const qsizetype headerEnd = received.indexOf("\r\n\r\n");
        return headerEnd >= 0 && received.size() - headerEnd - 4 >= requestBody.size();
    }

    QTcpServer m_server;
    qsizetype m_closeAfter;
    QByteArray m_partialAnswer;
};

struct DropCase {
    const char *name;
    qsizetype closeAfter;
    const char *partialAnswer;
};

class DroppedConnectionTest : public ::testing::TestWithParam<DropCase> {};

// Qt words such a drop in several ways ("Connection closed", "Unknown error" when the close meets the
// request still being written), and which one varies from run to run: the exchange runs many times.
TEST_P(DroppedConnectionTest, a_connection_closed_before_the_whole_answer_is_a_lost_connection) {
    const DropCase &drop = GetParam();
    DroppingServer server(drop.closeAfter, drop.partialAnswer);
    ManualClock clock;
    for (int round = 0; round < 20; ++round) {
        const HttpReply reply = blockingWait(
            LoopbackHttp::postJson(LoopbackHttp::url(server.port(), QStringLiteral("/v1/chat/completions")),
                                   requestBody, clock, 45s));
        ASSERT_EQ(reply.errorText, QStringLiteral("The network connection was lost."))
            << "round " << round << ", status " << reply.status.value_or(0);
        ASSERT_FALSE(reply.status) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedConnectionTest,
    ::testing::Values(
        DropCase{"while_the_request_arrives", 64 * 1024, ""}, DropCase{"with_no_answer", 0, ""},
        DropCase{"within_the_status_line", 0, "HTTP/1.1 20"},
        DropCase{"within_the_headers", 0, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"},
        DropCase{"within_the_body", 0, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"choices\":"}),
    [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

// Every status the server answers with is its answer, whatever error Qt files it under (400 under a
// protocol error, 407 under the proxy errors): the status and the server's reason reach the caller.
struct StatusCase {
    int status;
    const char *body;
    const char *description;
};

class AnsweredStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(AnsweredStatusTest, an_answer_of_any_status_is_an_answer_with_its_reason) {
    const StatusCase &answer = GetParam();
    const QByteArray body(answer.body);
    DroppingServer server(0, "HTTP/1.1 " + QByteArray::number(answer.status) + " Whatever\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    ManualClock clock;
    const HttpReply reply = blockingWait(LoopbackHttp::postJson(
        LoopbackHttp::url(server.port(), QStringLiteral("/v1/chat/completions")), requestBody, clock, 45s));
    EXPECT_TRUE(reply.errorText.isEmpty()) << reply.errorText.toStdString();
    ASSERT_EQ(reply.status, answer.status);
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(reply.statusDescription(), QString::fromUtf8(answer.description));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, AnsweredStatusTest,
    ::testing::Values(
        StatusCase{400, R"({"error":{"code":400,"message":"Failed to load image or audio file"}})",
                   "HTTP 400: Failed to load image or audio file"},
        StatusCase{404, R"({"error":{"code":404,"message":"File Not Found"}})", "HTTP 404: File Not Found"},
        StatusCase{407, R"({"error":{"message":"no proxy here"}})", "HTTP 407: no proxy here"},
        StatusCase{418, R"({"error":{"message":"teapot"}})", "HTTP 418: teapot"},
        StatusCase{500, R"({"error":{"code":500,"message":"input (941 tokens) is too large to process"}})",
                   "HTTP 500: input (941 tokens) is too large to process"},
        StatusCase{503, R"({"error":{"code":503,"message":"Loading model"}})", "HTTP 503: Loading model"},
        StatusCase{502, "<html>bad gateway</html>", "HTTP 502"}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::to_string(info.param.status); });

} // namespace
