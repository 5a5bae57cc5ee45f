// Quitting while both local servers answer a request, and ignore their terminate request: the quit cancels
// the requests, restarts nothing and leaves no server behind.

#include "platform/cancellationerror.h"
#include "platform/consolecapture.h"
#include "services/inferenceshutdown.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/textembeddingservice.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

template <typename T> struct Outcome {
    bool done = false;
    bool cancelled = false;
};

template <typename T> QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        co_await std::move(task);
    } catch (const CancellationError &) {
        outcome->cancelled = true;
    }
    outcome->done = true;
}

TEST(InferenceShutDown, quitting_cancels_requests_in_flight_starts_nothing_and_kills_servers_that_linger) {
    test::InferenceTestEnvironment world;
    ASSERT_TRUE(QFileInfo::exists(world.fakeServer())) << "fake llama-server not built";
    world.placeSmallVisionModel();
    world.placeEmbeddingModel();
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
    const QString image = world.path(QStringLiteral("screen.png"));
    ASSERT_TRUE(test::writeBytes(image, test::encoded(test::busyImage(QSize(640, 400)), "PNG")));
    // Both servers take the requests and never answer them, and shrug off a terminate request.
    world.setBehaviour(QStringLiteral("hang-requests,ignore-sigterm"));
    LlamaCppService vision(world.environment());
    TextEmbeddingService embedding(world.environment());

    const auto requested = [&world](const QString &path) {
        for (const auto &[received, body] : world.requests())
            if (received == path)
                return true;
        return false;
    };
    // Both servers started before either request: a request the server holds is work in flight, during
    // which the test's clock stands still, so a server still starting when the other's request was held
    // waited for good for its readiness poll (seen once beside a whole run's load).
    ASSERT_TRUE(world.drive(vision.startServer()));
    ASSERT_TRUE(world.drive(embedding.startServer()));
    auto analysis = std::make_shared<Outcome<LlamaCppService::Analysis>>();
    record(vision.analyzeImage(image), analysis);
    auto embeddingRequest = std::make_shared<Outcome<Result<EmbeddingVector>>>();
    record(embedding.embedText(QStringLiteral("checkout")), embeddingRequest);
    ASSERT_TRUE(world.runUntil([&] {
        return requested(QStringLiteral("POST /v1/chat/completions")) && requested(QStringLiteral("POST /v1/embeddings"));
    })) << "both requests reached their servers";
    const qint64 visionPid = test::pidOf(world.drive(vision.serverStateSummary()));
    ASSERT_GT(visionPid, 0);
    ASSERT_EQ(world.launches().size(), 2);

    ConsoleCapture console;
    // The quit waits on the application's own clock; here the manual one moves on meanwhile, and notes when
    // the vision server was asked to end and when it was killed.
    std::optional<QDateTime> terminated;
    std::optional<QDateTime> killed;
    const auto noteWhen = [&console, &world](std::optional<QDateTime> &when, const QString &line) {
        if (!when && !console.lines().filter(line).isEmpty())
            when = world.clock().now();
    };
    QTimer clockMover;
    QObject::connect(&clockMover, &QTimer::timeout, [&] {
        noteWhen(terminated, QStringLiteral("🛑 Stopping llama-server (PID: %1)").arg(visionPid));
        noteWhen(killed, QStringLiteral("⚠️ Server didn't stop gracefully, force killing..."));
        world.clock().advance(10ms);
    });
    clockMover.start(2);
    QElapsedTimer took;
    took.start();
    stopInferenceServers(vision, embedding, 20s);
    const qint64 elapsed = took.elapsed();
    std::cout << "[ measured ] both servers shut down in " << elapsed << " ms of real time" << std::endl;

    ASSERT_TRUE(world.runUntil([&] { return analysis->done && embeddingRequest->done; }));
    EXPECT_TRUE(analysis->cancelled) << "the analysis in flight was cancelled, not failed or retried";
    EXPECT_TRUE(embeddingRequest->cancelled);
    EXPECT_FALSE(test::processRuns(visionPid)) << "the server that ignored its terminate request was killed";
    // A quit gives a server 0.4 s to end, not the 5 s of an ordinary stop: the application's window is gone
    // and its process is about to end.
    ASSERT_TRUE(terminated && killed);
    const qint64 grace = terminated->msecsTo(*killed);
    EXPECT_GE(grace, 400);
    EXPECT_LT(grace, 5000) << "the server was given an ordinary stop's time to end";
    EXPECT_FALSE(world.drive(vision.isServerRunning()));
    EXPECT_FALSE(world.drive(embedding.isServerRunning()));
    EXPECT_FALSE(console.contains(QStringLiteral("🔄 Server appears crashed, restarting before retry...")));

    // Whatever asks afterwards (the library closing, a queued analysis) starts nothing.
    EXPECT_THROW(world.drive(vision.startServer()), CancellationError);
    EXPECT_THROW(world.drive(embedding.embedText(QStringLiteral("later"))), CancellationError);
    world.drive(world.clock().sleep(1s));
    EXPECT_EQ(world.launches().size(), 2) << "no server was started during or after the quit";
}

} // namespace
