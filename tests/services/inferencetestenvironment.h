#pragma once

#include "platform/manualclock.h"
#include "platform/userdefaults.h"
#include "services/inferenceenvironment.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvel {
class ConsoleCapture;
class VisionQueue;
} // namespace tarvel

namespace tarvel::test {

// A temporary world for one inference service: its own folders, user defaults, manual clock, free loopback
// ports, and the fake llama-server, told what to do through the environment it inherits.
class InferenceTestEnvironment final {
public:
    InferenceTestEnvironment();
    ~InferenceTestEnvironment();

    InferenceEnvironment environment() const;
    ManualClock &clock() { return m_clock; }
    UserDefaults &defaults() { return *m_defaults; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString fakeServer() const;

    // What the fake server does: comma-separated behaviours (see tests/fakellamaserver/main.cpp).
    void setBehaviour(const QString &behaviour);
    void setEmbedding(const QString &values);
    // Each launch's arguments, in order.
    QList<QStringList> launches() const;
    // The paths and bodies of the requests the fake server received ("POST /v1/embeddings", body).
    QList<std::pair<QString, QByteArray>> requests() const;

    // Writes an empty file for each model file so that the model counts as downloaded.
    void placeFiles(const QString &modelsFolder, const QString &modelId, const QStringList &files);
    // The small vision model ("qwen3-vl-2b-q4") as downloaded, with its projector unless told otherwise.
    void placeSmallVisionModel(bool withProjector = true);
    // The embedding model ("embeddinggemma-300m") as downloaded.
    void placeEmbeddingModel();

    // How long drive() and runUntil() wait in real time: only a hung test meets it, however busy the
    // machine, since the manual clock, not the real one, measures the waits of the code under test.
    static constexpr std::chrono::minutes realTimeLimit{5};

    // Waits for `task` while moving the manual clock on, so that minutes of pauses and time-outs pass in
    // moments of real time; the fake server answers in real time meanwhile.
    template <typename T>
    T drive(QCoro::Task<T> task, std::chrono::milliseconds step = std::chrono::milliseconds(50));
    // Runs the event loop and the clock (`step` a turn) until `condition` holds; false after
    // `realTimeLimit`.
    bool runUntil(const std::function<bool()> &condition,
                  std::chrono::milliseconds step = std::chrono::milliseconds(20));

    // A server told to "hang-requests" holds every chat request for good, and a clock that stood still
    // meanwhile would never reach the time-outs and watchdogs that end such a request. From this call on the
    // clock also moves while the one exchange in flight is the newest request the server received, a chat
    // request.
    void letClockRunPastHeldChatRequests() { m_chatRequestsHeld = true; }

    // Whether something real that the code may be waiting for is under way: a request to a server, or a
    // fake server starting (forked, not yet listening, or still loading its model). The clock stands still
    // meanwhile: on a busy machine a server takes seconds of real time to start or answer, and a clock
    // moving on regardless fired the time-outs that guard those waits.
    bool isRealWorkInFlight() const;

private:
    QTemporaryDir m_dir;
    ManualClock m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    int m_visionPort = 0;
    int m_embeddingPort = 0;
    // Left by earlier tests of the program: requests whose frames nothing will resume, and child processes.
    int m_abandonedExchanges = 0;
    QList<QByteArray> m_earlierChildren;
    bool m_chatRequestsHeld = false;
    // The newest request the server recorded, read again only when the record has grown: chat requests
    // carry whole images.
    mutable qint64 m_recordSizeRead = -1;
    mutable QString m_newestRequest;

    // Whether the newest request the server received is a chat request, which it holds.
    bool isNewestRequestHeld() const;
    // Whether every other thread of this program, and every fake server it started, sleeps, waiting for
    // something to do.
    bool everythingElseSleeps() const;

    // One turn of the event loop; the clock moves by `step` when some code waits on it and nothing real is
    // under way. When nothing at all runs, the clock moves on at once by as many steps as it takes to reach
    // the step in which the next call falls due: the same calls then run in the same order as over that
    // many turns of `step`, and the test's course does not hang on how many turns a real second holds.
    void turn(std::chrono::milliseconds step);
};

int freeLoopbackPort();

// Checks what the console and the vision queue show once the quit has cut the analysis of `assetName`
// short: it says the analysis stopped, calls nothing failed or timed out, and schedules no retry.
void expectAnalysisStoppedByQuit(const ConsoleCapture &console, const VisionQueue &queue,
                                 const QString &assetName);

// The ids of this program's child processes, as text, from every thread's list (a QProcess started on an
// actor's thread is that thread's child).
QList<QByteArray> childProcesses();
// Whether process `pid` still exists as a program (a reaped child has no executable any more).
bool processRuns(qint64 pid);
// The process id in a server's state summary ("running=true,starting=false,pid=42,...").
qint64 pidOf(const QString &stateSummary);

// Another program's server on a loopback port: it takes every connection, counts it and closes it.
class StrangerOnPort final {
public:
    explicit StrangerOnPort(int port);
    bool isListening() const { return m_server.isListening(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

namespace detail {

template <typename T> struct DriveState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> driveInto(QCoro::Task<T> task, std::shared_ptr<DriveState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
}

} // namespace detail

template <typename T> T InferenceTestEnvironment::drive(QCoro::Task<T> task, std::chrono::milliseconds step) {
    auto state = std::make_shared<detail::DriveState<T>>();
    detail::driveInto(std::move(task), state);
    QElapsedTimer realTime;
    realTime.start();
    while (!state->value && !state->error) {
        if (std::chrono::milliseconds(realTime.elapsed()) > realTimeLimit)
            throw std::runtime_error("drive: the task did not finish");
        turn(step);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace tarvel::test
