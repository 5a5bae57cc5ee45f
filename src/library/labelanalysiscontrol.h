#pragma once

#include "model/processingitem.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace tarvel {

// The local label and text-recognition pass, which takes its pending items one at a time.
class LabelAnalysisControl {
public:
    // Receives each analysed asset's labels (joined with ", ") and recognised text; awaited by the analysis
    // on its own executor before it takes the next item.
    using ResultHandler = std::function<QCoro::Task<void>(Uuid assetID, QString labels, QString text)>;

    virtual ~LabelAnalysisControl() = default;

    // Replaces the receiver of the results.
    virtual QCoro::Task<void> setResultHandler(ResultHandler handler) = 0;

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
