// Quitting the real program while its text recognition reads large pages: the process ends, and a launch
// made meanwhile never runs beside it. Quitting it while its vision server holds an analysis request it
// never answers: the process ends and leaves no server behind. Quitting it as a video's playback starts on
// a machine whose every core is busy: it ends with status 0, every time. How soon it ends is a figure of
// quit_bench, not a limit here.

#include "platform/threadsanitizer.h"
#include "support/ffmpegtool.h"
#include "support/loadedmachine.h"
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

// ---- Quit as a video starts ----

// A library whose one asset is the video `video`, copied in, with a thumbnail for its cell.
QString makeLibraryOfOneVideo(const QString &dataHome, const QString &folder, const QString &video) {
    return test::makeReopenedLibrary(
        dataHome, folder, QStringLiteral("Clips"), {},
        [&video](DatabaseManager &database, const QString &folder, const QDateTime &now) -> QString {
            Asset asset;
            asset.id = Uuid::create();
            asset.name = QStringLiteral("clip");
            asset.fileType = FileType::video;
            asset.filePath = QStringLiteral("2026/03/clip.mp4");
            asset.width = 320;
            asset.height = 180;
            asset.duration = 2;
            asset.dateAdded = now;
            asset.dateModified = now;
            QDir().mkpath(folder + QStringLiteral("/Library/Assets/2026/03"));
            if (!QFile::copy(video, folder + QStringLiteral("/Library/Assets/") + asset.filePath))
                return QStringLiteral("cannot copy the video in");
            QImage frame(320, 180, QImage::Format_RGB32);
            frame.fill(Qt::darkCyan);
            if (!frame.save(ThumbnailFiles::smallFilePath(folder + QStringLiteral("/Library/Thumbnails"), asset.id)))
                return QStringLiteral("cannot save the thumbnail");
            if (!blockingWait(database.insertAsset(asset)))
                return QStringLiteral("cannot record the video");
            return QString();
        });
}

class QuitAsAVideoStarts : public test::VideoFixtureTest {};

// The program, its window driven by a hand of its own (tests/videoclickquit), clicks the video's cell and
// rests the pointer there, and Quit is pressed as soon as the grid's hover scrub has begun to make its
// playback's player: while that playback waits for the media framework to come up. Each launch has caches
// of its own that start empty, as after a fresh launch of a new user, so the framework is slow to come up
// (8 s with every core busy). The quit gave up on the playback's thread after its bound, and the thread
// went on building its player into Qt Multimedia's plugin loader as the program's end destroyed it:
// SIGSEGV in 3 of 10 launches here, 4 of 4 by hand on a busier machine.
TEST_F(QuitAsAVideoStarts, with_every_core_busy_the_program_ends_with_status_0_in_every_launch) {
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarvel-video-click-quit"));
    if (!QFileInfo::exists(program))
        SKIP_WITHOUT_TOOL("the tarvel program with a hand on its window");
    const QString video = path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::writeTestVideo(video, QStringLiteral("testsrc=size=320x180:rate=25:duration=2")));
    const QString made = makeLibraryOfOneVideo(path(QStringLiteral("data")), path(QStringLiteral("Clips")), video);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();

    constexpr int launches = 10;
    QStringList failures;
    const test::LoadedMachine load(2); // two threads a core: with one, the crash came in 1 launch of 10
    for (int launch = 1; launch <= launches; ++launch) {
        QProcessEnvironment environment = test::programEnvironment(path(QString()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache-%1").arg(launch)));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted());
        const bool ended = process.waitForFinished(int((test::generousWait * threadSanitizerSlowdown).count()));
        if (!ended)
            process.kill();
        process.waitForFinished();
        const QString said = QString::fromUtf8(process.readAllStandardOutput());
        if (!said.contains(QStringLiteral("quitting")))
            failures << QStringLiteral("launch %1 never quit: %2").arg(launch).arg(said);
        else if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            failures << QStringLiteral("launch %1 ended %2 with status %3")
                            .arg(launch)
                            .arg(!ended ? QStringLiteral("at the test's bound")
                                 : process.exitStatus() == QProcess::CrashExit ? QStringLiteral("by a crash")
                                                                               : QStringLiteral("by itself"))
                            .arg(process.exitCode());
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << launches << " launches failed:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

} // namespace
