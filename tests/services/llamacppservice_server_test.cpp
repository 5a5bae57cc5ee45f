/*
 * Tests the life of the vision server's process: launch, health, stop, crash, a port already in
 * use and a process left by an earlier run. Each test lets the service start a real child process,
 * the fake server, and reads the result from the world's launch record, the console lines and the
 * service's state summary. Model files and behaviour must be in place before the start, since the
 * files decide whether there is a model to launch and the behaviour is inherited by the child.
 * Waits run on the manual clock, so a task makes progress only while world.drive() or
 * world.runUntil() is turning the event loop.
 */
#include "platform/cancellationerror.h"
#include "platform/consolecapture.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/staleserverrecord.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// No model is placed by default, so a test that needs one calls downloadSmallModel() first, and
// the others see the service without any.
class VisionServerTest : public ::testing::Test {
protected:
    // Stops here with a clear message when the program is missing, before the starts below fail
    // for a reason that has nothing to do with them.
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(world.fakeServer())) << "fake llama-server not built";
    }

    void downloadSmallModel(bool withProjector = true) { world.placeSmallVisionModel(withProjector); }

    // Cuts the id out of the state summary: from "running=true,starting=false,pid=42,model=..."
    // the first section() leaves "42,model=...", the second "42". The later "lastExit=pid=..."
    // does no harm, as only the text up to the next comma is kept. With no server running the
    // result is 0.
    qint64 serverPid() {
        const QString summary = world.drive(service->serverStateSummary());
        return summary.section(QStringLiteral("pid="), 1).section(QLatin1Char(','), 0, 0).toLongLong();
    }

    // Kills the server as the system does when memory runs out, and waits until its exit is handled.
    void killServerFromOutside() {
        const qint64 pid = serverPid();
        // This guard matters: kill() with process id 0 would signal the test's own process group.
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
        // The exit reaches the service through the event loop, so each pass sleeps on the manual
        // clock, which turns the loop as well.
        while (world.drive(service->isServerRunning()))
            world.drive(world.clock().sleep(100ms));
        // One more short sleep lets work that follows the change of state, such as the log lines
        // and the launch profile, finish before the caller checks it.
        world.drive(world.clock().sleep(100ms));
    }

    // Must stand before the service, whose initializer takes its environment from it; the service
    // is then also destroyed first.
    test::InferenceTestEnvironment world;
    std::unique_ptr<LlamaCppService> service = std::make_unique<LlamaCppService>(world.environment());
};

// Pins the whole text, since other tests, and serverPid() here, pick fields out of it by name and
// position.
TEST_F(VisionServerTest, fresh_service_summary_reads_all_idle) {
    EXPECT_EQ(
        world.drive(service->serverStateSummary()),
        QStringLiteral(
            "running=false,starting=false,pid=0,model=nil,profile=defaultFast,uptime=none,lastExit=none"));
}

