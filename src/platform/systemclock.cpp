#include "platform/systemclock.h"

#include "platform/threadhandoff.h"

#include <QThread>
#include <QTimer>

namespace tarvel {

SystemClock &SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

ScheduledCall SystemClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                     std::function<void()> work) {
    auto [call, guarded] = ScheduledCall::create(std::move(work));
    // The timer is started on the context's thread, which has an event loop; the calling thread may not.
    // A cancelled call's timer still fires, and then does nothing. It is the context's own, and goes with it:
    // Qt's single-shot timer stays until it falls due however long before that its context went, and a
    // server that opened and closed thousands of connections a second, each with a time-out of half a
    // minute, spent seconds of its thread on a hundred thousand of them after the connections had gone.
    const auto startTimer = [context, delay, guarded = std::move(guarded)] {
        if (delay.count() <= 0) {
            QTimer::singleShot(0, context, guarded);
            return;
        }
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, context, [timer, guarded] {
            timer->deleteLater();
            guarded();
        });
        timer->start(int(delay.count()));
    };
    if (context->thread() == QThread::currentThread())
        startTimer();
    else
        invokeQueued(context, startTimer);
    return call;
}

} // namespace tarvel
