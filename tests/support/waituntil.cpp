#include "support/waituntil.h"

#include "platform/threadsanitizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace tarvel::test {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    // ./scripts/test gives a suite as much longer under ThreadSanitizer: under a full run's load, decoding a
    // 1000 x 10,000 page in the preview took more than the 30 s that are plenty in any other build.
    const QDeadlineTimer deadline(timeout * threadSanitizerSlowdown);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void deliverPostedEvents() {
    // Each round delivers what the one before it posted; a chain of hand-overs is a few links long.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void runTimersDueWithin(std::chrono::milliseconds span) {
    bool fired = false;
    QTimer::singleShot(span, Qt::PreciseTimer, [&fired] { fired = true; });
    while (!fired)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace tarvel::test
