/*
 * Keeps a current time that moves only by hand, and an unsorted list of timers whose work is held
 * in m_targets. Both scheduling calls go through schedule(), which registers the work and its
 * timer under one lock. advance() then takes out the earliest live timer, sets the time to its due
 * moment and delivers to its target, until nothing is due within the step.
 */
#include "platform/manualclock.h"

#include <algorithm>

namespace tarvel {

ManualClock::ManualClock(QDateTime start)
    : m_now(start.isValid() ? start.toUTC() : QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)) {
}

QDateTime ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

ScheduledCall ManualClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                     std::function<void()> work) {
    return schedule([delay](const QDateTime &now) { return now.addMSecs(delay.count()); }, context,
                    std::move(work));
}

ScheduledCall ManualClock::callAt(const QDateTime &due, QObject *context, std::function<void()> work) {
    // A moment already passed falls due at the next advance, however short.
    return schedule([due](const QDateTime &now) { return std::max(due, now); }, context, std::move(work));
}

ScheduledCall ManualClock::schedule(const std::function<QDateTime(const QDateTime &)> &dueFrom,
                                    QObject *context, std::function<void()> work) {
    // The timer keeps the same handle the caller gets, so isLive() can see when the call is no
    // longer pending.
    auto [call, guarded] = ScheduledCall::create(std::move(work));
    std::lock_guard lock(m_mutex);
    const ObserverId target =
        m_targets.add(context, [guarded = std::move(guarded)](const std::monostate &) { guarded(); });
    m_timers.push_back({dueFrom(m_now), m_nextSequence++, target, call});
    return call;
}

void ManualClock::advance(std::chrono::milliseconds step) {
    // The end is fixed before any call runs: with a 60 s step, a call at 10 s that schedules
    // itself again 20 s later runs at 10, 30 and 50 s, and the one due at 70 s stays.
    QDateTime end;
    {
        std::lock_guard lock(m_mutex);
        end = m_now.addMSecs(step.count());
    }
    for (;;) {
        ObserverId target = 0;
        {
            std::lock_guard lock(m_mutex);
            dropDeadTimers();
            const auto next =
                std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
                    return std::tie(a.due, a.sequence) < std::tie(b.due, b.sequence);
                });
            if (next == m_timers.end() || next->due > end) {
                m_now = std::max(m_now, end);
                return;
            }
            // A negative delay gives a due time in the past; the maximum keeps the clock from
            // going back.
            m_now = std::max(m_now, next->due);
            target = next->target;
            // Taken out before delivery, so no later pass can pick it again.
            m_timers.erase(next);
        }
        // Outside the lock: the call may schedule further calls.
        m_targets.notifyOne(target, {}, ObserverDelivery::DirectOnOwnThread,
                            ObserverList<std::monostate>::AfterDelivery::Remove);
    }
}

int ManualClock::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [this](const Timer &timer) { return isLive(timer); }));
}

std::optional<QDateTime> ManualClock::nextDue() const {
    std::lock_guard lock(m_mutex);
    std::optional<QDateTime> first;
    for (const Timer &timer : m_timers)
        if (isLive(timer) && (!first || timer.due < *first))
            first = timer.due;
    return first;
}

bool ManualClock::isLive(const Timer &timer) const {
    return timer.call.isPending() && m_targets.contains(timer.target);
}

void ManualClock::dropDeadTimers() {
    std::erase_if(m_timers, [this](const Timer &timer) {
        if (isLive(timer))
            return false;
        // Without this, the function of a cancelled call would stay in m_targets after its timer
        // is gone.
        m_targets.remove(timer.target);
        return true;
    });
}

} // namespace tarvel
