/*
 * Makes each pool on its first use and hands out the same one afterwards. The static is a plain
 * pointer, so no pool is destroyed at exit while work may still use it.
 */
#include "library/librarybuildthreads.h"

#include "platform/threadpools.h"

#include <QThread>

namespace tarvel {

QThreadPool &searchIndexBuilds() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Search index"));
    return *pool;
}

QThreadPool &searchIndexBlocks() {
    static QThreadPool *const pool =
        newThreadPool(QStringLiteral("Search index blocks"), QThread::idealThreadCount());
    return *pool;
}

QThreadPool &embeddingWarmups() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Embedding warm-up"));
    return *pool;
}

} // namespace tarvel
