#include "support/manualanimationclock.h"

#include <QCoreApplication>

namespace tarvel::test {

ManualAnimationClock::ManualAnimationClock() { install(); }

ManualAnimationClock::~ManualAnimationClock() {
    m_leaving = true;
    uninstall();
}

void ManualAnimationClock::advance(std::chrono::milliseconds step) {
    // A started animation joins Qt's animation timer through two queued calls, one posted by the other:
    // deliver both, and let a first tick set where the new animations count from, before time moves.
    constexpr int handOvers = 3;
    for (int round = 0; round < handOvers; ++round)
        QCoreApplication::sendPostedEvents();
    QAnimationDriver::advance();
    m_nowMs += step.count();
    QAnimationDriver::advance();
}

// Qt reads elapsed() as the time since it started the driver.
qint64 ManualAnimationClock::elapsed() const { return m_nowMs - m_startedAtMs; }

void ManualAnimationClock::start() {
    m_startedAtMs = m_nowMs;
    QAnimationDriver::start();
}

// Qt stops the driver whenever no animation runs, and on the next start counts on from the wall clock's
// time meanwhile: kept running, the animations' time is only ever what advance() made it.
void ManualAnimationClock::stop() {
    if (m_leaving)
        QAnimationDriver::stop();
}

} // namespace tarvel::test
