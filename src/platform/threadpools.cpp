/*
 * Makes named thread pools and lists, under one lock, those to be waited for at quit. The wait
 * then goes through that list with a single deadline for all.
 */
#include "platform/threadpools.h"

#include <QList>

#include <mutex>

namespace tarvel {

namespace {

struct QuitWaitedPools {
    std::mutex lock;
    QList<QThreadPool *> pools;
};

QuitWaitedPools &quitWaitedPools() {
    // Never deleted, so it outlasts the destruction of statics.
    static QuitWaitedPools *const pools = new QuitWaitedPools;
    return *pools;
}

} // namespace

QThreadPool *newThreadPool(const QString &name, int maxThreadCount, QuitWait quitWait) {
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreadCount);
    pool->setObjectName(name);
    if (quitWait == QuitWait::bounded) {
        QuitWaitedPools &waited = quitWaitedPools();
        const std::lock_guard guard(waited.lock);
        waited.pools.append(pool);
    }
    return pool;
}

QThreadPool *newSerialThreadPool(const QString &name, QuitWait quitWait) {
    return newThreadPool(name, 1, quitWait);
}

bool waitForPoolsWaitedAtQuit(QDeadlineTimer deadline) {
    QList<QThreadPool *> pools;
    {
        QuitWaitedPools &waited = quitWaitedPools();
        const std::lock_guard guard(waited.lock);
        // Copied, so that pools can still be made during the wait.
        pools = waited.pools;
    }
    for (QThreadPool *pool : pools) {
        // Of 5000 ms, a first pool that takes 3000 leaves the next 2000.
        if (!pool->waitForDone(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

} // namespace tarvel
