/*
 * Holds one pending call at a time: schedule() cancels the old one before storing what the clock
 * returns, and destruction cancels whatever is still waiting.
 */
#include "platform/delayedworkitem.h"

namespace tarvel {

DelayedWorkItem::DelayedWorkItem(Clock &clock, QObject *context, std::function<void()> work)
    : m_clock(clock)
    , m_context(context)
    , m_work(std::move(work)) {
}

DelayedWorkItem::~DelayedWorkItem() {
    cancel();
}

void DelayedWorkItem::schedule(std::chrono::milliseconds delay) {
    cancel();
    m_pending = m_clock.callAfter(delay, m_context, m_work);
}

void DelayedWorkItem::cancel() {
    m_pending.cancel();
}

bool DelayedWorkItem::isPending() const {
    return m_pending.isPending();
}

} // namespace tarvel
