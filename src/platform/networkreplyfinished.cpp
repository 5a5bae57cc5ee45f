#include "platform/networkreplyfinished.h"

#include "platform/actorthread.h"
#include "platform/cancellationerror.h"

#include <QNetworkReply>

#include <coroutine>
#include <functional>

namespace tarvel {

namespace {

// Waits for the reply's `finished`, or on an actor's thread for that actor's stop, which ends the wait with
// CancellationError (see platform/actorthread.h). Both arrive through this thread's event loop (the reply
// lives here), so resuming once needs no lock.
class ReplyFinished final {
public:
    explicit ReplyFinished(QNetworkReply *reply)
        : m_reply(reply) {}
    ~ReplyFinished() { QObject::disconnect(m_finished); }
    ReplyFinished(ReplyFinished &&) = default; // before it is awaited
    Q_DISABLE_COPY(ReplyFinished)

    bool await_ready() const { return m_reply->isFinished() || m_actorStop.stopped(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        const std::function<void()> resume = resumeOnce(waiting);
        // Queued: abort() emits `finished` before it returns and then goes on using the reply, and the
        // awaiting coroutine, resumed inside it, would go on to delete the reply under it.
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume, Qt::QueuedConnection);
        m_actorStop.resumeOnStop(m_reply, resume);
    }

    void await_resume() {
        QObject::disconnect(m_finished);
        if (!m_reply->isFinished() && m_actorStop.stopped())
            throw CancellationError();
    }

private:
    QNetworkReply *m_reply;
    QMetaObject::Connection m_finished;
    ActorStopWatch m_actorStop;
};

} // namespace

QCoro::Task<> networkReplyFinished(QNetworkReply *reply) {
    co_await ReplyFinished(reply);
}

} // namespace tarvel
