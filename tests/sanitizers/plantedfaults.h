#pragma once

// The planted faults that differ only in how the compiler laid out Qt's code under them: each file that
// includes this instantiates them for a result type of its own, compiled with or without inlining, so
// that the tool's stacks show Qt's frames both ways (a destructor named in full, or by its bare name inside
// its caller), as the suppressions once matched them.

#include "platform/poolrun.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace plantedfaults {

// The plain variable every race is planted on: one thread writes it, another reads it, and nothing orders
// the two.
extern int planted;

// A thread that reads the planted variable until it is destroyed: the other side of every race.
class UnorderedReader final {
public:
    UnorderedReader();
    ~UnorderedReader();

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_sum = 0;
    std::thread m_thread;
};

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()> &done);

// Set once the caller has let go of its future; the pool's side waits for it before it lets go of its own,
// so that the results are destroyed on the pool's thread. Read without ordering, as Qt's count is.
extern std::atomic<bool> callerLetGo;

// A result whose destructor is ours: it writes the planted variable wherever it is destroyed. Each file
// instantiates the cases for a type of its own, which decides how the tool names Qt's frames: a type of
// an unnamed namespace leaves inlined frames their bare names.
template <int Tag> struct Racy {
    ~Racy() { planted = Tag; }
};

template <typename Result> std::shared_ptr<Result> makeOnceCallerLetGo() {
    while (!callerLetGo.load(std::memory_order_relaxed))
        std::this_thread::yield();
    return std::make_shared<Result>();
}

template <typename Result> void letGoAndWaitForThePool(QFuture<std::shared_ptr<Result>> &future) {
    future = {};
    callerLetGo.store(true, std::memory_order_relaxed);
    QThreadPool::globalInstance()->waitForDone();
}

// The results of a pool task, destroyed with the task on the pool's thread after the caller let go of its
// future: QtConcurrent::run, whose task's destructor holds the future's.
template <typename Result> void resultsOfQtConcurrentRun() {
    UnorderedReader reader;
    QFuture<std::shared_ptr<Result>> future = QtConcurrent::run([] { return makeOnceCallerLetGo<Result>(); });
    letGoAndWaitForThePool<Result>(future);
}

// The same through runOnPool, whose hand-off is marked.
template <typename Result> void resultsOfRunOnPool() {
    UnorderedReader reader;
    QFuture<std::shared_ptr<Result>> future = tarvel::runOnPool([] { return makeOnceCallerLetGo<Result>(); });
    letGoAndWaitForThePool<Result>(future);
}

// A promise that a pool task fills and then destroys.
template <typename Result> void resultsOfPromiseOnPool() {
    UnorderedReader reader;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Result>>>();
    QFuture<std::shared_ptr<Result>> future = promise->future();
    QThreadPool::globalInstance()->start([promise = std::move(promise)]() mutable {
        promise->start();
        promise->addResult(makeOnceCallerLetGo<Result>());
        promise->finish();
        promise.reset();
    });
    letGoAndWaitForThePool<Result>(future);
}

// Results read through a watcher on this thread and destroyed with it, after the pool let go.
template <typename Result> void resultsOfWatcher() {
    UnorderedReader reader;
    auto *watcher = new QFutureWatcher<std::shared_ptr<Result>>;
    bool finished = false;
    QObject::connect(watcher, &QFutureWatcherBase::finished, [&finished] { finished = true; });
    callerLetGo.store(true, std::memory_order_relaxed);
    watcher->setFuture(QtConcurrent::run([] { return makeOnceCallerLetGo<Result>(); }));
    runUntil([&finished] { return finished; });
    QThreadPool::globalInstance()->waitForDone();
    delete watcher;
}

// The cases of the file compiled as the rest of the program,
void resultsOfQtConcurrentRunInlined();
void resultsOfRunOnPoolInlined();
void resultsOfPromiseOnPoolInlined();
void resultsOfWatcherInlined();
void resultsOfLocalTypeInlined();
// and of the file compiled without inlining.
void resultsOfPromiseOnPoolOutOfLine();
void resultsOfWatcherOutOfLine();

// A stand-in for the drawing process that refuses a drawing and on its way out leaks memory of its own or a
// GLib string, or overflows a signed integer (plantedfaultsdrawing.cpp): each prints what the tool reported
// of that process.
void leakOnADrawingRefusal();
void leakOfAGLibStringInADrawingProcess();
void undefinedBehaviourOnADrawingRefusal();

} // namespace plantedfaults
