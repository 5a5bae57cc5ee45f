#pragma once

#include "platform/cancellationtoken.h"
#include "platform/scheduledcall.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

namespace tarvel {

// The one source of time and timers. Code that waits, debounces or times out takes a Clock & so that tests
// can pass a ManualClock and run minutes of timers in milliseconds; the application passes
// SystemClock::instance(). Implementations are thread-safe and outlive the work that uses them.
class Clock {
public:
    virtual ~Clock() = default;

    // The current time in UTC.
    virtual QDateTime now() const = 0;

    // Runs `work` once on `context`'s thread after `delay`, unless the returned handle is cancelled or
    // `context` is destroyed first.
    virtual ScheduledCall callAfter(std::chrono::milliseconds delay, QObject *context,
                                    std::function<void()> work) = 0;
    // Runs `work` once on `context`'s thread when the clock reaches `due` (at once when it has already),
    // unless cancelled or `context` is destroyed first. A deadline read from now() and scheduled with this
    // falls due at that moment however far time moves between the two; a delay counted from a now() read
    // earlier would move with it.
    virtual ScheduledCall callAt(const QDateTime &due, QObject *context, std::function<void()> work);

    // Suspends the awaiting coroutine for `delay`; it resumes on the thread it was suspended on. On an
    // actor's thread, that actor's stop ends the wait at once with CancellationError.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);
    // As above, but a cancellation of `token` ends the wait at once with CancellationError, and so does a
    // token that is already cancelled.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay, CancellationToken token);

protected:
    Clock() = default;
    Q_DISABLE_COPY_MOVE(Clock)
};

} // namespace tarvel
