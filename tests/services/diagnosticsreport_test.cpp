/*
 * Builds diagnostics reports from files in a temporary folder and compares the text, then checks
 * the parsing behind the system details. The fixture supplies only paths, fixed system values and
 * a stopped clock; each test creates the logs and crash files it wants found, so whatever it
 * leaves out exercises the report's placeholder texts. The system tests pass sample text to the
 * parsers, and one last test asks the real machine.
 */
#include "services/diagnosticsreport.h"
#include "platform/manualclock.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// The parent folder must exist already, as QFile makes none. A failed ASSERT returns from this
// helper only, so the calling test is marked failed but runs on. The bytes are flushed when the
// file closes on return.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DiagnosticsReportTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    DiagnosticsReport::Sources sources() const {
        return {SystemInfo{QStringLiteral("1.2.0"), QStringLiteral("42"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                           QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor"), QStringLiteral("16384 MB")},
                path(QStringLiteral("logs/app.log")), path(QStringLiteral("logs/app.prev.log")), crashFolder,
                QStringLiteral("Tarvel")};
    }

    QTemporaryDir dir;
    // Initialised through path(), which reads dir, so it must stay declared after dir.
    QString crashFolder = path(QStringLiteral("CrashReports"));
    ManualClock clock{QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7), Qt::UTC)};
};

} // namespace

TEST_F(DiagnosticsReportTest, the_report_lists_the_system_then_both_logs_then_the_crash_reports) {
    QDir().mkpath(path(QStringLiteral("logs")));
    // Made but left empty, which gives "(none)" at the end; a folder that does not exist gives a
    // different text, as the next test shows.
    QDir().mkpath(crashFolder);
    writeFile(path(QStringLiteral("logs/app.log")), "[INFO] now\n");
    writeFile(path(QStringLiteral("logs/app.prev.log")), "[INFO] before\n");

    EXPECT_EQ(DiagnosticsReport::build(sources(), clock),
              QStringLiteral("=====================================\n"
                             "Tarvel Diagnostics Report\n"
                             "=====================================\n"
                             "Generated : 2026-01-31T09:05:07Z\n"
                             "App       : 1.2.0 (42)\n"
                             "OS        : Debian GNU/Linux 12 (bookworm)\n"
                             "CPU       : AMD Ryzen 7 5800X 8-Core Processor\n"
                             "Memory    : 16384 MB\n"
                             "=====================================\n"
                             "\n=== CURRENT SESSION LOG ===\n[INFO] now\n"
                             "\n\n=== PREVIOUS SESSION LOG ===\n[INFO] before\n"
                             "\n\n=== CRASH REPORTS (last 2) ===\n(none)"));
}

