/*
 * Checks ten times a second whether the program has settled, then stops the timer and reports
 * once.
 */
#include "shell/memoryprobe.h"

#include <cstdio>

namespace tarvel {

MemoryProbe::MemoryProbe(Readings readings, QObject *parent)
    : QObject(parent)
    , m_readings(std::move(readings)) {
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &MemoryProbe::check);
    m_poll.start();
}

void MemoryProbe::check() {
    if (!m_readings.isSettled())
        return;
    m_poll.stop();
    std::printf("memory settled %lld\n", static_cast<long long>(m_readings.thumbnailCacheBytes()));
    // Piped stdout is usually block-buffered, so an unflushed line could wait until exit.
    std::fflush(stdout);
}

} // namespace tarvel
