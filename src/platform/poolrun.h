#pragma once

// QtConcurrent::run with its hand-off marked for ThreadSanitizer (see threadhandoff.h): the function and
// its arguments, made on this thread, are read on the pool's thread only after Qt hands them over.

#include "platform/threadhandoff.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <utility>

namespace tarvel {

// Runs fn(args...) on `pool` as QtConcurrent::run does (the arguments copied here) and returns its future.
template <typename Fn, typename... Args> auto runOnPool(QThreadPool *pool, Fn fn, Args... args) {
    return handOver([pool](auto call) { return QtConcurrent::run(pool, std::move(call)); },
                    [fn = std::move(fn), ... args = std::move(args)]() mutable {
                        return std::invoke(fn, std::move(args)...);
                    });
}

// Runs fn(promise) on `pool` for a function that reports its results through a QPromise<T>, as
// QtConcurrent::run does with such a function, and returns its future.
template <typename T, typename Fn> QFuture<T> runOnPoolWithPromise(QThreadPool *pool, Fn fn) {
    return handOver(
        [pool](auto call) {
            return QtConcurrent::run(pool, [call = std::move(call)](QPromise<T> &promise) mutable { call(promise); });
        },
        std::move(fn));
}

// The same on the global pool.
template <typename Fn, typename... Args> auto runOnPool(Fn fn, Args... args) {
    return runOnPool(QThreadPool::globalInstance(), std::move(fn), std::move(args)...);
}

} // namespace tarvel
