#pragma once

#include "platform/completion.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFuture>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace tarvel {

namespace detail {

template <typename T> struct BlockingWaitState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    QPointer<QEventLoop> loop;
};

// The state is shared, not on blockingWait's stack, because after a time-out this coroutine may still resume.
template <typename T>
QCoro::Task<void> recordOutcome(QCoro::Task<T> task, std::shared_ptr<BlockingWaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace();
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    if (state->loop)
        state->loop->quit();
}

} // namespace detail

// Waits for a task from code that cannot `co_await` (tests, a synchronous entry point), running the calling
// thread's event loop meanwhile so that the task, and anything it waits for on this thread, can progress.
// Returns the task's value or rethrows its exception; throws std::runtime_error after `timeout`, leaving
// the task running. Never use it on the main thread of the running application: events processed here
// would re-enter code that is in the middle of something.
template <typename T>
T blockingWait(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto state = std::make_shared<detail::BlockingWaitState<T>>();
    detail::recordOutcome(std::move(task), state);
    if (!state->value && !state->error) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->value)
        throw std::runtime_error("blockingWait timed out");
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

template <typename T>
T blockingWait(QFuture<T> future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return blockingWait(detail::awaitFuture(std::move(future)), timeout);
}

} // namespace tarvel
