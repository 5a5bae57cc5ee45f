#pragma once

#include "platform/clock.h"
#include "platform/scheduledcall.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace tarvel {

// One piece of work that can be scheduled, rescheduled and cancelled, for debouncing: each schedule()
// replaces the pending run, so a burst of schedules runs the work once, `delay` after the last of them.
//
//     DelayedWorkItem m_assetsChanged{clock, this, [this] { postAssetsDidChange(); }};
//     m_assetsChanged.schedule(200ms);
//
// The work runs on `context`'s thread. Use the item from that thread; destroying it cancels the pending run.
class DelayedWorkItem final {
public:
    DelayedWorkItem(Clock &clock, QObject *context, std::function<void()> work);
    ~DelayedWorkItem();
    Q_DISABLE_COPY_MOVE(DelayedWorkItem)

    // Cancels the pending run, if any, and schedules the work to run after `delay`.
    void schedule(std::chrono::milliseconds delay);
    void cancel();
    bool isPending() const;

private:
    Clock &m_clock;
    QObject *m_context;
    std::function<void()> m_work;
    ScheduledCall m_pending;
};

} // namespace tarvel
