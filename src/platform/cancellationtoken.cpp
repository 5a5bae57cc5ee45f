/*
 * Keeps a token's state, a flag and a list of callbacks, behind a shared pointer that a
 * Registration refers to only weakly. cancel() sets the flag and notifies the list the first time;
 * onCancel() adds an entry and, on a token already cancelled, notifies that entry itself. The
 * Registration removes its callback when reset, overwritten or destroyed, so its holder must keep
 * it while the callback is wanted.
 */
#include "platform/cancellationtoken.h"

#include "platform/cancellationerror.h"

#include <mutex>
#include <variant>

namespace tarvel {

struct CancellationToken::Registration::Target {
    // Orders cancel() against onCancel() so that no callback is registered after the list was notified.
    std::mutex mutex;
    // Atomic because isCancelled() reads it without the mutex.
    std::atomic<bool> cancelled{false};
    ObserverList<std::monostate> callbacks;
};

CancellationToken::Registration::Registration(std::weak_ptr<Target> target, ObserverId id)
    : m_target(std::move(target))
    , m_id(id) {
}

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_target(std::move(other.m_target))
    , m_id(std::exchange(other.m_id, 0)) {
}

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept {
    if (this != &other) {
        reset();
        m_target = std::move(other.m_target);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    reset();
}

void CancellationToken::Registration::reset() {
    // The weak pointer locks to null once the token's state is gone, or after a move or an earlier
    // reset; nothing is left to remove then.
    if (const auto target = m_target.lock())
        target->callbacks.remove(m_id);
    m_target.reset();
    m_id = 0;
}

CancellationToken::CancellationToken()
    : m_state(std::make_shared<Registration::Target>()) {
}

void CancellationToken::cancel() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->cancelled.exchange(true))
        return;
    m_state->callbacks.notify({}, {}, ObserverDelivery::Queued);
}

bool CancellationToken::isCancelled() const {
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const {
    if (isCancelled())
        throw CancellationError();
}

CancellationToken::Registration CancellationToken::onCancel(QObject *context,
                                                            std::function<void()> onCancel) const {
    std::lock_guard lock(m_state->mutex);
    const ObserverId id = m_state->callbacks.add(
        context, [onCancel = std::move(onCancel)](const std::monostate &) { onCancel(); });
    // A later cancel() returns early without notifying, so a callback added after the first one
    // would never run unless delivered here.
    if (m_state->cancelled)
        m_state->callbacks.notifyOne(id, {}, ObserverDelivery::Queued,
                                     ObserverList<std::monostate>::AfterDelivery::Keep);
    return Registration(m_state, id);
}

} // namespace tarvel
