/*
 * Blocks a pool by giving it one waiting task per thread, all let go through one shared gate.
 */
#include "support/heldthreadpool.h"

#include "support/poolstart.h"

namespace tarvel::test {

HeldThreadPool::HeldThreadPool(QThreadPool &pool)
    : m_threads(pool.maxThreadCount()) {
    for (int thread = 0; thread < m_threads; ++thread) {
        startOnPool(pool, [gate = m_gate] {
            gate->held.release();
            gate->released.acquire();
        });
    }
    // Once every task has reported in, no thread is left for later work.
    m_gate->held.acquire(m_threads);
}

void HeldThreadPool::release() {
    if (m_released)
        return;
    m_released = true;
    m_gate->released.release(m_threads);
}

} // namespace tarvel::test
