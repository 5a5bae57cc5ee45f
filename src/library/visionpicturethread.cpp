/*
 * Hands out one shared serial pool, made on the first call.
 */
#include "library/visionpicturethread.h"

#include "platform/threadpools.h"

namespace tarvel {

QThreadPool &visionPictureThread() {
    // Static initialisation keeps concurrent first calls from making two pools.
    static QThreadPool *const pool =
        newSerialThreadPool(QStringLiteral("Vision pictures"), QuitWait::bounded);
    return *pool;
}

} // namespace tarvel
