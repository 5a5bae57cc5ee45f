/*
 * Crashes a forked child on purpose, once per listed signal, and then reads in the parent the
 * report the child left on disk. The child installs the reporter and calls the crash function of
 * its case; the parent checks how the child died and inspects the folder both share. The text is
 * checked directly and once more through the diagnostics report's collector. The last test stays
 * in one process and covers an install that must fail.
 */
#include "platform/crashreporter.h"
#include "services/diagnosticsreport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace tarvel {
namespace {

struct FatalCase {
    const char *name;
    int signal;
    void (*crash)();
};

// Left unchecked by the undefined-behaviour sanitizer, which would end the process first: the write through
// null is the point, and must end in SIGSEGV.
__attribute__((no_sanitize("null"))) void writeThroughNull() {
    // The pointee is volatile so that the store counts as an observable access and is not dropped
    // as dead code.
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

void abortProcess() { std::abort(); }

void raiseBusError() { ::raise(SIGBUS); }

class CrashReporterDeathTest : public ::testing::TestWithParam<FatalCase> {
protected:
    // Forked, not started again: the child must write into this test's folder.
    CrashReporterDeathTest() : m_style(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "fast"); }
    ~CrashReporterDeathTest() override { GTEST_FLAG_SET(death_test_style, m_style); }

    QTemporaryDir root;

private:
    // Filled in the initialiser list, before the constructor body sets "fast", so the destructor
    // can give later tests the style they had.
    std::string m_style;
};

TEST_P(CrashReporterDeathTest, a_crash_leaves_a_report_that_the_diagnostics_report_shows) {
    const FatalCase &c = GetParam();
    const QString folder = root.filePath(QStringLiteral("CrashReports"));

    // If the install fails the child reaches the end of the block alive, which fails the
    // expectation. The child must also die of the signal itself: a handler that wrote the report
    // and then exited with a code would not match.
    EXPECT_EXIT(
        {
            if (CrashReporter::install(folder, QStringLiteral("Tarvel"), QStringLiteral("1.2.3 (45)")))
                c.crash();
        },
        ::testing::KilledBySignal(c.signal), "");

    const QStringList reports = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Tarvel-")) && reports[0].endsWith(QStringLiteral(".crash")))
        << reports[0].toStdString();
    QFile file(QDir(folder).filePath(reports[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString signalLine = QStringLiteral("Signal    : %1 (%2)").arg(QLatin1String(c.name)).arg(c.signal);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tarvel crash report\nVersion   : 1.2.3 (45)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(signalLine)) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Time      : \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))));
    // Without the heading the section is empty and counts 0; with it, more than two line ends mean
    // at least three lines follow.
    EXPECT_GT(text.section(QStringLiteral("Backtrace :\n"), 1).count(QLatin1Char('\n')), 2) << "frames listed";

    EXPECT_TRUE(DiagnosticsReport::collectCrashReports(folder, QStringLiteral("Tarvel")).contains(signalLine));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterDeathTest,
                         ::testing::Values(FatalCase{"SIGSEGV", SIGSEGV, writeThroughNull},
                                           FatalCase{"SIGABRT", SIGABRT, abortProcess},
                                           FatalCase{"SIGBUS", SIGBUS, raiseBusError}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CrashReporter, a_crash_folder_that_cannot_be_made_fails_the_install) {
    QTemporaryDir root;
    // A regular file stands where the parent folder would have to be, so the folder cannot be made
    // whatever permissions the tests run with.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(CrashReporter::install(root.filePath(QStringLiteral("file/CrashReports")), QStringLiteral("Tarvel"),
                                        QStringLiteral("1")));
}

} // namespace
} // namespace tarvel
