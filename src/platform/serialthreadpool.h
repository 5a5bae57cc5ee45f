#pragma once

#include <QString>
#include <QThreadPool>

namespace tarvel {

// A pool of one thread, named for debuggers: work handed to it runs off the caller's thread, one item after
// the other. Meant for a static that lives as long as the process, so it is never deleted.
inline QThreadPool *newSerialThreadPool(const QString &name) {
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    pool->setObjectName(name);
    return pool;
}

} // namespace tarvel
