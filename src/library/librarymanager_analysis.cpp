#include "library/librarymanager.h"

#include "library/labelanalysiscontrol.h"
#include "library/librarybuildthreads.h"
#include "library/librarynotification.h"
#include "library/textembeddingcontrol.h"
#include "library/visionservercontrol.h"
#include "media/thumbnailfiles.h"
#include "model/embeddingcacheentries.h"
#include "platform/console.h"
#include "platform/notificationcenter.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <span>

namespace tarvel {

namespace {

// What the label analysis needs of one asset: its small thumbnail to look at and its file to name.
ProcessingItem labelAnalysisItem(const LibraryManager &manager, const QString &thumbnailsFolder,
                                 const Asset &asset) {
    return ProcessingItem{asset.id,
                          QUrl::fromLocalFile(ThumbnailFiles::smallFilePath(thumbnailsFolder, asset.id)),
                          manager.assetFileURL(asset)};
}

// Hands one label-pass result to the manager on the main thread; dropped when the manager is gone.
QCoro::Task<void> saveLabelPassResult(QPointer<LibraryManager> manager, Uuid assetID, QString labels,
                                      QString text) {
    const TaskHandle<void> saving = startMainThreadTask([manager, assetID, labels, text]() -> QCoro::Task<void> {
        if (!manager)
            return []() -> QCoro::Task<void> { co_return; }();
        return manager->saveAIData(assetID, labels, text);
    });
    co_await saving.result();
}

QCoro::Task<void> handOverBatch(LabelAnalysisControl *labelAnalysis, QList<ProcessingItem> items) {
    const qsizetype count = items.size();
    co_await labelAnalysis->enqueueBatch(std::move(items));
    Console::print(QStringLiteral("🤖 Queued %1 assets for AI processing").arg(count));
}

// The embedding cache's entries of a copy of the library's list, gathered chunk by chunk off the main
// thread, with the copy they were gathered from.
struct GatheredEmbeddings {
    AssetList list;
    QList<QList<std::pair<Uuid, QByteArray>>> ofChunk; // by chunk of `list`
};

GatheredEmbeddings gatheredEmbeddings(AssetList list) {
    GatheredEmbeddings gathered{std::move(list), {}};
    gathered.ofChunk.reserve(gathered.list.chunkCount());
    for (qsizetype chunk = 0; chunk < gathered.list.chunkCount(); ++chunk) {
        QList<std::pair<Uuid, QByteArray>> entries;
        appendEmbeddingCacheEntries(gathered.list.chunk(chunk), entries);
        gathered.ofChunk.append(std::move(entries));
    }
    return gathered;
}

// The entries of `list`, a later copy of the gathered one: those of each chunk it still shares with the
// gathered copy as gathered, those of the chunks edits changed since gathered again, a chunk's worth each.
QList<std::pair<Uuid, QByteArray>> embeddingCacheEntriesOf(const AssetList &list, const GatheredEmbeddings &gathered) {
    // The gathered copy holds its chunks, so no chunk of the later copy can have taken the place of one.
    QHash<const Asset *, qsizetype> gatheredChunkAt;
    for (qsizetype chunk = 0; chunk < gathered.list.chunkCount(); ++chunk)
        gatheredChunkAt.insert(gathered.list.chunk(chunk).data(), chunk);
    QList<std::pair<Uuid, QByteArray>> entries;
    entries.reserve(list.size());
    for (qsizetype chunk = 0; chunk < list.chunkCount(); ++chunk) {
        const std::span<const Asset> assets = list.chunk(chunk);
        const auto found = gatheredChunkAt.constFind(assets.data());
        if (found != gatheredChunkAt.cend() && gathered.list.chunk(*found).size() == assets.size())
            entries.append(gathered.ofChunk.at(*found));
        else
            appendEmbeddingCacheEntries(assets, entries);
    }
    return entries;
}

} // namespace

QCoro::Task<void> LibraryManager::prestartVisionServer() {
    const QPointer<LibraryManager> self(this);
    LabelAnalysisControl::ResultHandler handler = [self](Uuid assetID, QString labels, QString text) {
        return saveLabelPassResult(self, assetID, std::move(labels), std::move(text));
    };
    co_await m_services.labelAnalysis->setResultHandler(std::move(handler));
    if (!self)
        co_return;
    co_await m_services.visionServer->prestartVisionServer();
}

QCoro::Task<void> LibraryManager::saveAIData(Uuid assetID, QString labels, QString recognisedText) {
    QPointer<LibraryManager> self(this);
    std::optional<Asset> asset = assetWithID(assetID);
    if (!asset)
        co_return;
    asset->aiLabels = labels;
    asset->ocrText = recognisedText;
    asset->aiProcessedAt = m_clock.now();
    editAssetInPlace(assetID, [&asset](Asset &stored) {
        stored.aiLabels = asset->aiLabels;
        stored.ocrText = asset->ocrText;
        stored.aiProcessedAt = asset->aiProcessedAt;
    });
    if (!m_hasDatabase)
        co_return;
    const VoidResult saved = co_await m_database.updateAsset(*asset);
    if (!self)
        co_return;
    if (saved)
        Console::print(QStringLiteral("💾 Saved AI data for: ") + asset->name);
    else
        Console::print(QStringLiteral("⚠️ Failed to save AI data: ") + saved.error());
}

void LibraryManager::setAutoProcessUntaggedOnLibraryOpen(bool enabled) {
    LibrarySettings settings = librarySettings.get();
    if (settings.autoProcessUntaggedOnLibraryOpen == enabled)
        return;
    settings.autoProcessUntaggedOnLibraryOpen = enabled;
    librarySettings.set(settings);
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return;
    if (const VoidResult saved = LibraryStore::saveSettings(*library, settings); !saved)
        Console::print(QStringLiteral("⚠️ Failed to save library settings: ") + saved.error());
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
    const auto load = [](QPointer<LibraryManager> self, CancellationToken token) -> QCoro::Task<void> {
        // A close cancels the load and clears the flag itself; a cancelled load then leaves the flag to the
        // load that may have started since.
        const auto stillCurrent = [&self, &token] {
            const std::optional<TrackedTask> current = self->embeddingWarmupTask.get();
            return current && current->handle.token() == token;
        };
        // Gathered off the main thread, which lays out the grid of the library just opened meanwhile, from
        // a copy of the list: an edit meanwhile copies only the chunk it changes.
        const QFuture<GatheredEmbeddings> gathering = runOnPool(
            &embeddingWarmups(), [list = self->assets.get()] { return gatheredEmbeddings(list); });
        GatheredEmbeddings gathered = co_await gathering;
        if (!self || token.isCancelled())
            co_return;
        // The edits made while the embeddings were gathered reach the cache too: the chunks they changed are
        // gathered again here, and the cache is handed them before anything else runs here. An embedding
        // written after this reaches the service after them (see generateEmbedding).
        QList<std::pair<Uuid, QByteArray>> embeddings = embeddingCacheEntriesOf(self->assets.get(), gathered);
        gathered = {}; // its copy of the list is not held while the cache is filled
        const QList<Uuid> leftOut =
            co_await self->m_services.textEmbedding->loadEmbeddingCache(std::move(embeddings));
        if (!self)
            co_return;
        // Vectors of another length (made by a model of another dimension) can never match a query: they
        // go, so that the settings count those assets as not embedded and the backfill embeds them again.
        if (!leftOut.isEmpty() && !token.isCancelled()) {
            Console::print(
                QStringLiteral("⚠️ %1 stored text embeddings have another length than the model's "
                               "vectors: removed, to be generated again")
                    .arg(leftOut.size()));
            co_await self->forgetEmbeddings(leftOut);
            if (!self)
                co_return;
        }
        if (stillCurrent())
            self->isEmbeddingCacheLoading.set(false);
        if (!token.isCancelled())
            self->post(LibraryNotification::textEmbeddingsDidLoad);
    };
    embeddingWarmupTask.set(TrackedTask{startTask(
        this, [load, self = QPointer<LibraryManager>(this)](CancellationToken token) { return load(self, token); })});
}

bool LibraryManager::awaitsLabelsAtOpen(const Asset &asset) const {
    // A file that gives the vision model no image gives the labels none either.
    const bool unreadable = asset.analysisFailure &&
                            asset.analysisFailure->cause == AnalysisFailure::Cause::file &&
                            !mayRetryAnalysisUnasked(asset);
    return !asset.isInTrash && !asset.aiProcessedAt && !unreadable;
}

void LibraryManager::queueAllForLocalAIAnalysis(const QSet<Uuid> &afterTheirDrawing) {
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    if (!librarySettings.get().enableAITagging || !thumbnails)
        return;
    QList<ProcessingItem> items;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (awaitsLabelsAtOpen(asset) && !afterTheirDrawing.contains(asset.id))
            items.append(labelAnalysisItem(*this, folderPath(*thumbnails), asset));
    }
    if (items.isEmpty()) {
        Console::print(QStringLiteral("🤖 All assets already processed"));
        return;
    }
    startTask(this, [labelAnalysis = m_services.labelAnalysis, items = std::move(items)] {
        return handOverBatch(labelAnalysis, items);
    });
}

