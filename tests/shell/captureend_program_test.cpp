// The real program ends while a capture from the browser extension is on its way into the library: its
// content waits in a folder of the temporary folder, the file still downloading. A quit (the request to end
// that a desktop logout sends, which takes the window's Quit command) leaves no such folder behind; a kill
// cannot clean up, and the next launch removes what it left, never the folder of a process that runs. The
// capture is imported once, at the next launch.

#include "library/capturefolders.h"
#include "model/webcapturepayload.h"
#include "platform/processidentity.h"
#include "platform/userdefaults.h"
#include "services/loopbackfileserver.h"
#include "settings/capturebridgedefaults.h"
#include "support/freeloopbackport.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"
#include "support/unreadpageslibrary.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarvel;

namespace {

const QString captureID = QStringLiteral("page-on-its-way");

// Posts the capture to the bridge as the browser extension does; true once the bridge has taken it.
bool postCapture(int port, const QUrl &media) {
    WebCapturePayload payload;
    payload.captureID = captureID;
    payload.captureType = WebCaptureType::image;
    payload.mediaURL = media.toString();
    payload.capturedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15), QTimeZone::utc());
    const QByteArray body = QJsonDocument(payload.toJson()).toJson(QJsonDocument::Compact);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("POST /capture HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                 CaptureBridgeDefaults::token().toUtf8() +
                 "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    QByteArray reply;
    while (!reply.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 202");
}

// The capture folders in `temporary`, by name.
QStringList captureFolders(const QString &temporary) {
    QStringList folders;
    for (const QString &entry :
         QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.startsWith(CaptureFolders::namePrefix()))
            folders << entry;
    }
    return folders;
}

// A capture folder as a process `maker` would have left it, a file in it.
QString plantCaptureFolder(const QString &temporary, const ProcessIdentity &maker, const QString &part) {
    const QString name = CaptureFolders::namePrefix() + maker.text() + QLatin1Char('-') + part;
    QDir(temporary).mkdir(name);
    QFile file(QDir(temporary).filePath(name + QStringLiteral("/page.png")));
    file.open(QIODevice::WriteOnly);
    file.write("half a page");
    return name;
}