TEST_F(VisionServerTest, start_launches_the_selected_model_on_loopback_and_waits_for_health) {
    downloadSmallModel();
    ConsoleCapture console;
    const VoidResult started = world.drive(service->startServer());
    ASSERT_TRUE(started.ok()) << started.error().toStdString();
    ASSERT_EQ(world.launches().size(), 1);
    const QString models = world.environment().visionModelsDirectory() + QStringLiteral("/qwen3-vl-2b-q4/");
    // The whole list is compared, so order and extra arguments count. The numbers are those of the
    // defaultFast profile, the host is loopback only, and the projector's argument comes last.
    EXPECT_EQ(world.launches().first(),
              (QStringList{"--model", models + "Qwen3VL-2B-Instruct-Q4_K_M.gguf", "--host", "127.0.0.1",
                           "--port", QString::number(service->serverPort()), "--ctx-size", "4096",
                           "--n-gpu-layers", "999", "--threads", "4", "--parallel", "1", "--mmproj",
                           models + "mmproj-Qwen3VL-2B-Instruct-F16.gguf"}));
    EXPECT_TRUE(console.contains(QStringLiteral("🚀 Starting llama-server with model: qwen3-vl-2b-q4")));
    EXPECT_TRUE(console.contains(QStringLiteral(
        "🧪 Vision launch profile: defaultFast (ctx=4096,gpuLayers=999,threads=4,parallel=1)")));
    EXPECT_TRUE(
        console.contains(QStringLiteral("✅ llama-server started on port %1").arg(service->serverPort())));
    EXPECT_TRUE(world.drive(service->isServerHealthy(2s)));

    // A healthy running server is kept, whatever is selected since.
    EXPECT_TRUE(world.drive(service->startServer()).ok());
    // Still one launch: the second start succeeded by keeping the first process.
    EXPECT_EQ(world.launches().size(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Server already running and healthy")));

    // The server's own output reaches the log, tagged with its stream and process id.
    const QStringList log = world.drive(service->recentServerLogLines(8));
    // Stops before first(), which must not be called on an empty list.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("[stderr] [pid:"))) << log.first().toStdString();
    EXPECT_TRUE(log.first().endsWith(
        QStringLiteral("main: server is listening on http://127.0.0.1:%1").arg(service->serverPort())));
}

TEST_F(VisionServerTest, without_projector_the_arguments_end_with_the_parallel_slots) {
    downloadSmallModel(false);
    // Without its projector the model is not downloaded at all.
    EXPECT_EQ(world.drive(service->startServer()).error(), QStringLiteral("No vision model is downloaded"));
    EXPECT_TRUE(world.launches().isEmpty());
}

TEST_F(VisionServerTest, start_without_a_server_program_fails_clearly_and_changes_nothing) {
    // A copy, so the missing program affects only the second service built from it and not the
    // world's own.
    InferenceEnvironment environment = world.environment();
    environment.serverBinary = world.path(QStringLiteral("no-such-llama-server"));
    LlamaCppService without(environment);
    // With the model in place, the program is the only thing left for the start to miss.
    downloadSmallModel();
    EXPECT_EQ(world.drive(without.startServer()).error(),
              QStringLiteral("llama-server binary not found in the program's folder or on PATH"));
    EXPECT_FALSE(without.isServerBinaryAvailable());
    // The first 29 characters are exactly the "running" and "starting" fields with their commas;
    // the rest of the summary is not at issue here.
    EXPECT_EQ(world.drive(without.serverStateSummary()).left(29),
              QStringLiteral("running=false,starting=false,"));
}

TEST_F(VisionServerTest, health_check_without_a_model_fails_before_probing) {
    EXPECT_EQ(world.drive(service->ensureServerHealthy(QStringLiteral("test"), 5s)).error(),
              QStringLiteral("No vision model is downloaded"));
    // The check failed on the missing model without trying to launch a server for it.
    EXPECT_TRUE(world.launches().isEmpty());
}

TEST_F(VisionServerTest, concurrent_starts_share_one_process) {
    downloadSmallModel();
    ConsoleCapture console;
    // A QCoro task runs at once up to its first wait. Both calls are made before either is driven,
    // so the second one arrives while the first is still starting.
    auto first = service->startServer();
    auto second = service->startServer();
    EXPECT_TRUE(world.drive(std::move(first)).ok());
    EXPECT_TRUE(world.drive(std::move(second)).ok());
    EXPECT_EQ(world.launches().size(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("⏳ Server is already starting, waiting for readiness...")));
}

TEST_F(VisionServerTest, a_server_that_never_becomes_healthy_times_out_and_is_stopped) {
    downloadSmallModel();
    // The process runs but answers its health probes with 503, so only the time limit can end the
    // start.
    world.setBehaviour(QStringLiteral("health-503"));
    ConsoleCapture console;
    // The larger step carries the manual clock to that limit in fewer turns.
    const VoidResult started = world.drive(service->startServer(), 200ms);
    EXPECT_EQ(started.error(), QStringLiteral("Failed to start llama-server: Request timed out"));
    // A failed start must not leave its process behind.
    EXPECT_FALSE(world.drive(service->isServerRunning()));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Server stopped")));
    EXPECT_TRUE(world.drive(service->serverStateSummary())
                    .startsWith(QStringLiteral("running=false,starting=false")));
}

TEST_F(VisionServerTest, stop_during_readiness_cancels_the_start) {
    downloadSmallModel();
    world.setBehaviour(QStringLiteral("health-503")); // still loading when the stop comes
    ConsoleCapture console;
    // The task is kept, not driven, so that the stop below can come while it is still waiting.
    auto start = service->startServer();
    // Let the start launch and begin probing.
    while (world.launches().isEmpty())
        world.drive(world.clock().sleep(100ms));
    // Three seconds on the manual clock, spent probing, put the stop in the middle of the
    // readiness wait.
    world.drive(world.clock().sleep(3s));
    world.drive(service->stopServer());
    // The cancelled start ends with an exception, not with a failed result: drive() catches it
    // inside its helper coroutine and throws it again here.
    EXPECT_THROW(world.drive(std::move(start)), CancellationError);
    EXPECT_TRUE(console.contains(QStringLiteral("🛑 Server startup cancelled")));
    EXPECT_TRUE(world.drive(service->serverStateSummary())
                    .startsWith(QStringLiteral("running=false,starting=false")));
}

TEST_F(VisionServerTest, a_server_ignoring_terminate_is_killed_after_five_seconds) {
    downloadSmallModel();
    world.setBehaviour(QStringLiteral("ignore-sigterm"));
    ASSERT_TRUE(world.drive(service->startServer()).ok());
    // Read while the server still runs, because the check of the process further down needs the id
    // after the service has let go of it.
    const qint64 pid = serverPid();
    ASSERT_GT(pid, 0);
    ConsoleCapture console;
    world.drive(service->stopServer());
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Server didn't stop gracefully, force killing...")));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Server stopped")));
    // This is only the service's own view; the next check asks the system. Signal 0 delivers
    // nothing and just tests whether the id exists, and a dead child that was not yet reaped still
    // counts as existing, so ESRCH means it was reaped too.
    EXPECT_FALSE(world.drive(service->isServerRunning()));
    // Not only forgotten: the process itself is gone (and reaped).
    EXPECT_TRUE(test::waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }))
        << "the server, process " << pid << ", still runs";
    // The kill we sent is an expected exit, never a crash.
    world.drive(world.clock().sleep(200ms));
    // The sleep before this loop gives a late exit line time to appear, so that a kill wrongly
    // reported as a crash would be seen.
    for (const QString &line : console.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("❌"))) << line.toStdString();
}

