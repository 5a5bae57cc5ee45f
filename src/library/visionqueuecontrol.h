#pragma once

#include "platform/uuid.h"

#include <QList>

namespace tarvel {

// The loop that runs the vision analysis of queued assets, one at a time.
class VisionQueueControl {
public:
    virtual ~VisionQueueControl() = default;

    // Queues each asset that is neither queued nor under analysis and makes sure the loop runs. Returns at
    // once.
    virtual void enqueueVisionProcessing(const QList<Uuid> &assetIDs) = 0;

protected:
    VisionQueueControl() = default;
};

} // namespace tarvel
