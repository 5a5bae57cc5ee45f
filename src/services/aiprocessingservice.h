#pragma once

#include "library/labelanalysiscontrol.h"
#include "model/processingitem.h"
#include "platform/actorexecutor.h"
#include "services/imageclassifier.h"
#include "services/textrecognizer.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QList>

#include <atomic>
#include <memory>

namespace tarvel {

// The fast, model-free analysis pass: for each asset handed to it, the labels an image classifier sees in
// the asset's thumbnail and the text recognised in its own image, reported through the result handler.
// An actor with its own first-in, first-out queue, worked through one asset at a time; it knows nothing of
// libraries or the database.
class AIProcessingService final : public LabelAnalysisControl {
public:
    // Lowest classification confidence kept, and most labels reported per asset.
    static constexpr float confidenceThreshold = 0.5f;
    static constexpr qsizetype maxLabelsPerAsset = 10;

    explicit AIProcessingService(std::unique_ptr<ImageClassifier> classifier = std::make_unique<NoImageClassifier>());
    ~AIProcessingService() override;
    Q_DISABLE_COPY_MOVE(AIProcessingService)

    // The application's analyser, created on first use.
    static AIProcessingService &shared();

    // Adds the asset unless it is pending already, and starts processing when idle.
    QCoro::Task<void> enqueue(ProcessingItem item);
    QCoro::Task<void> enqueueBatch(QList<ProcessingItem> items) override;
    QCoro::Task<void> removePendingItems(Uuid assetID) override;
    QCoro::Task<void> stopProcessing() override;
    QCoro::Task<void> setResultHandler(ResultHandler handler) override;

    QCoro::Task<QList<ProcessingItem>> pendingItems();
    QCoro::Task<bool> isProcessing();

    // For the application's termination, from any thread: the analysis under way stops at its next step
    // (the text recognition after the word it is reading) and no further one starts, for good.
    void shutDown();
    // From any thread: whether no analysis runs now and, after shutDown(), the text recognizer has been let
    // go. After shutDown() it turns true within a step, and only then may the application object go (the
    // steps decode and paint images).
    bool isIdle() const { return !m_isProcessing && !(m_shutDown && m_holdsRecognizer); }

private:
    struct Analysis {
        QStringList labels;
        QString text;
    };

    // All of these run on the actor.
    void appendIfNew(const ProcessingItem &item);
    void startProcessingIfNeeded();
    QCoro::Task<void> processQueue();
    QCoro::Task<void> processItem(ProcessingItem item);
    Analysis analyse(const QImage &labelImage, const QImage &textImage);
    void releaseRecognizer();

    QList<ProcessingItem> m_pendingItems;
    std::atomic_bool m_isProcessing = false; // read by isIdle() on any thread
    bool m_shouldStopProcessing = false;
    std::atomic_bool m_shutDown = false; // read on the pool's thread too
    ResultHandler m_onAssetProcessed;
    std::unique_ptr<ImageClassifier> m_classifier;
    std::unique_ptr<TextRecognizer> m_recognizer; // made on first use: loading the English data takes a while
    std::atomic_bool m_holdsRecognizer = false;   // read by isIdle() on any thread
    // The analysis running on the pool: it reads the classifier and the recognizer, so the destructor waits
    // for it. Set on the actor, read by the destructor once the actor has stopped.
    QFuture<Analysis> m_analysing;
    ActorExecutor m_actor{QStringLiteral("AIProcessingService")}; // last member: stops first
};

} // namespace tarvel
