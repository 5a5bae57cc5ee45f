#pragma once

#include "platform/cancellationerror.h"
#include "platform/cancellationtoken.h"
#include "platform/futurefinished.h"
#include "platform/threadhandoff.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <utility>

// The machinery shared by ActorExecutor::call and startTask: run a function on a context object's thread and
// hand its outcome to whoever awaits the returned QFuture, on the awaiter's own thread. Not for direct use.
namespace tarvel::detail {

template <typename T> struct TaskValue {
    using type = T;
    static constexpr bool isTask = false;
};

template <typename T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
    static constexpr bool isTask = true;
};

// What awaiting fn(args...) yields: the value of the Task a coroutine returns, else the plain return value.
template <typename Fn, typename... Args>
using WorkResult = typename TaskValue<std::invoke_result_t<Fn &, Args &...>>::type;

// Marks, for ThreadSanitizer, that what the producer of `future` did before it finished is seen by whoever
// awaits it: Qt hands the end (and an exception) over out of the tool's sight. Both sides mark the future's
// shared state, the producer before it finishes and the awaiter after, as a lock and unlock of a mutex
// there would order them. (Taking the future's own mutex told the tool of a mutex that Qt frees unseen.)
template <typename R> void orderFutureEnd([[maybe_unused]] const QFuture<R> &future) {
#if TARVEL_THREAD_SANITIZER
    const void *const state = &QFutureInterfaceBase::get(future).mutex(); // the same for every copy
    markReceived(state);
    markHandedOver(state);
#endif
}

// The producing side of a QFuture that always ends with a value or an exception, never empty. A completion
// dropped unfinished (its work never started, or never resumed) ends with CancellationError: QCoro reads
// result() of a cancelled QFuture that has none, which is undefined behaviour.
template <typename R> class Completion final {
public:
    static_assert(std::is_void_v<R> || std::is_copy_constructible_v<R>,
                  "results are handed over through QFuture, which copies them");

    Completion() { m_promise.start(); }
    ~Completion() { fail(std::make_exception_ptr(CancellationError())); }
    Q_DISABLE_COPY_MOVE(Completion)

    QFuture<R> future() const { return m_promise.future(); }

    template <typename... Value> void succeed(Value &&...value) {
        if (!claim())
            return;
        if constexpr (!std::is_void_v<R>)
            m_promise.addResult(std::forward<Value>(value)...);
        orderFutureEnd(future());
        m_promise.finish();
    }

    void fail(std::exception_ptr error) {
        if (!claim())
            return;
        orderFutureEnd(future());
        m_promise.setException(error);
        m_promise.finish();
    }

    // Ends the completion with CancellationError (and cancels `token`) if `context` is destroyed first.
    void failWhenDestroyed(QObject *context, CancellationToken token,
                           const std::shared_ptr<Completion> &self) {
        std::weak_ptr<Completion> weakSelf = self;
        // The context may be destroyed on another thread than this one, which Qt's connection hands the
        // handler to.
        m_contextWatch = handOver(
            [context](auto handler) {
                return QObject::connect(context, &QObject::destroyed, std::move(handler));
            },
            [weakSelf, token](QObject *) {
                token.cancel();
                if (const auto completion = weakSelf.lock())
                    completion->fail(std::make_exception_ptr(CancellationError()));
            });
    }

private:
    bool claim() {
        if (m_finished.exchange(true))
            return false;
        QObject::disconnect(m_contextWatch);
        return true;
    }

    std::atomic<bool> m_finished{false};
    QMetaObject::Connection m_contextWatch;
    QPromise<R> m_promise;
};

// The frames of the work an actor's thread has started and not finished. Once that thread has ended none of
// them can resume (what would wake them is delivered on that thread), so the actor destroys them, and with
// them the work, its captures and its arguments. Made by the actor, touched on the actor's thread, then by
// the actor after that thread ended: each touch is marked as a hand-off, as the thread's start and end
// (QThread's) order the three out of ThreadSanitizer's sight.
class WorkFrames final {
public:
    WorkFrames() { markHandedOver(this); }

