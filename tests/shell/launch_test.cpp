#include "support/programenvironment.h"
#include "support/requiredtool.h"
#include "support/unreadpageslibrary.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Processes whose command line or environment names `root`: what the app started and left behind. The
// virtual X server inherits that environment too and is left out.
QStringList processesMentioning(const QString &root) {
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        const QByteArray command = name.open(QIODevice::ReadOnly) ? name.readAll().trimmed() : QByteArray();
        if (command == "Xvfb" || command == "xvfb-run" || command == "xauth")
            continue;
        for (const char *file : {"cmdline", "environ"}) {
            QFile content(QStringLiteral("/proc/%1/%2").arg(pid, QString::fromLatin1(file)));
            if (content.open(QIODevice::ReadOnly) && content.readAll().contains(root.toUtf8()))
                found << pid;
        }
    }
    return found;
}

// The real program under a virtual X server, with its folders in `root`; `extra` is added to its
// environment. False where the program or xvfb-run is missing.
bool startProgram(QProcess &process, const QTemporaryDir &root, const QProcessEnvironment &extra = {}) {
    const QString app = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!QFileInfo::exists(app) || xvfbRun.isEmpty())
        return false;
    QProcessEnvironment environment = tarvel::test::programEnvironment(root.path());
    environment.insert(extra);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1440x900x24"), app});
    return true;
}

// The id of the program's own process among those of its run; empty when it is not running.
QString programProcess(const QTemporaryDir &root) {
    QString program;
    for (const QString &pid : processesMentioning(root.path())) {
        QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().trimmed() == "tarvel")
            program = pid;
    }
    return program;
}

QString logText(const QTemporaryDir &root) {
    QFile log(root.filePath(QStringLiteral("data/Tarvel/logs/app.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Processes of the program's run that are still there once it ended: none may outlive it.
QStringList processesLeftBehind(const QTemporaryDir &root) {
    // Helpers of the X session end on their own within moments; a server left running would stay.
    QStringList left = processesMentioning(root.path());
    for (int attempt = 0; attempt < 300 && !left.isEmpty(); ++attempt) {
        QThread::msleep(100);
        left = processesMentioning(root.path());
    }
    return left;
}

// The real program under a virtual X server: it shows its window with its menus and, closed, quits
// leaving no process of its own behind.
TEST(TarvelProgram, starts_under_xvfb_shows_its_window_and_menus_and_quits_cleanly) {
    QTemporaryDir root;
    QProcessEnvironment exitAfterLaunch;
    exitAfterLaunch.insert(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH"), QStringLiteral("1"));
    QProcess process;
    if (!startProgram(process, root, exitAfterLaunch))
        SKIP_WITHOUT_TOOL("the tarvel program and xvfb-run");
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not quit";
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("window shown: yes"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("menus: File,Edit,View,Window,Help"))) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("data/Tarvel/logs/app.log"))));
    const QStringList left = processesLeftBehind(root);
    EXPECT_TRUE(left.isEmpty()) << "a child process outlived the program: " << left.join(QLatin1Char(' ')).toStdString();
}

// With TARVEL_REPORT_FIRST_PAINT set and no library to reopen, the program reports its first paint once
// and quits: what the launch benchmark times. No grid is reported, as there is no library to lay out.
TEST(TarvelProgram, reports_its_first_paint_for_the_launch_benchmark_and_quits) {
    QTemporaryDir root;
    QProcessEnvironment report;
    report.insert(QStringLiteral("TARVEL_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    QProcess process;
    if (!startProgram(process, root, report))
        SKIP_WITHOUT_TOOL("the tarvel program and xvfb-run");
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not quit";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList reports;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line == "first paint" || line == "grid shown" || line == "thumbnails shown")
            reports << QString::fromLatin1(line);
    EXPECT_EQ(reports, QStringList({QStringLiteral("first paint")}));
}

// With TARVEL_REPORT_MEMORY set, the program reopening a library reports once its grid shows the thumbnails
// of the cells in view, its embeddings are loaded and its search index is built, with the bytes its
// thumbnail cache holds: what the memory benchmark sets apart from the resident memory it reads then.
TEST(TarvelProgram, reports_when_its_memory_has_settled_with_the_thumbnail_cache_bytes) {
    QTemporaryDir root;
    const QString made = tarvel::test::makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")),
                                                                root.filePath(QStringLiteral("Scans")));
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    QProcessEnvironment report;
    report.insert(QStringLiteral("TARVEL_REPORT_MEMORY"), QStringLiteral("1"));
    QProcess process;
    if (!startProgram(process, root, report))
        SKIP_WITHOUT_TOOL("the tarvel program and xvfb-run");
    QByteArray settled;
    const bool reported = tarvel::test::waitUntil(
        [&] {
            process.waitForReadyRead(100);
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("memory settled "))
                    settled = line;
            }
            return !settled.isEmpty();
        },
        std::chrono::seconds(60));
    // The program goes on until it is ended; xvfb-run ends with it.
    const QString program = programProcess(root);
    if (!program.isEmpty())
        ::kill(program.toInt(), SIGTERM);
    if (!process.waitForFinished(60000) && !program.isEmpty())
        ::kill(program.toInt(), SIGKILL);
    ASSERT_TRUE(reported) << process.readAllStandardError().toStdString();
    // Three page thumbnails of 200 pixels' width, decoded.
    EXPECT_GE(settled.mid(int(qstrlen("memory settled "))).toLongLong(), 3 * 200 * 200 * 4 / 2) << settled.toStdString();
}

class TarvelProgramSignal : public testing::TestWithParam<int> {};

// A request to end from outside (SIGTERM from a desktop logout, SIGINT, SIGHUP) runs the same orderly
// shut-down as Quit: the log records it, the program exits with 0 and leaves no process behind.
TEST_P(TarvelProgramSignal, a_termination_signal_ends_the_program_through_its_orderly_shutdown) {
    QTemporaryDir root;
    QProcess process;
    if (!startProgram(process, root))
        SKIP_WITHOUT_TOOL("the tarvel program and xvfb-run");
    // The signals are caught before the launch is logged, so once the line is there the signal is safe.
    ASSERT_TRUE(tarvel::test::waitUntil([&root] { return logText(root).contains(QStringLiteral("App launched")); },
                                        std::chrono::seconds(60)))
        << process.readAllStandardError().toStdString();
    const QString program = programProcess(root);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_EQ(::kill(program.toInt(), GetParam()), 0);

    const bool ended = process.waitForFinished(60000);
    if (!ended)
        ::kill(program.toInt(), SIGKILL); // so a failure leaves no program running
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(logText(root).contains(QStringLiteral("App terminating cleanly"))) << logText(root).toStdString();
    const QStringList left = processesLeftBehind(root);
    EXPECT_TRUE(left.isEmpty()) << "a child process outlived the program: " << left.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, TarvelProgramSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