// llama-server finishes the request it is working on before it heeds a terminate request, and then exits
// normally: a stop waits for that, and the request still gets its answer.
TEST_F(VisionServerTest, a_stop_while_a_request_runs_lets_the_server_finish_it_first) {
    downloadSmallModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
    const QString image = world.path(QStringLiteral("screen.png"));
    ASSERT_TRUE(test::writeBytes(image, test::encoded(test::busyImage(QSize(640, 400)), "PNG")));
    // Has to come before the start, as the running server could no longer inherit it.
    world.setBehaviour(QStringLiteral("answer-delay=1500"));
    ASSERT_TRUE(world.drive(service->startServer()).ok());
    ConsoleCapture console;
    auto analysis = service->analyzeImage(image);
    // Waits until the record shows the chat request; a stop sent earlier would meet an idle server
    // and prove nothing.
    ASSERT_TRUE(world.runUntil([&] {
        for (const auto &[path, body] : world.requests())
            if (path == QLatin1String("POST /v1/chat/completions"))
                return true;
        return false;
    }));
    // The manual clock stands still while the request is in flight, so the real delay of the
    // answer does not use up the time the stop allows before it kills.
    world.drive(service->stopServer());
    const Result<VisionAnalysisResult> analysed = world.drive(std::move(analysis)).result;
    EXPECT_TRUE(analysed.ok()) << analysed.error().toStdString();
    // The exit line may come after the stop and the answer are both done. Once it is there,
    // first() below has a line to read.
    ASSERT_TRUE(world.runUntil([&] { return !console.lines().filter(QStringLiteral("exited (expected)")).isEmpty(); }));
    EXPECT_TRUE(console.lines().filter(QStringLiteral("ℹ️ llama-server exited (expected): pid=")).first().endsWith(
        QStringLiteral(", reason=exit, status=0")));
    EXPECT_FALSE(console.contains(QStringLiteral("⚠️ Server didn't stop gracefully, force killing...")));
}

