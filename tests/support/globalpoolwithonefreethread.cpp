/*
 * Occupies one of the global pool's two threads with a task that waits on a semaphore until
 * destruction.
 */
#include "support/globalpoolwithonefreethread.h"

namespace tarvel::test {

GlobalPoolWithOneFreeThread::GlobalPoolWithOneFreeThread() {
    m_pool.setMaxThreadCount(2);
    m_pool.start([this] {
        m_started.release();
        m_released.acquire();
        m_stopped.release();
    });
    m_started.acquire();
}

GlobalPoolWithOneFreeThread::~GlobalPoolWithOneFreeThread() {
    m_released.release();
    // The task uses this object's semaphores, so it must be past its wait before they go.
    m_stopped.acquire();
    m_pool.setMaxThreadCount(m_threads);
}

} // namespace tarvel::test
