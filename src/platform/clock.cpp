#include "platform/clock.h"

#include "platform/actorthread.h"
#include "platform/cancellationerror.h"

#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace tarvel {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Waits for the clock's call or for the token's cancellation, whichever comes first; on an actor's thread
// the actor's stop ends it too, with CancellationError (see platform/actorthread.h). All arrive through
// the event loop of the sleeping coroutine's thread, so resuming once needs no lock.
class SleepAwaiter final {
public:
    SleepAwaiter(Clock &clock, std::chrono::milliseconds delay, std::optional<CancellationToken> token)
        : m_clock(clock)
        , m_delay(delay)
        , m_token(std::move(token)) {}
    ~SleepAwaiter() { m_timer.cancel(); }
    SleepAwaiter(SleepAwaiter &&) = default; // before it is awaited
    Q_DISABLE_COPY(SleepAwaiter)

    // An actor that has stopped already waits no more: its thread quits without delivering the wake-up.
    bool await_ready() const { return m_actorStop.stopped(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        const std::function<void()> resume = resumeOnce(waiting);
        // A receiver living on this thread, so the wake-up arrives here. Deleted later, never while it is
        // delivering the call that resumes us.
        m_receiver.reset(new QObject);
        m_timer = m_clock.callAfter(m_delay, m_receiver.get(), resume);
        if (m_token)
            m_registration = m_token->onCancel(m_receiver.get(), resume);
        m_actorStop.resumeOnStop(m_receiver.get(), resume);
    }

    void await_resume() const {
        if (m_actorStop.stopped())
            throw CancellationError();
    }

private:
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::optional<CancellationToken> m_token;
    std::unique_ptr<QObject, DeleteLater> m_receiver;
    ScheduledCall m_timer;
    CancellationToken::Registration m_registration;
    ActorStopWatch m_actorStop;
};

} // namespace

ScheduledCall Clock::callAt(const QDateTime &due, QObject *context, std::function<void()> work) {
    return callAfter(std::chrono::milliseconds(std::max<qint64>(now().msecsTo(due), 0)), context,
                     std::move(work));
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay) {
    co_await SleepAwaiter(*this, delay, std::nullopt);
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay, CancellationToken token) {
    token.throwIfCancelled();
    co_await SleepAwaiter(*this, delay, token);
    token.throwIfCancelled();
}

} // namespace tarvel
