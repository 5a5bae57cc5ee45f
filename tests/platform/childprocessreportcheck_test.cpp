// The check every test program runs after each test (support/childprocessreportcheck.h), over a fault
// planted in a program a test starts: the sanitizer self-test's program, made to race under
// ThreadSanitizer or to leak under AddressSanitizer. This program runs the planted test in a process of its
// own and reads what the check told. Only a sanitizer build's programs report, so a plain build skips it.

#include "platform/threadsanitizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

#if TARVEL_THREAD_SANITIZER
constexpr const char *plantedFault = "race-read-by-the-starting-thread";
constexpr const char *faultReported = "WARNING: ThreadSanitizer: data race";
#elif defined(__SANITIZE_ADDRESS__)
constexpr const char *plantedFault = "leak-in-queued-call";
constexpr const char *faultReported = "ERROR: LeakSanitizer: detected memory leaks";
#else
constexpr const char *plantedFault = nullptr;
constexpr const char *faultReported = nullptr;
#endif

// The planted test: starts the faulty program and, as most tests that start a program, reads neither what
// it wrote on its standard error nor how it ended.
TEST(DISABLED_PlantedInAChild, a_fault_its_tool_reports) {
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sanitizer-self-test")),
                {QString::fromLatin1(plantedFault)});
    ASSERT_TRUE(child.waitForFinished(60000));
}

} // namespace

TEST(ChildProcessReportCheck, fails_a_test_whose_child_reported_a_fault) {
    if (!plantedFault)
        GTEST_SKIP() << "only a sanitizer build's programs report faults";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=DISABLED_PlantedInAChild.*")});
    ASSERT_TRUE(run.waitForFinished(300000));
    const QByteArray output = run.readAll();
    EXPECT_NE(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("a program the test started reported a fault")) << output.toStdString();
    EXPECT_TRUE(output.contains(faultReported)) << output.toStdString();
}
