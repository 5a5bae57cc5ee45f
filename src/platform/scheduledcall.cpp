/*
 * Settles the race between cancelling and starting a delayed call with one atomic phase, shared by
 * the handle's copies and the function from create().
 */
#include "platform/scheduledcall.h"

#include <atomic>

namespace tarvel {

struct ScheduledCall::State {
    enum Phase { Pending, Started, Cancelled };
    std::atomic<int> phase{Pending};

    // Succeeds once at most: if cancel() comes first, the guarded function finds Cancelled and
    // skips the work.
    bool moveFromPending(Phase next) {
        int expected = Pending;
        return phase.compare_exchange_strong(expected, next);
    }
};

void ScheduledCall::cancel() const {
    if (m_state)
        m_state->moveFromPending(State::Cancelled);
}

bool ScheduledCall::isPending() const {
    return m_state && m_state->phase == State::Pending;
}

std::pair<ScheduledCall, std::function<void()>> ScheduledCall::create(std::function<void()> work) {
    ScheduledCall call;
    call.m_state = std::make_shared<State>();
    auto guarded = [state = call.m_state, work = std::move(work)] {
        if (state->moveFromPending(State::Started))
            work();
    };
    return {call, guarded};
}

} // namespace tarvel
