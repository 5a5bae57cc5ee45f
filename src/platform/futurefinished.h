#pragma once

#include "platform/actorthread.h"
#include "platform/cancellationerror.h"

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarvel {

// `co_await futureFinished(future)` waits for the future to finish and yields its result (rethrowing its
// exception), as awaiting the QFuture itself does, but on an actor's thread it also ends when that actor
// stops, with CancellationError (see platform/actorthread.h). A pool task or a call to another thread
// finishes in its own time, and the actor's thread is gone by then: the awaiting coroutines would never
// resume and never be freed.
template <typename T> class FutureFinished final {
public:
    explicit FutureFinished(QFuture<T> future)
        : m_future(std::move(future)) {}
    Q_DISABLE_COPY(FutureFinished)
    FutureFinished(FutureFinished &&) = default; // before it is awaited

    // An actor that has stopped already waits no more: what its thread would deliver may never come.
    bool await_ready() const { return m_future.isFinished() || m_actorStop.stopped(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        // Both wake-ups arrive through this thread's event loop. The watcher lives on this thread and is
        // deleted later, never while it delivers.
        const std::function<void()> resume = resumeOnce(waiting);
        m_watcher.reset(new QFutureWatcher<T>);
        QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, resume);
        m_watcher->setFuture(m_future);
        m_actorStop.resumeOnStop(m_watcher.get(), resume);
    }

    T await_resume() {
        if (!m_future.isFinished() && m_actorStop.stopped())
            throw CancellationError();
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished(); // rethrows the future's exception
        else
            return m_future.result();
    }

private:
    struct DeleteLater {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    QFuture<T> m_future;
    std::unique_ptr<QFutureWatcher<T>, DeleteLater> m_watcher;
    ActorStopWatch m_actorStop;
};

template <typename T> FutureFinished<T> futureFinished(QFuture<T> future) {
    return FutureFinished<T>(std::move(future));
}

} // namespace tarvel
