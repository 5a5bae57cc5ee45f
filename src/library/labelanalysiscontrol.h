#pragma once

#include "model/processingitem.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tarvel {

// The local label and text-recognition pass, which takes its pending items one at a time.
class LabelAnalysisControl {
public:
    virtual ~LabelAnalysisControl() = default;

    // Appends the items whose assets are not pending yet and starts the processing loop.
    virtual QCoro::Task<void> enqueueBatch(QList<ProcessingItem> items) = 0;
    // Withdraws every pending item of the asset; an item already under analysis finishes.
    virtual QCoro::Task<void> removePendingItems(Uuid assetID) = 0;
    // Empties the pending items and tells the loop to end after the item under analysis.
    virtual QCoro::Task<void> stopProcessing() = 0;

protected:
    LabelAnalysisControl() = default;
};

} // namespace tarvel
