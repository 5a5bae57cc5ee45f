/*
 * Three semaphores carry the handshake with the blocking task: it has begun, it may end, it has
 * ended.
 */
#include "support/busyglobalpool.h"

#include "support/poolstart.h"

namespace tarvel::test {

BusyGlobalPool::BusyGlobalPool(int freeThreads) {
    m_pool.setMaxThreadCount(freeThreads + 1);
    startOnPool(m_pool, [this] {
        m_started.release();
        m_released.acquire();
        m_stopped.release();
    });
    m_started.acquire();
}

BusyGlobalPool::~BusyGlobalPool() {
    m_released.release();
    // The task uses this object's members, so it must finish first.
    m_stopped.acquire();
    m_pool.setMaxThreadCount(m_threads);
}

} // namespace tarvel::test