void LibraryManager::runLocalAIAnalysis(const Asset &asset) {
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    if (!librarySettings.get().enableAITagging || !thumbnails)
        return;
    // Handed over without waiting: the label analysis takes the item on its own executor.
    m_services.labelAnalysis->enqueueBatch({labelAnalysisItem(*this, folderPath(*thumbnails), asset)});
}

bool LibraryManager::awaitsCaption(const Asset &asset, bool force) const {
    return !asset.isInTrash && asset.aiCaption.value_or(QString()).isEmpty() &&
           (force || mayRetryAnalysisUnasked(asset));
}

void LibraryManager::queueAnalysesAfterTheirDrawing(const QSet<Uuid> &drawnLater) {
    const LibrarySettings settings = librarySettings.get();
    if (!settings.enableAITagging || !settings.autoProcessOnImport || drawnLater.isEmpty())
        return;
    QList<Uuid> waiting;
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (drawnLater.contains(asset.id) && awaitsCaption(asset, false))
            waiting.append(asset.id);
    }
    enqueueVisionProcessing(waiting);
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
    // Opened, the library does not bring back the assets whose analysis failed for a cause still there: a
    // file that is no picture was queued, and failed, at every open. The user's own request takes them all.
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (awaitsCaption(asset, force))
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

} // namespace tarvel
