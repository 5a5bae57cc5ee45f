/*
 * Checks how memory pressure levels are read from Linux kernel texts and how a watcher hands them
 * to its handler. Two parameterised suites feed literal texts to the static parsers, where nullopt
 * means that a text gives no level. The watcher tests collect handler calls in Reports, filled on
 * the watcher's thread and read on the test's. Polling runs on a manual clock, so the test must
 * wait until a poll has scheduled the next one before it advances the time.
 */
#include "library/memorypressurewatcher.h"

#include "platform/manualclock.h"
#include "support/waituntil.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using namespace tarvel;

namespace {

using Level = MemoryPressureLevel;

// What the handler saw, from the watcher's thread.
struct Reports {
    // One lock covers both lists, so a level and its thread stay at the same index.
    void record(Level level) {
        std::lock_guard lock(mutex);
        levels.push_back(level);
        threads.push_back(QThread::currentThread());
    }
    std::vector<Level> snapshot() {
        std::lock_guard lock(mutex);
        return levels;
    }

    std::mutex mutex;
    std::vector<Level> levels;
    std::vector<QThread *> threads;
};

struct TextCase {
    // Becomes the suffix of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char *name;
    QByteArray text;
    std::optional<Level> level;
};

class PressureStallTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PressureStallTest, reads_the_level_from_ten_second_stall_averages) {
    EXPECT_EQ(MemoryPressureWatcher::levelFromPressureStall(GetParam().text), GetParam().level);
}

// The warning limit is pinned from both sides: 9.99 on the some line is normal, 10.00 is a
// warning. The avg60=30.00 in some_below shows that the longer average does not count. Without a
// some line there is no level, even at 50.00 on the full line.
INSTANTIATE_TEST_SUITE_P(
    Texts, PressureStallTest,
    ::testing::Values(
        TextCase{"idle",
                 "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                 "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
                 Level::normal},
        TextCase{
            "some_below",
            "some avg10=9.99 avg60=30.00 avg300=0.00 total=5\nfull avg10=5.00 avg60=0 avg300=0 total=1\n",
            Level::normal},
        TextCase{
            "some_stalls",
            "some avg10=10.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=2.00 avg60=0 avg300=0 total=1\n",
            Level::warning},
        TextCase{
            "all_stall",
            "some avg10=35.50 avg60=1.00 avg300=0.00 total=5\nfull avg10=12.25 avg60=0 avg300=0 total=1\n",
            Level::critical},
        TextCase{"no_full_line", "some avg10=20.00 avg60=1.00 avg300=0.00 total=5\n", Level::warning},
        TextCase{"no_some_line", "full avg10=50.00 avg60=0 avg300=0 total=1\n", std::nullopt},
        TextCase{"empty", "", std::nullopt}, TextCase{"garbled", "some avg10=lots\n", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

class MemInfoTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MemInfoTest, reads_the_level_from_the_share_of_available_memory) {
    EXPECT_EQ(MemoryPressureWatcher::levelFromMemInfo(GetParam().text), GetParam().level);
}

// The share is MemAvailable over MemTotal: 100000 of 1000000 is ten percent and still normal, one
// kB less is a warning. A tiny MemFree does not lower the level, and a total of zero gives none.
INSTANTIATE_TEST_SUITE_P(
    Texts, MemInfoTest,
    ::testing::Values(
        TextCase{"plenty", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n",
                 Level::normal},
        TextCase{"ten_percent", "MemTotal: 1000000 kB\nMemAvailable: 100000 kB\n", Level::normal},
        TextCase{"below_ten_percent", "MemTotal: 1000000 kB\nMemAvailable: 99999 kB\n", Level::warning},
        TextCase{"below_five_percent", "MemTotal: 1000000 kB\nMemAvailable: 49999 kB\n", Level::critical},
        TextCase{"no_available_line", "MemTotal: 1000000 kB\nMemFree: 10 kB\n", std::nullopt},
        TextCase{"zero_total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
        TextCase{"empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MemoryPressureWatcher, report_runs_the_handler_on_its_own_thread_before_returning) {
    Reports reports;
    MemoryPressureWatcher watcher(QStringLiteral("test-pressure"),
                                  [&](Level level) { reports.record(level); });

    watcher.report(Level::warning);
    // The same level must reach the handler again; report() does not drop repeats as polling does.
    watcher.report(Level::warning);

    EXPECT_EQ(reports.snapshot(), (std::vector{Level::warning, Level::warning}));
    ASSERT_EQ(reports.threads.size(), 2u);
    EXPECT_NE(reports.threads.front(), QThread::currentThread());
    EXPECT_EQ(reports.threads.front()->objectName(), QStringLiteral("test-pressure"));
}

TEST(MemoryPressureWatcher, polling_reports_each_change_of_level_once) {
    ManualClock clock;
    Reports reports;
    const std::vector readings{Level::normal,   Level::warning, Level::warning, Level::critical,
                               Level::critical, Level::warning, Level::normal,  Level::normal};
    std::atomic<size_t> reads = 0;
    MemoryPressureWatcher watcher(QStringLiteral("test-pressure"),
                                  [&](Level level) { reports.record(level); });

    // The index stops at the last reading, so a surplus poll would show as a wrong count instead
    // of an exception from at().
    watcher.startPolling(clock, 500ms,
                         [&] { return readings.at(std::min<size_t>(reads++, readings.size() - 1)); });
    for (size_t read = 1; read <= readings.size(); ++read) {
        // Each poll reads once and then schedules the next one.
        ASSERT_TRUE(test::waitUntil([&] { return reads == read && clock.pendingCount() == 1; }));
        if (read < readings.size())
            clock.advance(500ms);
    }
    watcher.stopPolling();

    // The leading normal is not reported, so polling starts from normal; the repeats among the
    // eight readings leave four changes.
    EXPECT_EQ(reports.snapshot(),
              (std::vector{Level::warning, Level::critical, Level::warning, Level::normal}));
    // Twenty intervals pass, yet no further read may happen.
    clock.advance(10s);
    EXPECT_EQ(reads, readings.size());
}

} // namespace
