#pragma once

#include "platform/cancellationtoken.h"
#include "platform/completion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <mutex>

namespace tarvel {

// The executor of an actor: a service whose methods run one at a time on a thread of its own.
//
// A service aggregates one and routes each public method through call():
//
//     class DatabaseManager final {
//     public:
//         QCoro::Task<Result<int>> countAssets() { return m_actor.call(&DatabaseManager::countNow, this); }
//     private:
//         QCoro::Task<Result<int>> countNow(); // runs on the actor's thread
//         ...                                  // state touched only on the actor's thread
//         ActorExecutor m_actor{QStringLiteral("DatabaseManager")}; // last member: stops first
//     };
//
// What callers can rely on:
// - Every call runs on the actor's thread, so two bodies never run at the same time. A call that reaches a
//   `co_await` lets the next queued call in until it resumes: calls interleave only at awaits, so state read
//   before an await may have changed after it.
// - The caller `co_await`s the returned task and resumes on its own thread, which must run a Qt event loop
//   (the main thread, another actor, or blockingWait()).
// - An exception escaping the method is rethrown from the caller's `co_await`. Services report their errors
//   as Result values; exceptions are left for bugs and for CancellationError.
// - Calls are started eagerly: the work is queued when call() returns, whether or not anyone awaits it.
//
// Stopping (stop() or destruction) refuses new calls, cancels stopToken(), quits the thread and waits for
// the running function to return. Calls queued but not started never start. A call suspended in a wait
// that watches the actor's stop (Clock::sleep, futureFinished, a call to another actor or a task's
// result: platform/actorthread.h) resumes with CancellationError on the actor's thread before it quits,
// so its coroutines unwind and free their frames. A call suspended in any other wait is abandoned: never
// resumed, its work (the function, its captures and arguments) freed, but not the frames of the
// coroutines it awaits. Their callers get CancellationError. Because the members a class declares last are
// destroyed first, declare the executor as the owning class's last member (or call stop() first in its
// destructor) so no actor method outlives the state it uses.
class ActorExecutor final {
public:
    explicit ActorExecutor(const QString &name);
    ~ActorExecutor();
    Q_DISABLE_COPY_MOVE(ActorExecutor)

    // Runs fn(args...) on the actor's thread after the calls queued before it, and hands back its result.
    // fn is a coroutine returning QCoro::Task<R> (a pointer to member with the object as first argument, a
    // function or a lambda) or a plain function returning R. fn and args are copied and kept alive until fn
    // finishes, so a coroutine lambda's captures stay valid across its awaits here, and a const reference
    // parameter of fn refers to that kept copy. R must be copyable (or void).
    template <typename Fn, typename... Args>
    QCoro::Task<detail::WorkResult<Fn, Args...>> call(Fn fn, Args... args) {
        return detail::awaitFuture(post(std::move(fn), std::move(args)...));
    }

    // As call(), for callers that want the QFuture (for instance to hand it to a QFutureWatcher).
    template <typename Fn, typename... Args>
    QFuture<detail::WorkResult<Fn, Args...>> post(Fn fn, Args... args) {
        std::lock_guard lock(m_mutex);
        // A null context (after stop) ends the future with CancellationError at once.
        return detail::startWork(startedContext(), m_stopToken, m_frames, std::move(fn), std::move(args)...);
    }

    // Stops the executor as described above. Idempotent. Called from the actor's own thread, it cannot
    // wait: the thread then quits once the running function returns and is deleted later.
    void stop();
    bool isStopped() const;

    // Cancelled when the executor stops; long-running actor methods can check it between steps.
    CancellationToken stopToken() const { return m_stopToken; }

    // An object living on the actor's thread, to use as the context of timers, connections and callbacks that
    // must run there (Clock::callAfter, QObject::connect). Null once stopped.
    QObject *context() const;
    bool isCurrentThread() const;
    // Whether the thread was started: it starts with the first call or the first ask for the context, so
    // that an actor never used (most of them, while the first window is drawn) costs no thread.
    bool isStarted() const;

private:
    // The context, with the thread it lives on started; null once stopped. Called with m_mutex held.
    QObject *startedContext() const;

    mutable std::mutex m_mutex;
    mutable bool m_started = false;
    CancellationToken m_stopToken;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;
    // Shared with the work itself, which may still finish after an actor stopped from its own thread.
    std::shared_ptr<detail::WorkFrames> m_frames = std::make_shared<detail::WorkFrames>();
};

} // namespace tarvel
