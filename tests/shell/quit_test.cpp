// Quitting the real program while its text recognition reads large pages: the process ends, and a launch
// made meanwhile never runs beside it. Quitting it while its vision server holds an analysis request it
// never answers: the process ends and leaves no server behind. How soon it ends is a figure of quit_bench,
// not a limit here.

#include "support/requiredtool.h"
#include "support/unreadpageslibrary.h"
#include "support/visionserverstandin.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarvel;

namespace {

bool isRunning(const QProcess &process) { return process.state() != QProcess::NotRunning; }

QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
}

TEST(TarvelProgram, quitting_while_pages_are_read_ends_the_process_and_no_launch_runs_beside_it) {
    const QString app = programPath();
    if (!QFileInfo::exists(app))
        SKIP_WITHOUT_TOOL("the tarvel program");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString made =
        test::makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("Scans")));
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const QProcessEnvironment environment = test::unreadPagesProgramEnvironment(root.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstOutput;
    while (!firstOutput.contains("window shown: yes") && first.waitForReadyRead(60000))
        firstOutput += first.readAllStandardOutput();
    ASSERT_TRUE(firstOutput.contains("window shown: yes")) << firstOutput.toStdString();

    // A launch while the first quits: it may hand over to the first, or start once the first is gone.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(app, {});
    ASSERT_TRUE(second.waitForStarted());

    // A bound a busy machine meets: the quit's own time is measured by the benchmark.
    const bool ended = first.waitForFinished(int(test::generousWait.count()));
    const QByteArray secondOutputMeanwhile = second.readAllStandardOutput();
    if (!ended)
        first.kill();
    EXPECT_TRUE(ended) << "the first did not end";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(secondOutputMeanwhile.contains("window shown"))
        << "the second launch ran while the first was still running";

    ASSERT_TRUE(second.waitForFinished(60000)) << "the second launch ended";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_FALSE(isRunning(first));
}

// What the vision server does with the analysis request and with the request to end.
class QuitWithVisionRequestInFlight : public ::testing::TestWithParam<const char *> {};

TEST_P(QuitWithVisionRequestInFlight, ends_the_process_restarts_no_server_and_leaves_none_running) {
    const QString app = programPath();
    if (!QFileInfo::exists(app))
        SKIP_WITHOUT_TOOL("the tarvel program");
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    LibrarySettings analyseAtOpen;
    analyseAtOpen.autoProcessUntaggedOnLibraryOpen = true;
    const QString made = test::makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")),
                                                        root.filePath(QStringLiteral("Scans")), analyseAtOpen);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    QProcessEnvironment environment = test::unreadPagesProgramEnvironment(root.path());
    environment.remove(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH")); // it quits once the request is in flight
    const test::VisionServerStandIn server(root.path(), test::VisionServerStandIn::builtStandIn(),
                                           QString::fromLatin1(GetParam()));
    const QString installed = server.install(environment);
    ASSERT_TRUE(installed.isEmpty()) << installed.toStdString();

    QProcess program;
    test::startProgramLoggingTo(program, app, environment, root.path());
    ASSERT_TRUE(program.waitForStarted());
    const bool inFlight = server.waitForRequest("POST /v1/chat/completions", test::generousWait);
    if (!inFlight)
        program.kill();
    ASSERT_TRUE(inFlight) << "the analysis of a page reached the vision server";
    const qsizetype launchesBeforeQuit = server.launches();
    ASSERT_FALSE(server.runningServers().isEmpty());

    // A request to end from outside takes the window's Quit command, as a desktop logout does.
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(int(test::generousWait.count()));
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // A server the program stopped is gone at once; one it left behind would run on for good.
    EXPECT_TRUE(server.waitUntilNoServerRuns(test::generousWait)) << "a vision server outlived the program";
    for (const qint64 left : server.runningServers())
        ::kill(pid_t(left), SIGKILL);
    EXPECT_EQ(server.launches(), launchesBeforeQuit) << "a vision server was started during the quit";
    QFile output(root.filePath(QStringLiteral("tarvel-output.txt")));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_FALSE(output.readAll().contains("restarting before retry")) << "the request was retried, not cancelled";
    // The text recognizer that read the pages is closed before the program's end, else Tesseract's cache,
    // destroyed at that end, says it leaks the dictionaries the recognizer still holds.
    QFile errors(root.filePath(QStringLiteral("tarvel-errors.txt")));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_FALSE(errors.readAll().contains("LEAK!")) << "the text recognizer was still open at the end";
}

INSTANTIATE_TEST_SUITE_P(TarvelProgram, QuitWithVisionRequestInFlight,
                         ::testing::Values("hang-requests", "hang-requests,ignore-sigterm"));

} // namespace
