#pragma once

#include "platform/clock.h"
#include "platform/observerlist.h"

#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace tarvel {

// A clock for tests: time stands still until advance() moves it, and delayed calls run during advance(), so
// a 60-second time-out takes no real time. Thread-safe: work on other threads may schedule calls on it.
class ManualClock final : public Clock {
public:
    // Starts at 2024-01-01 09:00:00 UTC unless told otherwise.
    explicit ManualClock(QDateTime start = {});

    QDateTime now() const override;
    ScheduledCall callAfter(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> work) override;
    ScheduledCall callAt(const QDateTime &due, QObject *context, std::function<void()> work) override;

    // Moves time forward by `step`, running each call that falls due in due order (calls due at the same
    // moment in the order they were made), with now() at its due time. Calls made meanwhile that fall due
    // within the step run too. A call whose context lives on this thread runs before advance() returns; one
    // whose context lives on another thread is posted there, in the same order.
    void advance(std::chrono::milliseconds step);

    // Calls neither run, cancelled, nor dropped with their context.
    int pendingCount() const;
    // When the first of those falls due; nothing when there is none.
    std::optional<QDateTime> nextDue() const;

private:
    struct Timer {
        QDateTime due;
        quint64 sequence = 0;
        ObserverId target = 0;
        ScheduledCall call;
    };

    // Adds a call due at what `dueFrom` makes of the current time, read under the same lock as the add.
    ScheduledCall schedule(const std::function<QDateTime(const QDateTime &)> &dueFrom, QObject *context,
                           std::function<void()> work);
    // Called with the mutex held.
    bool isLive(const Timer &timer) const;
    void dropDeadTimers();

    mutable std::mutex m_mutex;
    QDateTime m_now;
    quint64 m_nextSequence = 0;
    std::vector<Timer> m_timers;
    // Each call's function, bound to its context: runs on the context's thread, dropped with the context.
    ObserverList<std::monostate> m_targets;
};

} // namespace tarvel
