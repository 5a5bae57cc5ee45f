// The check every test program runs after each test (support/childprocessreportcheck.h), over a fault
// planted in a program a test starts: the sanitizer self-test's program, made to race under
// ThreadSanitizer, or to leak or overflow a signed integer under AddressSanitizer and
// UndefinedBehaviorSanitizer. This program runs the planted test in a process of its own and reads what the
// check told. Only a sanitizer build's programs report, so a plain build skips it.

#include "platform/threadsanitizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A fault the self-test's program plants, and the words its tool's report opens with.
struct PlantedFault {
    const char *name;
    const char *reported;
};

#if TARVEL_THREAD_SANITIZER
const std::vector<PlantedFault> plantedFaults{
    {"race-read-by-the-starting-thread", "WARNING: ThreadSanitizer: data race"}};
#elif defined(__SANITIZE_ADDRESS__)
// UndefinedBehaviorSanitizer checks the same build, with a runtime of its own under GCC.
const std::vector<PlantedFault> plantedFaults{
    {"leak-in-queued-call", "ERROR: LeakSanitizer: detected memory leaks"},
    {"signed-overflow", "runtime error: signed integer overflow"}};
#else
const std::vector<PlantedFault> plantedFaults;
#endif

// The planted test: starts the faulty program with the fault PLANTED_FAULT names and, as most tests that
// start a program, reads neither what it wrote on its standard error nor how it ended.
TEST(DISABLED_PlantedInAChild, a_fault_its_tool_reports) {
    QProcess child;
    child.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sanitizer-self-test")),
                {QString::fromLocal8Bit(qgetenv("PLANTED_FAULT"))});
    ASSERT_TRUE(child.waitForFinished(60000));
}

} // namespace

TEST(ChildProcessReportCheck, fails_a_test_whose_child_reported_a_fault) {
    if (plantedFaults.empty())
        GTEST_SKIP() << "only a sanitizer build's programs report faults";
    for (const PlantedFault &fault : plantedFaults) {
        SCOPED_TRACE(fault.name);
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLANTED_FAULT"), QString::fromLatin1(fault.name));
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=DISABLED_PlantedInAChild.*")});
        ASSERT_TRUE(run.waitForFinished(300000));
        const QByteArray output = run.readAll();
        EXPECT_NE(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("a program the test started reported a fault")) << output.toStdString();
        EXPECT_TRUE(output.contains(fault.reported)) << output.toStdString();
    }
}