qsizetype filesBelow(const QString &folder) {
    qsizetype count = 0;
    for (QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext(); files.next())
        ++count;
    return count;
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct EndCase {
    const char *name;
    int signal;
    bool cleansUp; // the program's own end removes its folder
};

void PrintTo(const EndCase &end, std::ostream *out) { *out << end.name; }

class CaptureImportAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(CaptureImportAtTheEnd, leaves_no_capture_folder_after_the_next_launch_which_imports_the_capture_once) {
    const QString app =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    if (!QFileInfo::exists(app))
        SKIP_WITHOUT_TOOL("the tarvel program");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString libraryFolder = root.filePath(QStringLiteral("Captures"));
    const QString made = test::makeReopenedLibrary(
        root.filePath(QStringLiteral("data")), libraryFolder, QStringLiteral("Captures"), {},
        [](DatabaseManager &, const QString &, const QDateTime &) { return QString(); });
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    // A port of its own: programs that other tests start side by side hold the default one.
    const int port = test::freeLoopbackPort();
    ASSERT_NE(port, 0);
    {
        UserDefaults defaults(root.filePath(QStringLiteral("config/Tarvel/Tarvel.conf")));
        defaults.set(QStringLiteral("app.webCapture.bridge.port"), port);
    }
    QProcessEnvironment environment = test::programEnvironment(root.path()); // its temporary folder: `root`
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    test::LoopbackFileServer server;
    server.serveWhenReleased(QStringLiteral("/page.png"),
                             test::encoded(test::flatImage({64, 48}, Qt::darkCyan), "png"));
    const auto launch = [&](QProcess &program, const QString &output) {
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(root.filePath(output));
        program.setStandardErrorFile(root.filePath(output + QStringLiteral(".errors")));
        program.start(app, {});
    };
    const auto end = [](QProcess &program, int signal) {
        ::kill(pid_t(program.processId()), signal);
        const bool ended = program.waitForFinished(int(test::generousWait.count()));
        if (!ended)
            program.kill();
        program.waitForFinished();
        return ended;
    };

    // The capture's import starts and waits for its file, which the server holds back.
    QProcess first;
    launch(first, QStringLiteral("first.txt"));
    ASSERT_TRUE(first.waitForStarted());
    const QUrl media = server.base().resolved(QUrl(QStringLiteral("page.png")));
    const bool posted = test::waitUntil([&] { return postCapture(port, media); });
    const bool importing = posted && test::waitUntil([&] { return server.isHolding(); });
    const QStringList whileImporting = captureFolders(root.path());
    if (!importing)
        first.kill();
    ASSERT_TRUE(posted) << "the bridge never took the capture";
    ASSERT_TRUE(importing) << "the import never asked for the file";
    ASSERT_EQ(whileImporting.size(), 1) << whileImporting.join(u' ').toStdString();

    const bool ended = end(first, GetParam().signal);
    ASSERT_TRUE(ended) << "the program did not end";
    if (GetParam().cleansUp) {
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(captureFolders(root.path()), QStringList()) << "the quit left the capture's folder";
    } else {
        EXPECT_EQ(captureFolders(root.path()), whileImporting) << "the kill cleaned up after all";
    }

    // Beside what the first program left: a folder of a process that runs (this test), which stays; one of a
    // process that has ended, whose id a later process took, which goes; and a link, never followed.
    const ProcessIdentity self = ProcessIdentity::current();
    const QString running = plantCaptureFolder(root.path(), self, QStringLiteral("runs01"));
    plantCaptureFolder(root.path(), {self.pid, self.startTime + 1}, QStringLiteral("ended1"));
    const QString elsewhere = plantCaptureFolder(root.path(), self, QStringLiteral("target"));
    ASSERT_TRUE(QDir(root.path()).rename(elsewhere, QStringLiteral("elsewhere")));
    const QString link = CaptureFolders::namePrefix() + ProcessIdentity{self.pid, self.startTime + 1}.text() +
                         QStringLiteral("-link01");
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(link)));

    // The next launch imports the capture, the file now sent at once, and is then asked to end.
    server.release();
    QProcess second;
    launch(second, QStringLiteral("second.txt"));
    ASSERT_TRUE(second.waitForStarted());
    const QByteArray importedLine = "✅ Imported capture payload " + captureID.toUtf8();
    const bool imported = test::waitUntil(
        [&] { return fileBytes(root.filePath(QStringLiteral("second.txt"))).contains(importedLine); });
    ASSERT_TRUE(end(second, SIGTERM)) << "the second program did not end";
    ASSERT_TRUE(imported) << fileBytes(root.filePath(QStringLiteral("second.txt"))).toStdString();

    EXPECT_EQ(captureFolders(root.path()), (QStringList{running, link}))
        << "the folders of processes that ended go, the one of a process that runs and the link stay";
    EXPECT_TRUE(QFile::exists(root.filePath(running + QStringLiteral("/page.png"))));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("elsewhere/page.png"))));
    EXPECT_EQ(fileBytes(root.filePath(QStringLiteral("first.txt"))).count(importedLine) +
                  fileBytes(root.filePath(QStringLiteral("second.txt"))).count(importedLine),
              1);
    EXPECT_EQ(filesBelow(libraryFolder + QStringLiteral("/Library/Assets")), 1)
        << "the capture is imported once";
}

INSTANTIATE_TEST_SUITE_P(TarvelProgram, CaptureImportAtTheEnd,
                         ::testing::Values(EndCase{"asked_to_end", SIGTERM, true},
                                           EndCase{"killed", SIGKILL, false}),
                         [](const ::testing::TestParamInfo<EndCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
