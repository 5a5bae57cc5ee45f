#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace tarvel::test {

// The global pool of a two-core machine while one of its two threads waits for work of its own (a ranking
// waiting for its index, a decode): whatever runs meanwhile finds one free thread. Leaving the scope frees
// that thread and restores the pool, so that work stuck behind it ends rather than hanging the test program.
class GlobalPoolWithOneFreeThread {
public:
    GlobalPoolWithOneFreeThread();
    ~GlobalPoolWithOneFreeThread();
    Q_DISABLE_COPY_MOVE(GlobalPoolWithOneFreeThread)

private:
    QThreadPool &m_pool = *QThreadPool::globalInstance();
    const int m_threads = m_pool.maxThreadCount();
    QSemaphore m_started;
    QSemaphore m_released;
    QSemaphore m_stopped;
};

} // namespace tarvel::test