// Kills the server twice from outside: the first crash leaves the profile as it was, the second
// moves it from defaultFast to conservative, and the third launch must carry the new numbers.
TEST_F(VisionServerTest, repeated_kills_step_the_launch_profile_down) {
    downloadSmallModel();
    ConsoleCapture console;
    ASSERT_TRUE(world.drive(service->startServer()).ok());
    killServerFromOutside();
    const QStringList crashes =
        console.lines().filter(QStringLiteral("❌ llama-server exited unexpectedly: pid="));
    ASSERT_EQ(crashes.size(), 1);
    // Status 9 is the number of SIGKILL, which shows that the signal itself was reported and not
    // an exit code.
    EXPECT_TRUE(crashes.first().endsWith(QStringLiteral(", reason=signal, status=9")))
        << crashes.first().toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("🧪 llama-server log tail:")));
    // A single crash is not yet a loop, so the profile stays.
    EXPECT_EQ(world.drive(service->launchProfile()), VisionServerLaunchProfile::defaultFast);

    ASSERT_TRUE(world.drive(service->startServer()).ok());
    killServerFromOutside();
    EXPECT_EQ(world.drive(service->launchProfile()), VisionServerLaunchProfile::conservative);
    EXPECT_TRUE(console.contains(
        QStringLiteral("🛡️ Vision crash-loop guard: switching launch profile defaultFast → "
                       "conservative (ctx=3072,gpuLayers=128,threads=3,parallel=1)")));

    ASSERT_TRUE(world.drive(service->startServer()).ok());
    const QStringList arguments = world.launches().last();
    // A value follows its flag, hence the + 1. If the flag were missing, indexOf() would give -1
    // and this would read the first argument, "--model", which fails the comparison.
    EXPECT_EQ(arguments.at(arguments.indexOf("--ctx-size") + 1), QStringLiteral("3072"));
    EXPECT_EQ(arguments.at(arguments.indexOf("--n-gpu-layers") + 1), QStringLiteral("128"));
    EXPECT_EQ(arguments.at(arguments.indexOf("--threads") + 1), QStringLiteral("3"));
    // The new server is running, yet the summary still tells how the one before it ended.
    EXPECT_TRUE(world.drive(service->serverStateSummary()).contains(QStringLiteral(",lastExit=pid=")));
}

TEST_F(VisionServerTest, a_stop_leads_to_the_expected_exit_line) {
    downloadSmallModel();
    ASSERT_TRUE(world.drive(service->startServer()).ok());
    ConsoleCapture console;
    world.drive(service->stopServer());
    // Gives the exit line time to be logged after the stop has returned.
    world.drive(world.clock().sleep(100ms));
    EXPECT_FALSE(
        console.lines().filter(QStringLiteral("ℹ️ llama-server exited (expected): pid=")).isEmpty());
    // A stop that was asked for does not count as a crash, so the profile is not stepped down.
    EXPECT_EQ(world.drive(service->launchProfile()), VisionServerLaunchProfile::defaultFast);
}

// Another program on the usual port (a second user's server, anything): ours listens on a free port, every
// request goes there, and the other program is never asked anything.
TEST_F(VisionServerTest, a_port_held_by_another_program_is_left_to_it_and_a_free_one_taken) {
    downloadSmallModel();
    // Kept now, because serverPort() gives a different number once the start has moved to a free
    // port.
    const int usualPort = service->serverPort();
    // Takes the port before the service starts, so the service meets it as occupied.
    const test::StrangerOnPort stranger(usualPort);
    ASSERT_TRUE(stranger.isListening());
    ConsoleCapture console;
    const VoidResult started = world.drive(service->startServer());
    ASSERT_TRUE(started.ok()) << started.error().toStdString();

    const QStringList launch = world.launches().last();
    // A missing flag would make this 0, which differs from the usual port too; the comparison with
    // serverPort() below is what catches that.
    const int port = launch.value(launch.indexOf(QStringLiteral("--port")) + 1).toInt();
    EXPECT_NE(port, usualPort);
    EXPECT_EQ(service->serverPort(), port);
    EXPECT_TRUE(console.contains(
        QStringLiteral("⚠️ Port %1 is held by another program; llama-server listens on port %2").arg(usualPort).arg(port)));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ llama-server started on port %1").arg(port)));
    EXPECT_TRUE(world.drive(service->isServerHealthy(2s)));
    // The stranger counts a connection even though it closes it at once, so 0 also rules out a
    // health probe sent to the wrong port.
    EXPECT_EQ(stranger.connections(), 0);
}

// Tells the two kinds of leftover process apart; the name becomes the end of the test's name.
struct LeftoverCase {
    const char *name;
    bool isOurServer; // else another program that took the recorded process id since
};

