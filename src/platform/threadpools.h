#pragma once

#include <QString>
#include <QThreadPool>

namespace tarvel {

// A pool of its own, named for debuggers, for work that must not wait behind the global pool's. Meant for
// a static that lives as long as the process, so it is never deleted.
inline QThreadPool *newThreadPool(const QString &name, int maxThreadCount) {
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreadCount);
    pool->setObjectName(name);
    return pool;
}

// A pool of one thread: work handed to it runs off the caller's thread, one item after the other.
inline QThreadPool *newSerialThreadPool(const QString &name) {
    return newThreadPool(name, 1);
}

} // namespace tarvel