    // Destroys every frame still suspended.
    void destroyAll() {
        markReceived(this);
        for (void *frame : std::exchange(m_frames, {}))
            std::coroutine_handle<>::from_address(frame).destroy();
    }

    // Lists the frame of the coroutine it lives in, from its enlist() until it is destroyed with that frame.
    class Registration final {
    public:
        explicit Registration(std::shared_ptr<WorkFrames> frames)
            : m_frames(std::move(frames)) {}
        ~Registration() {
            if (!m_frames)
                return;
            markReceived(m_frames.get());
            m_frames->m_frames.erase(m_frame);
            markHandedOver(m_frames.get());
        }
        Q_DISABLE_COPY_MOVE(Registration)

        // Awaited once, to learn the frame; goes straight on.
        auto enlist() {
            struct Enlisting {
                Registration *registration;
                bool await_ready() const noexcept { return !registration->m_frames; }
                bool await_suspend(std::coroutine_handle<> frame) {
                    registration->m_frame = frame.address();
                    markReceived(registration->m_frames.get());
                    registration->m_frames->m_frames.insert(frame.address());
                    markHandedOver(registration->m_frames.get());
                    return false;
                }
                void await_resume() const noexcept {}
            };
            return Enlisting{this};
        }

    private:
        std::shared_ptr<WorkFrames> m_frames;
        void *m_frame = nullptr;
    };

private:
    std::unordered_set<void *> m_frames;
};

// Everything the work needs is a parameter, so it lives in this coroutine's frame until the work is done:
// a coroutine lambda handed in as `fn` keeps valid captures for its whole run.
template <typename R, typename Fn, typename... Args>
QCoro::Task<void> runWork(std::shared_ptr<Completion<R>> completion, CancellationToken token,
                          std::shared_ptr<WorkFrames> frames, Fn fn, Args... args) {
    WorkFrames::Registration registration(std::move(frames));
    co_await registration.enlist();
    try {
        token.throwIfCancelled();
        constexpr bool isCoroutine = TaskValue<std::invoke_result_t<Fn &, Args...>>::isTask;
        if constexpr (std::is_void_v<R>) {
            if constexpr (isCoroutine)
                co_await std::invoke(fn, std::move(args)...);
            else
                std::invoke(fn, std::move(args)...);
            completion->succeed();
        } else {
            if constexpr (isCoroutine)
                completion->succeed(co_await std::invoke(fn, std::move(args)...));
            else
                completion->succeed(std::invoke(fn, std::move(args)...));
        }
    } catch (...) {
        completion->fail(std::current_exception());
    }
}

// Runs fn(args...) on `context`'s thread after the work that thread is doing now. The future ends with the
// result or the exception of fn; with CancellationError when `token` is cancelled before fn starts (it then
// never starts), when `context` is null, or when `context` is destroyed before fn ends (which also cancels
// `token`). `frames`, when given, lists the work's frame while it runs.
template <typename Fn, typename... Args>
QFuture<WorkResult<Fn, Args...>> startWork(QObject *context, CancellationToken token,
                                           std::shared_ptr<WorkFrames> frames, Fn fn, Args... args) {
    using R = WorkResult<Fn, Args...>;
    auto completion = std::make_shared<Completion<R>>();
    QFuture<R> future = completion->future();
    if (!context)
        return future; // the dropped completion ends it with CancellationError
    completion->failWhenDestroyed(context, token, completion);
    invokeQueued(context, [completion, token, frames = std::move(frames), fn = std::move(fn),
                           ... args = std::move(args)]() mutable {
        runWork<R>(std::move(completion), std::move(token), std::move(frames), std::move(fn),
                   std::move(args)...);
    });
    return future;
}

// Awaits a future on the calling thread: the coroutine that awaits the returned task resumes there (with
// CancellationError when the caller is an actor that stops first).
template <typename R> QCoro::Task<R> awaitFuture(QFuture<R> future) {
    try {
        if constexpr (std::is_void_v<R>) {
            co_await futureFinished(future);
            orderFutureEnd(future);
        } else {
            R result = co_await futureFinished(future);
            orderFutureEnd(future);
            co_return result;
        }
    } catch (...) {
        orderFutureEnd(future);
        throw;
    }
}

} // namespace tarvel::detail