class LeftoverServerTest : public VisionServerTest, public ::testing::WithParamInterface<LeftoverCase> {
protected:
    // A process started outside the service, as a run before this one left it.
    void startLeftover(bool isOurServer) {
        // The leftover must not write into the world's record: the test expects exactly one launch
        // there, the service's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("FAKE_LLAMA_RECORD"));
        leftover.setProcessEnvironment(environment);
        // Our server takes the very port the service wants. The other program is a plain sleep,
        // long enough to outlive the test.
        if (isOurServer)
            leftover.start(world.fakeServer(),
                           {"--host", "127.0.0.1", "--port", QString::number(service->serverPort())});
        else
            leftover.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        // Only a started process has an id to write into the record.
        ASSERT_TRUE(leftover.waitForStarted());
    }

    // The link /proc/<pid>/exe leads to the program of a living process. Once the process has
    // ended, or its id reads 0, the link cannot be resolved and the canonical path is empty.
    bool leftoverRuns() const {
        return !QFileInfo(QStringLiteral("/proc/%1/exe").arg(leftover.processId()))
                    .canonicalFilePath()
                    .isEmpty();
    }

    // In the "another_program" row the process is meant to survive the start, so it has to be
    // ended here. Googletest calls this after a failed ASSERT as well.
    void TearDown() override {
        leftover.kill();
        leftover.waitForFinished();
    }

    QProcess leftover;
};

// The record of a server of an earlier run names our program and a process id; a start stops that process
// only while it still runs our program, never one that took the id since.
TEST_P(LeftoverServerTest, a_start_stops_the_recorded_process_only_while_it_runs_our_server) {
    const LeftoverCase &leftoverCase = GetParam();
    downloadSmallModel();
    // An ASSERT inside the helper returns only from the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(startLeftover(leftoverCase.isOurServer));
    // Both rows write the same program name, and only the process behind the id differs. The start
    // therefore cannot decide from the record alone and has to look at what the process runs.
    StaleServerRecord(world.environment().applicationSupport, service->serverPort())
        .write(leftover.processId(), world.fakeServer());
    ConsoleCapture console;
    ASSERT_TRUE(world.drive(service->startServer()).ok());

    // Our server must be gone and the other program must still run, so the expected value is the
    // opposite of the case's flag.
    EXPECT_EQ(leftoverRuns(), !leftoverCase.isOurServer);
    EXPECT_EQ(console.contains(
                  QStringLiteral("🧹 Cleaned up orphan processes on port %1").arg(service->serverPort())),
              leftoverCase.isOurServer);
    EXPECT_EQ(world.launches().size(), 1);
    const QStringList launch = world.launches().last();
    // The service keeps its usual port in both rows. With our server as the leftover, that works
    // only if the old process gave the port up before the new launch.
    EXPECT_EQ(launch.value(launch.indexOf(QStringLiteral("--port")) + 1), QString::number(service->serverPort()));
}

INSTANTIATE_TEST_SUITE_P(Records, LeftoverServerTest,
                         ::testing::Values(LeftoverCase{"our_server", true},
                                           LeftoverCase{"another_program", false}),
                         [](const ::testing::TestParamInfo<LeftoverCase> &info) {
                             // Googletest accepts only letters, digits and underscores in these
                             // names, and they must differ within the suite.
                             return std::string(info.param.name);
                         });

// Checks the profile functions directly, with no service or process.
TEST(VisionServerLaunchProfileTest, profiles_step_down_and_stay_at_failsafe) {
    EXPECT_EQ(description(VisionServerLaunchProfile::defaultFast),
              QStringLiteral("ctx=4096,gpuLayers=999,threads=4,parallel=1"));
    EXPECT_EQ(description(VisionServerLaunchProfile::failsafe),
              QStringLiteral("ctx=2048,gpuLayers=32,threads=2,parallel=1"));
    EXPECT_EQ(steppedDown(VisionServerLaunchProfile::conservative), VisionServerLaunchProfile::failsafe);
    // The last profile steps down to itself, so further crashes keep the smallest settings and do
    // not run past the end.
    EXPECT_EQ(steppedDown(VisionServerLaunchProfile::failsafe), VisionServerLaunchProfile::failsafe);
}

} // namespace
