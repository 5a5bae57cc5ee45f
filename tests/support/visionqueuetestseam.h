#pragma once

#include "library/visionqueue.h"

#include <utility>

namespace tarvel {

// Puts a vision queue into a state that its own operations reach only after a long run, or never (a loop
// flag left on, an id queued twice), for the tests of what the queue and the views do from there. Each
// call sets one field as the queue would, publishing to its observers, and posts nothing.
class VisionQueueTestSeam final {
public:
    // A run of `total` assets of which `processed` are done, as the queue indicator and the settings show it.
    static void setRun(VisionQueue &queue, qint64 total, qint64 processed = 0) {
        queue.m_queueTotalAtStart.set(total);
        queue.m_queueProcessedCount.set(processed);
    }
    static void setQueued(VisionQueue &queue, QList<Uuid> assetIDs) {
        queue.m_processingQueue.set(std::move(assetIDs));
    }
    static void setStates(VisionQueue &queue, QHash<Uuid, AssetProcessingState> states) {
        queue.m_processingStates.set(std::move(states));
    }
    static void setAssetUnderAnalysis(VisionQueue &queue, const Uuid &assetID) {
        queue.m_currentlyProcessingAssetID.set(assetID);
    }
    static void setCancelled(VisionQueue &queue, QSet<Uuid> assetIDs) {
        queue.m_cancelledAssetIDs.set(std::move(assetIDs));
    }
    // The loop's flag, whether or not a loop runs.
    static void setLoopRunning(VisionQueue &queue, bool running) { queue.m_isLoopRunning.set(running); }
};

} // namespace tarvel