// Neither folder is created here. The two logs have different placeholders: "(no log)" for the
// current session and "(none)" for the previous one.
TEST_F(DiagnosticsReportTest, missing_logs_and_an_unlistable_crash_folder_are_said_in_their_place) {
    const QString report = DiagnosticsReport::build(sources(), clock);
    EXPECT_TRUE(report.contains(QStringLiteral("=== CURRENT SESSION LOG ===\n(no log)\n\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("=== PREVIOUS SESSION LOG ===\n(none)\n\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("=== CRASH REPORTS (last 2) ===\n(could not read crash reports)")));
}

// The name prefix first drops Other- and the lower-case tarvel-, although their dates are the
// latest. Of the three left, 2026-01-05 and 2026-01-03 sort last. The 2025-12-31 file is written
// after both, so choosing by modification time would give another result.
TEST_F(DiagnosticsReportTest, the_two_reports_whose_names_sort_last_come_newest_first) {
    QDir().mkpath(crashFolder);
    writeFile(crashFolder + QStringLiteral("/Tarvel-2026-01-03.crash"), "third of January");
    writeFile(crashFolder + QStringLiteral("/Tarvel-2026-01-05.crash"), "fifth of January");
    writeFile(crashFolder + QStringLiteral("/Tarvel-2025-12-31.crash"), "new year's eve");
    writeFile(crashFolder + QStringLiteral("/Other-2026-02-01.crash"), "another program");
    writeFile(crashFolder + QStringLiteral("/tarvel-2026-03-01.crash"), "letter case counts");

    EXPECT_EQ(DiagnosticsReport::collectCrashReports(crashFolder, QStringLiteral("Tarvel")),
              QStringLiteral("fifth of January\n\n--- next crash report ---\n\nthird of January"));
}

TEST_F(DiagnosticsReportTest, a_single_report_stands_alone_and_an_unreadable_one_is_left_out) {
    QDir().mkpath(crashFolder);
    writeFile(crashFolder + QStringLiteral("/Tarvel-1.crash"), "the only one");
    EXPECT_EQ(DiagnosticsReport::collectCrashReports(crashFolder, QStringLiteral("Tarvel")),
              QStringLiteral("the only one"));

    // A folder cannot be read as a report; the next name is not taken in its place.
    QDir().mkpath(crashFolder + QStringLiteral("/Tarvel-2.crash"));
    // The separator stands only between reports that were read, so the folder leaves neither a gap
    // nor a stray separator.
    EXPECT_EQ(DiagnosticsReport::collectCrashReports(crashFolder, QStringLiteral("Tarvel")),
              QStringLiteral("the only one"));
}

TEST(DiagnosticsReportNameTest, the_proposed_name_carries_the_local_date_hour_and_minute) {
    // Built without a time zone, the value is local time, so the expected name is the same on
    // machines in any zone. The 59 seconds are cut, not rounded up to 0906.
    const QDateTime fivePastNine(QDate(2026, 1, 31), QTime(9, 5, 59));
    EXPECT_EQ(DiagnosticsReport::proposedFileName(fivePastNine), QStringLiteral("tarvel-diagnostics-2026-01-31-0905.log"));
}

TEST(SystemInfoTest, the_os_is_the_distributions_pretty_name_else_its_name_and_version) {
    // PRETTY_NAME comes last in the text and still wins, so the key decides and not the order of
    // lines. Double quotes here and single quotes in the next case are stripped from the values.
    EXPECT_EQ(SystemInfo::osName(QStringLiteral("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                                                "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(SystemInfo::osName(QStringLiteral("# comment\nNAME=Fedora\nVERSION='40'\n")), QStringLiteral("Fedora 40"));
    EXPECT_EQ(SystemInfo::osName(QString()), QString());
}

TEST(SystemInfoTest, the_cpu_is_the_first_model_name) {
    // The second processor carries a different model name, so taking the last match would show up
    // as "other".
    EXPECT_EQ(SystemInfo::cpuModelName(QStringLiteral("processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                                                      "model name\t: AMD Ryzen 7 5800X 8-Core Processor\n"
                                                      "processor\t: 1\nmodel name\t: other\n")),
              QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor"));
    EXPECT_EQ(SystemInfo::cpuModelName(QStringLiteral("processor\t: 0\nCPU part\t: 0xd0c\n")), QString());
}

TEST(SystemInfoTest, memory_is_whole_mebibytes) {
    // The unit is 2^20 bytes despite the MB label: 2^34 / 2^20 = 16384. In the next case the 1023
    // bytes beyond 3 * 2^20 do not change the 3.
    EXPECT_EQ(SystemInfo::memoryText(16ULL << 30), QStringLiteral("16384 MB"));
    EXPECT_EQ(SystemInfo::memoryText((1ULL << 20) * 3 + 1023), QStringLiteral("3 MB"));
}

TEST(SystemInfoTest, this_machine_has_a_system_a_processor_and_memory) {
    const SystemInfo info = SystemInfo::current();
    EXPECT_FALSE(info.os.isEmpty());
    EXPECT_FALSE(info.cpu.isEmpty());
    EXPECT_TRUE(info.memory.endsWith(QStringLiteral(" MB")));
    // The suffix check alone would accept a reading of zero.
    EXPECT_NE(info.memory, QStringLiteral("0 MB"));
}
