// The real program's capture bridge, asked over a socket as the browser extension asks it: its health
// answer says whether a vision model is ready, so that the extension can offer analysis of a capture.

#include "platform/userdefaults.h"
#include "support/freeloopbackport.h"
#include "support/requiredtool.h"
#include "support/unreadpageslibrary.h"
#include "support/visionserverstandin.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarvel;

namespace {

// The body of the bridge's answer to GET "/health"; empty while nothing answers on the port.
QJsonObject healthAnswer(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 200") || bodyStart < 0)
        return {};
    return QJsonDocument::fromJson(reply.mid(bodyStart + 4)).object();
}

struct HealthCase {
    const char *name;
    bool modelDownloaded;
};

class CaptureBridgeHealthOfProgram : public ::testing::TestWithParam<HealthCase> {};

TEST_P(CaptureBridgeHealthOfProgram, says_whether_a_vision_model_is_ready) {
    const QString app = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    if (!QFileInfo::exists(app))
        SKIP_WITHOUT_TOOL("the tarvel program");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment environment = test::unreadPagesProgramEnvironment(root.path());
    environment.remove(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH")); // it answers until it is told to end
    if (GetParam().modelDownloaded) {
        const test::VisionServerStandIn server(root.path(), test::VisionServerStandIn::builtStandIn(), QString());
        const QString installed = server.install(environment);
        ASSERT_TRUE(installed.isEmpty()) << installed.toStdString();
    }
    // A port of its own: programs that other tests start side by side hold the default one.
    const int port = test::freeLoopbackPort();
    ASSERT_NE(port, 0);
    {
        UserDefaults defaults(root.filePath(QStringLiteral("config/Tarvel/Tarvel.conf")));
        defaults.set(QStringLiteral("app.webCapture.bridge.port"), port);
    }

    QProcess program;
    test::startProgramLoggingTo(program, app, environment, root.path());
    ASSERT_TRUE(program.waitForStarted());
    QJsonObject answer;
    const bool answered = test::waitUntil([&] {
        answer = healthAnswer(port);
        return !answer.isEmpty();
    });

    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(int(test::generousWait.count())))
        program.kill();
    ASSERT_TRUE(answered) << "the bridge never answered on port " << port;
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("healthy"));
    ASSERT_TRUE(answer.contains(QStringLiteral("hasVisionModel")));
    EXPECT_EQ(answer.value(QStringLiteral("hasVisionModel")).toBool(), GetParam().modelDownloaded);
}

INSTANTIATE_TEST_SUITE_P(TarvelProgram, CaptureBridgeHealthOfProgram,
                         ::testing::Values(HealthCase{"with_a_downloaded_model", true},
                                           HealthCase{"without_a_model", false}),
                         [](const ::testing::TestParamInfo<HealthCase> &info) { return std::string(info.param.name); });

} // namespace
