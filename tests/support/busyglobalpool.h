#pragma once

#include "support/semaphore.h"

#include <QThreadPool>

namespace tarvel::test {

// The global pool with `freeThreads` threads free and one more taken by a task that waits for work of its
// own, as on a two-core machine while a ranking waits for its index (one free thread), or while the grid's
// decodes take every thread (none). Leaving the scope frees that thread and restores the pool, so that work
// stuck behind it ends rather than hanging the test program. With no thread free, nothing on the main
// thread may scale or convert a large image meanwhile: Qt does that in pieces on this pool, and waits.
class BusyGlobalPool {
public:
    explicit BusyGlobalPool(int freeThreads);
    ~BusyGlobalPool();
    Q_DISABLE_COPY_MOVE(BusyGlobalPool)

private:
    QThreadPool &m_pool = *QThreadPool::globalInstance();
    const int m_threads = m_pool.maxThreadCount();
    Semaphore m_started;
    Semaphore m_released;
    Semaphore m_stopped;
};

} // namespace tarvel::test
