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
    // A cancelled call's timer still fires, and then does nothing.
    const auto startTimer = [context, delay, guarded = std::move(guarded)] {
        QTimer::singleShot(int(delay.count()), Qt::PreciseTimer, context, guarded);
    };
    if (context->thread() == QThread::currentThread())
        startTimer();
    else
        invokeQueued(context, startTimer);
    return call;
}

} // namespace tarvel
