#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>

namespace tarvel {

// Awaited on `context`'s thread, resumes the coroutine once the events posted to that thread so far have
// been handled: work started for "the next turn of the event loop" (startTask) has then begun.
// `context` must outlive the wait.
//   co_await AfterPostedEvents{this};
struct AfterPostedEvents {
    QObject *context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QMetaObject::invokeMethod(context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace tarvel
