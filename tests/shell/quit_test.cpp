// Quitting the real program while its text recognition reads large pages: the process ends, and a launch
// made meanwhile never runs beside it. How soon it ends is a figure of quit_bench, not a limit here.

#include "support/unreadpageslibrary.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

bool isRunning(const QProcess &process) { return process.state() != QProcess::NotRunning; }

TEST(TarvelProgram, quitting_while_pages_are_read_ends_the_process_and_no_launch_runs_beside_it) {
    const QString app = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    if (!QFileInfo::exists(app))
        GTEST_SKIP() << "needs the tarvel program";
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

} // namespace
