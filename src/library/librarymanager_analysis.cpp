#include "library/librarymanager.h"

#include "library/labelanalysiscontrol.h"
#include "library/librarynotification.h"
#include "library/textembeddingcontrol.h"
#include "media/thumbnailfiles.h"
#include "model/embeddingcacheentries.h"
#include "library/visionqueuecontrol.h"
#include "library/visionservercontrol.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"

#include <QPointer>

#include <algorithm>

namespace tarvel {

namespace {

// What the label analysis needs of one asset: its small thumbnail to look at and its file to name.
ProcessingItem labelAnalysisItem(const LibraryManager &manager, const QString &thumbnailsFolder,
                                 const Asset &asset) {
    return ProcessingItem{asset.id,
                          QUrl::fromLocalFile(ThumbnailFiles::smallFilePath(thumbnailsFolder, asset.id)),
                          manager.assetFileURL(asset)};
}

} // namespace

QCoro::Task<void> LibraryManager::prestartVisionServer() {
    co_await m_services.visionServer->prestartVisionServer();
}

void LibraryManager::loadTextEmbeddings() {
    if (!librarySettings.get().enableSemanticSearch || isEmbeddingCacheLoading.get())
        return;
    isEmbeddingCacheLoading.set(true);
    if (const std::optional<TrackedTask> previous = embeddingWarmupTask.get())
        previous->cancel();

    // The cache is filled from the loaded assets, sharing their embedding bytes: the list holds what the
    // database holds (every edit writes the whole asset), so reading the embeddings again would only hold
    // them twice.
    const auto load = [](QPointer<LibraryManager> self, CancellationToken token,
                         QList<std::pair<Uuid, QByteArray>> embeddings) -> QCoro::Task<void> {
        // A close cancels the load and clears the flag itself; a cancelled load then leaves the flag to the
        // load that may have started since.
        const auto stillCurrent = [&self, &token] {
            const std::optional<TrackedTask> current = self->embeddingWarmupTask.get();
            return current && current->handle.token() == token;
        };
        co_await self->m_services.textEmbedding->loadEmbeddingCache(std::move(embeddings));
        if (!self)
            co_return;
        if (stillCurrent())
            self->isEmbeddingCacheLoading.set(false);
        if (!token.isCancelled())
            self->post(LibraryNotification::textEmbeddingsDidLoad);
    };
    embeddingWarmupTask.set(TrackedTask{startTask(
        this, [load, self = QPointer<LibraryManager>(this),
               embeddings = embeddingCacheEntries(assets.get())](CancellationToken token) {
            return load(self, token, embeddings);
        })});
}

void LibraryManager::queueAllForLocalAIAnalysis() {
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    if (!librarySettings.get().enableAITagging || !thumbnails)
        return;
    QList<ProcessingItem> items;
    for (const Asset &asset : assets.get()) {
        if (asset.isInTrash || asset.aiProcessedAt)
            continue;
        items.append(labelAnalysisItem(*this, folderPath(*thumbnails), asset));
    }
    if (items.isEmpty()) {
        Console::print(QStringLiteral("🤖 All assets already processed"));
        return;
    }
    // Handed over without waiting: the label analysis takes the batch on its own executor.
    m_services.labelAnalysis->enqueueBatch(std::move(items));
}

void LibraryManager::runLocalAIAnalysis(const Asset &asset) {
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    if (!librarySettings.get().enableAITagging || !thumbnails)
        return;
    // Handed over without waiting: the label analysis takes the item on its own executor.
    m_services.labelAnalysis->enqueueBatch({labelAnalysisItem(*this, folderPath(*thumbnails), asset)});
}

void LibraryManager::queueUntaggedAssets(bool force) {
    const LibrarySettings settings = librarySettings.get();
    if (!settings.enableAITagging)
        return;
    if (!force && !settings.autoProcessUntaggedOnLibraryOpen) {
        Console::print(QStringLiteral("🤖 Auto queue for untagged assets is paused for this library"));
        return;
    }
    QList<Uuid> untagged;
    for (const Asset &asset : assets.get()) {
        if (!asset.isInTrash && asset.aiCaption.value_or(QString()).isEmpty())
            untagged.append(asset.id);
    }
    if (untagged.isEmpty()) {
        Console::print(QStringLiteral("🤖 All assets already have captions"));
        return;
    }
    Console::print(
        QStringLiteral("🤖 Queueing %1 untagged assets for vision processing").arg(untagged.size()));
    enqueueVisionProcessing(untagged);
}

void LibraryManager::enqueueVisionProcessing(const QList<Uuid> &assetIDs) {
    m_services.visionQueue->enqueueVisionProcessing(assetIDs);
}

void LibraryManager::stopVisionQueue(bool disableAutoQueue) {
    processingQueue.set({});
    isProcessingPaused.set(false);
    if (const std::optional<TrackedTask> loop = processingLoopTask.get())
        loop->cancel();
    processingLoopTask.set(std::nullopt);
    isLoopRunning.set(false);
    resetQueueRun();
    if (disableAutoQueue) {
        LibrarySettings settings = librarySettings.get();
        settings.autoProcessUntaggedOnLibraryOpen = false;
        updateLibrarySettings(settings);
    }
    m_notifications.post(LibraryNotification::assetProcessingStateChanged);
}

void LibraryManager::cancelVisionProcessing(const Uuid &assetID) {
    if (processingQueue.get().contains(assetID)) {
        processingQueue.mutate([&assetID](QList<Uuid> &queue) { queue.removeAll(assetID); });
    } else if (currentlyProcessingAssetID.get() == assetID) {
        // The running analysis cannot be stopped; its result is dropped when it arrives.
        cancelledAssetIDs.mutate([&assetID](QSet<Uuid> &cancelled) { cancelled.insert(assetID); });
    } else {
        queueProcessedCount.set(std::max<qint64>(0, queueProcessedCount.get() - 1));
    }
    queueTotalAtStart.set(std::max<qint64>(0, queueTotalAtStart.get() - 1));
    removeProcessingState(assetID);
    if (queueTotalAtStart.get() < 1)
        resetQueueRun();
}

void LibraryManager::removeProcessingState(const Uuid &assetID) {
    if (!processingStates.get().contains(assetID))
        return;
    processingStates.mutate(
        [&assetID](QHash<Uuid, AssetProcessingState> &states) { states.remove(assetID); });
    m_notifications.post(LibraryNotification::assetProcessingStateChanged, nullptr,
                         {{QStringLiteral("assetID"), QVariant::fromValue(assetID)}});
}

void LibraryManager::resetQueueRun() {
    queueTotalAtStart.set(0);
    queueProcessedCount.set(0);
    cancelledAssetIDs.set({});
    currentlyProcessingAssetID.set(std::nullopt);
    if (const std::optional<TrackedTask> watchdog = queueHealthWatchdogTask.get())
        watchdog->cancel();
    queueHealthWatchdogTask.set(std::nullopt);
}

} // namespace tarvel
