#include "library/librarybuildthreads.h"

#include "platform/threadpools.h"

namespace tarvel {

QThreadPool &searchIndexBuilds() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Search index"));
    return *pool;
}

QThreadPool &embeddingWarmups() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Embedding warm-up"));
    return *pool;
}

} // namespace tarvel
