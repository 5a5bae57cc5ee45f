#include "platform/clock.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Waits for the clock's call or for the token's cancellation, whichever comes first. Both arrive through the
// event loop of the sleeping coroutine's thread, so resuming once needs no lock.
class SleepAwaiter final {
public:
    SleepAwaiter(Clock &clock, std::chrono::milliseconds delay, std::optional<CancellationToken> token)
        : m_clock(clock)
        , m_delay(delay)
        , m_token(std::move(token)) {}
    ~SleepAwaiter() { m_timer.cancel(); }
    SleepAwaiter(SleepAwaiter &&) = default; // before it is awaited
    Q_DISABLE_COPY(SleepAwaiter)

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto resumed = std::make_shared<bool>(false);
        auto resumeOnce = [waiting, resumed] {
            if (!std::exchange(*resumed, true))
                waiting.resume();
        };
        // A receiver living on this thread, so the wake-up arrives here. Deleted later, never while it is
        // delivering the call that resumes us.
        m_receiver.reset(new QObject);
        m_timer = m_clock.callAfter(m_delay, m_receiver.get(), resumeOnce);
        if (m_token)
            m_registration = m_token->onCancel(m_receiver.get(), resumeOnce);
    }

    void await_resume() const noexcept {}

private:
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::optional<CancellationToken> m_token;
    std::unique_ptr<QObject, DeleteLater> m_receiver;
    ScheduledCall m_timer;
    CancellationToken::Registration m_registration;
};

} // namespace

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay) {
    co_await SleepAwaiter(*this, delay, std::nullopt);
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay, CancellationToken token) {
    token.throwIfCancelled();
    co_await SleepAwaiter(*this, delay, token);
    token.throwIfCancelled();
}

} // namespace tarvel
