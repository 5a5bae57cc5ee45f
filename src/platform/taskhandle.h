#pragma once

#include "platform/cancellationtoken.h"
#include "platform/completion.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include <type_traits>

namespace tarvel {

// The handle an owner keeps to a running task (see startTask): it can cancel it, ask whether it is still
// running and await its outcome. Copies refer to the same task. Dropping the handle neither cancels nor
// stops the task; an owner that must not outlive its task cancels it (typically in its destructor, and
// before it starts a new task of the same kind).
template <typename T = void> class TaskHandle final {
public:
    TaskHandle() = default; // no task: finished, with CancellationError as its outcome

    TaskHandle(QFuture<T> future, CancellationToken token)
        : m_future(std::move(future))
        , m_token(std::move(token)) {}

    // Asks the task to stop at its next check of the token; it then ends with CancellationError.
    void cancel() const { m_token.cancel(); }
    bool isCancelled() const { return m_token.isCancelled(); }
    bool isRunning() const { return !m_future.isFinished(); }
    CancellationToken token() const { return m_token; }

    // The task's result, or its exception (CancellationError when it was cancelled), on the awaiting thread.
    QCoro::Task<T> result() const { return detail::awaitFuture(m_future); }
    QFuture<T> future() const { return m_future; }

private:
    QFuture<T> m_future = detail::Completion<T>().future();
    CancellationToken m_token;
};

// Starts `fn` on `context`'s thread after the work that thread is doing now (on the main thread, once the
// event being handled returns to the event loop). fn is a coroutine returning QCoro::Task<T> or a plain
// function returning T; when it accepts a CancellationToken it gets the task's token and should check it
// after each await (token.throwIfCancelled()) and pass it to cancellable waits.
//
// `context` is also the task's guard: if it is destroyed before the task ends, the token is cancelled and
// the handle's outcome becomes CancellationError at once; a task that has not started yet never starts.
// Since the coroutine runs on the guard's thread, a coroutine that checks the token right after each await
// never touches a destroyed guard. fn is kept alive until it finishes, so a coroutine lambda's captures
// stay valid across its awaits.
template <typename Fn> auto startTask(QObject *context, Fn fn) {
    CancellationToken token;
    if constexpr (std::is_invocable_v<Fn &, CancellationToken>) {
        using T = detail::WorkResult<Fn, CancellationToken>;
        return TaskHandle<T>(detail::startWork(context, token, nullptr, std::move(fn), token), token);
    } else {
        using T = detail::WorkResult<Fn>;
        return TaskHandle<T>(detail::startWork(context, token, nullptr, std::move(fn)), token);
    }
}

// startTask on the main thread, guarded by the application object: for work that belongs to no one object
// and may run as long as the program does.
//
// A QObject's own coroutine started otherwise (called from a slot, say) may resume after the object is gone.
// Take `QPointer self(this)` before the first await and return when it is null after each one; as the
// coroutine resumes on the object's thread, that check cannot race with the object's destruction.
// Non-coroutine code that needs a task's result uses whenDone() (platform/whendone.h).
template <typename Fn> auto startMainThreadTask(Fn fn) {
    return startTask(QCoreApplication::instance(), std::move(fn));
}

} // namespace tarvel
