// The check every test program runs after each test and each suite (support/descriptorleakcheck.h), run over
// leaks planted where it must find them: this program runs its own planted tests in a process of its own
// and reads what the check told.

#include "support/descriptorleakcheck.h"
#include "support/semaphore.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

extern char **environ;

using namespace tarvel::test;

namespace {

// What the planted tests run in the process of their own: the output of the check, and the program's end.
struct PlantedRun {
    int exitCode = -1;
    QByteArray output;
};

PlantedRun runPlanted(const QString &filter) {
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each leak is waited for before it is told; planted ones never close.
    environment.insert(QStringLiteral("TARVEL_DESCRIPTOR_CHECK_PATIENCE_MS"), QStringLiteral("300"));
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                        QStringLiteral("--gtest_filter=") + filter});
    if (!run.waitForFinished(60000))
        return {};
    return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, run.readAll()};
}

struct Plant {
    const char *test;
    const char *told;
};

void PrintTo(const Plant &plant, std::ostream *out) {
    *out << plant.test;
}

class DescriptorLeakCheckTest : public ::testing::TestWithParam<Plant> {};

} // namespace

// Each planted leak fails its program with a line that names it.
TEST_P(DescriptorLeakCheckTest, finds_a_leak_planted_there) {
    const PlantedRun run = runPlanted(QString::fromLatin1(GetParam().test));
    EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(GetParam().told)) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Plants, DescriptorLeakCheckTest,
    ::testing::Values(
        Plant{"DISABLED_PlantedInATest.an_event_wake_up_of_no_new_thread", "-> anon_inode:[eventfd]"},
        Plant{"DISABLED_PlantedInATest.a_pipe", "-> pipe:["},
        Plant{"DISABLED_PlantedInASuiteSetUp.*", "DISABLED_PlantedInASuiteSetUp left open: descriptor"},
        Plant{"DISABLED_PlantedInATest.a_child_process_left_running", "still running"},
        Plant{"DISABLED_PlantedInATest.a_socket_closed_before_it_left_its_epoll_set",
              "still watches closed descriptor"}),
    [](const ::testing::TestParamInfo<Plant> &info) {
        const QByteArray test(info.param.test);
        return test.mid(test.lastIndexOf('.') + 1).replace('*', "set_up").toStdString();
    });

// What the framework keeps beside its owner, a file held from before that was replaced meanwhile (as
// CTest's log, which a test program inherits), and the wake-up of a thread a former test started, which
// opens it only once the next test has begun, are no leak.
TEST(DescriptorLeakCheck, passes_what_is_kept_by_its_owner) {
    const PlantedRun run = runPlanted(QStringLiteral("DISABLED_Kept*.*"));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 4 tests.")) << run.output.toStdString();
}

namespace {

// The planted leaks, run only by the tests above.

TEST(DISABLED_PlantedInATest, an_event_wake_up_of_no_new_thread) {
    ASSERT_GE(::eventfd(0, EFD_CLOEXEC), 0);
}

TEST(DISABLED_PlantedInATest, a_pipe) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
}

TEST(DISABLED_PlantedInATest, a_child_process_left_running) {
    pid_t child = 0;
    const char *arguments[] = {"sleep", "5", nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char **>(arguments), environ), 0);
}

// As a stream closed before its notifier let go of it, while a child process between its fork and its exec
// holds a copy of the socket.
TEST(DISABLED_PlantedInATest, a_socket_closed_before_it_left_its_epoll_set) {
    static const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    static const int copy = ::dup(ends[0]);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = ends[0];
    ASSERT_EQ(::epoll_ctl(epoll, EPOLL_CTL_ADD, ends[0], &event), 0);
    ::close(ends[0]);
    ::close(ends[1]);
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, ends[0], &event);
    ASSERT_GE(copy, 0);
}

class DISABLED_PlantedInASuiteSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()); }
    static inline std::array<int, 2> ends{};
};

TEST_F(DISABLED_PlantedInASuiteSetUp, holds_nothing_of_its_own) {
    EXPECT_GE(ends[0], 0);
}

// The pool keeps its thread, idle, for half a minute after the task.
TEST(DISABLED_KeptByItsOwner, the_event_wake_up_of_a_pool_thread_started_meanwhile) {
    std::atomic<bool> ran{false};
    QThreadPool::globalInstance()->start([&ran] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
}

// A thread of a former test's work that is still on its way to its event dispatcher when the next test
// begins: it runs all the while (as a thread a pool has just started waits for a core on a busy machine),
// and opens its wake-up only once that test runs.
class DISABLED_KeptByAThreadStillStarting : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        done.release();
        thread.join();
    }
    static inline std::atomic<bool> nextTestRuns{false};
    static inline std::atomic<bool> opened{false};
    static inline Semaphore done;
    static inline std::thread thread;
};

TEST_F(DISABLED_KeptByAThreadStillStarting, a_former_test_starts_it) {
    thread = std::thread([] {
        while (!nextTestRuns)
            ;
        const int wakeUp = ::eventfd(0, EFD_CLOEXEC);
        opened = true;
        done.acquire();
        ::close(wakeUp);
    });
}

TEST_F(DISABLED_KeptByAThreadStillStarting, the_next_test_sees_it_open_its_wake_up) {
    nextTestRuns = true;
    ASSERT_TRUE(waitUntil([] { return opened.load(); }));
}

class DISABLED_KeptFromBefore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        log = std::make_unique<QFile>(folder->filePath(QStringLiteral("run.log")));
        log->open(QIODevice::WriteOnly);
    }
    static void TearDownTestSuite() {
        log.reset();
        folder.reset();
    }
    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline std::unique_ptr<QFile> log;
};

TEST_F(DISABLED_KeptFromBefore, a_file_replaced_meanwhile) {
    QFile replacement(folder->filePath(QStringLiteral("next.log")));
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.close();
    ASSERT_EQ(::rename(qPrintable(replacement.fileName()), qPrintable(log->fileName())), 0);
}

} // namespace
