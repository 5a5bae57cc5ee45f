#include "library/librarymanager.h"

#include "library/assetfilejournal.h"
#include "library/assetlookup.h"
#include "library/captureinboxcontrol.h"
#include "library/labelanalysiscontrol.h"
#include "library/librarynotification.h"
#include "library/textembeddingcontrol.h"
#include "library/thumbnailcachecontrol.h"
#include "library/visionservercontrol.h"
#include "platform/afterpostedevents.h"
#include "platform/console.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QScopeGuard>

#include <algorithm>

namespace tarvel {

namespace {

// What the user is told, in the window, of the asset rows an open left out; none when it left none. The
// library may come from someone else: a row may hold a value this program never stores (an id in lower
// case, which would be taken for a live asset's), and the asset is not shown, nor deleted with another.
QStringList unreadableRowsSentences(const QStringList &reasons) {
    if (reasons.isEmpty())
        return {};
    // A reason quotes what the row holds, which may be long.
    constexpr qsizetype longestReason = 160;
    const QString reason = reasons.first().size() <= longestReason
                               ? reasons.first()
                               : reasons.first().first(longestReason - 1) + QChar(0x2026);
    if (reasons.size() == 1)
        return {QStringLiteral("1 asset of this library could not be read and is left out: ") + reason +
                QLatin1Char('.')};
    return {QStringLiteral("%1 assets of this library could not be read and are left out; the first: ")
                .arg(reasons.size()) +
            reason + QLatin1Char('.')};
}

qsizetype indexOfCollection(const QList<SmartCollection> &collections, const Uuid &id) {
    const auto found = std::find_if(collections.cbegin(), collections.cend(),
                                    [&id](const SmartCollection &collection) { return collection.id == id; });
    return found == collections.cend() ? -1 : std::distance(collections.cbegin(), found);
}

} // namespace

QCoro::Task<VoidResult> LibraryManager::openLibrary(Library library) {
    const OperationQueue::Turn turn = co_await m_lifecycle.waitForTurn();
    isOpeningLibrary.set(true);
    captureImportsReady.set(false);
    co_await closeOpenLibrary();
    m_fileJournal->beginOpen();
    beginAssetListLoad();
    // However the open ends, the imports waiting for its list go on; after a failed open they find it ended.
    const auto loadEnds = qScopeGuard([this] { endAssetListLoad(); });
    // From before an import can see this library until its database is open and the sweep of the notes of
    // files on their way is done, no import takes a file: one started as the library becomes current noted
    // its files in a database not open yet, and failed; and the sweep never meets a copy it did not see noted.
    std::unique_ptr<AssetFileJournal::Sweeping> sweeping = m_fileJournal->beginSweep();
    currentLibrary.set(library);
    Console::print(QStringLiteral("📁 Opening library: ") + library.name + QStringLiteral(" at ") +
                   folderPath(library.path));
    ensureLibraryDirectories();
    co_await removeLeftoverRegenerationStaging();
    librarySettings.set(LibraryStore::loadSettings(library));

    QCoro::Task<VoidResult> loading = loadLibraryData(std::move(sweeping));
    const VoidResult loaded = co_await std::move(loading);
    if (!loaded) {
        // A library without its database would show as empty and silently drop every edit and capture;
        // the caller reports the error instead, and the registry keeps the library that was current.
        co_await abandonOpen();
        isOpeningLibrary.set(false);
        // The previous library's close was announced while this open was under way, which the views
        // take as a step of the open; now the window is left with no library, and they show so.
        post(LibraryNotification::libraryDidClose);
        co_return loaded;
    }

    co_await prestartVisionServer();
    loadTextEmbeddings();
    m_libraryStore.recordCurrentLibrary(library);
    captureImportsReady.set(true);
    post(LibraryNotification::libraryDidOpen);
    co_await m_services.captureInbox->startProcessingIfNeeded();
    isOpeningLibrary.set(false);
    co_return success();
}

QCoro::Task<void> LibraryManager::closeLibrary() {
    const OperationQueue::Turn turn = co_await m_lifecycle.waitForTurn();
    co_await closeOpenLibrary();
}

QCoro::Task<void> LibraryManager::closeOpenLibrary() {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        co_return;
    // An import still on its way into this library gives its files up, even if the library opens again
    // before it is done: that open's sweep passes over them, and a row stored then would join a list
    // loaded without it.
    m_fileJournal->endOpen();
    // The library's thumbnails still to draw stop before anything else: through the awaits below they went
    // on, a drawing after another, into a library on its way out. The next open finds them again, as the
    // drawings that have no thumbnail, and a regeneration by the mark it left.
    m_leftThumbnailDrawing.cancel();
    m_thumbnailsLeftToDraw.clear();
    m_thumbnailsBeingDrawn.reset();
    QCoro::Task<void> endingRegeneration = endThumbnailRegeneration(m_thumbnailRegeneration);
    // Edits made in the same turn as this close start their database writes in the next turn: they go
    // first, so that they reach the database before it closes.
    co_await AfterPostedEvents{this};
    // Over before another library opens: a request made there starts a run of its own.
    co_await std::move(endingRegeneration);
    captureImportsReady.set(false);
    Console::print(QStringLiteral("📁 Closing library: ") + library->name);

    // The stop also drops the pending retries and the capture watchdogs.
    stopVisionQueue(false);
    m_visionQueue.endCaptureWarmup();

    co_await m_services.visionServer->stopServer();
    co_await m_services.labelAnalysis->stopProcessing();
    if (const VoidResult closed = co_await m_database.closeDatabase(); !closed)
        Console::print(QStringLiteral("⚠️ Error closing database: ") + closed.error());
    m_hasDatabase = false;

    replaceAssets({});
    folders.set({});
    tags.set({});
    smartCollections.set({});
    isLoaded.set(false);
    m_services.thumbnailCache->removeAll();
    m_undrawnThumbnails.clear();
    co_await m_services.textEmbedding->clearEmbeddingCache();
    if (const std::optional<TrackedTask> loading = embeddingWarmupTask.get())
        loading->cancel();
    embeddingWarmupTask.set(std::nullopt);
    isEmbeddingCacheLoading.set(false);
    m_assetsDidChangeWorkItem.cancel();

    currentLibrary.set(std::nullopt);
    librarySettings.set(LibrarySettings{});
    post(LibraryNotification::libraryDidClose);
}

QCoro::Task<void> LibraryManager::abandonOpen() {
    m_fileJournal->endOpen();
    // The open may have failed after the database opened (a read or a reconciliation write); close it, so
    // that no later write reaches a library that is not open.
    if (const VoidResult closed = co_await m_database.closeDatabase(); !closed)
        Console::print(QStringLiteral("⚠️ Error closing database: ") + closed.error());
    m_hasDatabase = false;
    isLoaded.set(false);
    currentLibrary.set(std::nullopt);
    librarySettings.set(LibrarySettings{});
}

void LibraryManager::beginAssetListLoad() {
    m_assetListLoad = std::make_unique<AssetListLoad>();
    m_assetListLoad->ended.start();
}

AssetList LibraryManager::withAssetsStoredDuringLoad(AssetList loaded) const {
    if (!m_assetListLoad)
        return loaded;
    // A row stored before the load read the rows is in the list already; the others follow it, as later
    // additions do.
    for (const Asset &asset : m_assetListLoad->storedMeanwhile) {
        if (indexOfAsset(loaded, asset.id) < 0)
            loaded.append(asset);
    }
    return loaded;
}

void LibraryManager::endAssetListLoad() {
    if (!m_assetListLoad)
        return;
    m_assetListLoad->ended.finish();
    m_assetListLoad.reset();
}

void LibraryManager::ensureLibraryDirectories() {
    const std::optional<QUrl> library = libraryDirectory(QStringLiteral("Library"));
    const std::optional<QUrl> assetFiles = assetsDirectory();
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    if (!library || !assetFiles || !thumbnails)
        return;
    // A folder that cannot be made shows later, when a file is written into it; the open goes on.
    for (const QUrl &folder : {*library, *assetFiles, *thumbnails})
        QDir().mkpath(folderPath(folder));
}

QCoro::Task<VoidResult> LibraryManager::loadLibraryData(std::unique_ptr<AssetFileJournal::Sweeping> sweeping) {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        co_return success();

    const auto fail = [this](const QString &error) {
        Console::print(QStringLiteral("❌ Database initialization failed: ") + error);
        folders.set({});
        tags.set({});
        replaceAssets({});
        return VoidResult::failure(error);
    };

    const QUrl databaseURL = library->databaseURL();
    if (const VoidResult opened = co_await m_database.openDatabase(databaseURL); !opened)
        co_return fail(opened.error());
    m_hasDatabase = true;
    co_await m_fileJournal->sweep(folderPath(library->path));
    sweeping.reset();

    // Read beside the rows, for the drawings whose thumbnails were never drawn.
    QFuture<std::optional<QSet<Uuid>>> listing = thumbnailedAssets(folderPath(library->path));
    const Result<AssetList> storedAssets = co_await m_database.fetchAllAssets();
    if (!storedAssets)
        co_return fail(storedAssets.error());
    const QStringList unreadableRows = co_await m_database.takeUnreadableAssetRows();
    const Result<QList<Folder>> storedFolders = co_await m_database.fetchAllFolders();
    if (!storedFolders)
        co_return fail(storedFolders.error());
    const Result<QList<Tag>> storedTags = co_await m_database.fetchAllTags();
    if (!storedTags)
        co_return fail(storedTags.error());
    folders.set(*storedFolders);
    tags.set(*storedTags);

    const Result<QList<SmartCollection>> storedCollections = co_await m_database.fetchAllSmartCollections();
    if (!storedCollections)
        co_return fail(storedCollections.error());
    const Result<QList<SmartCollection>> collections = co_await reconcileSmartCollections(*storedCollections);
    if (!collections)
        co_return fail(collections.error());
    const std::optional<QSet<Uuid>> thumbnailed = co_await listing;

    smartCollections.set(*collections);
    replaceAssets(withAssetsStoredDuringLoad(*storedAssets));
    endAssetListLoad();
    isLoaded.set(true);
    Console::print(
        QStringLiteral("📀 Loaded %1 assets, %2 folders, %3 tags, %4 smart collections from database")
            .arg(assets.get().size())
            .arg(folders.get().size())
            .arg(tags.get().size())
            .arg(smartCollections.get().size()));
    tellAboutFiles(unreadableRowsSentences(unreadableRows));
    const QSet<Uuid> drawnLater = drawThumbnailsMissingAtOpen(thumbnailed);
    queueAllForLocalAIAnalysis(drawnLater);
    queueAnalysesAfterTheirDrawing(drawnLater);
    queueUntaggedAssets(false);
    co_return success();
}

QCoro::Task<Result<QList<SmartCollection>>>
LibraryManager::reconcileSmartCollections(QList<SmartCollection> stored) {
    using Reconciled = Result<QList<SmartCollection>>;
    for (const Uuid &retiredID : SmartCollection::retiredBuiltInIDs()) {
        const qsizetype index = indexOfCollection(stored, retiredID);
        if (index < 0)
            continue;
        stored.removeAt(index);
        if (const VoidResult deleted = co_await m_database.deleteSmartCollection(retiredID); !deleted)
            co_return Reconciled::failure(deleted.error());
    }
    // A built-in is replaced only when its look differs from the definition; a stored built-in with the
    // definition's icon and colour keeps its name, rules and dates. The missing ones are stored together,
    // so an open cut short never leaves one built-in with the dates of an earlier process than the other.
    QList<SmartCollection> missing;
    for (const SmartCollection &builtIn : SmartCollection::builtInCollections()) {
        const qsizetype index = indexOfCollection(stored, builtIn.id);
        if (index < 0) {
            missing.append(builtIn);
        } else if (stored[index].icon != builtIn.icon || stored[index].color != builtIn.color) {
            stored[index] = builtIn;
            if (const VoidResult updated = co_await m_database.updateSmartCollection(builtIn); !updated)
                co_return Reconciled::failure(updated.error());
        }
    }
    if (missing.isEmpty())
        co_return stored;
    if (const VoidResult inserted = co_await m_database.insertSmartCollections(missing); !inserted)
        co_return Reconciled::failure(inserted.error());
    co_return stored + missing;
}

VoidResult LibraryManager::updateLibrarySettings(const LibrarySettings &settings) {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return success();
    librarySettings.set(settings);
    const VoidResult saved = LibraryStore::saveSettings(*library, settings);
    if (!saved)
        Console::print(QStringLiteral("⚠️ Failed to save library settings: ") + saved.error());
    post(LibraryNotification::librarySettingsDidChange);
    return saved;
}

void LibraryManager::refreshCurrentLibraryInfo() {
    const std::optional<Library> library = currentLibrary.get();
    if (!library)
        return;
    const std::optional<Library> registered = m_libraryStore.currentLibrary();
    if (!registered || registered->id != library->id)
        return;
    currentLibrary.set(*registered);
    post(LibraryNotification::libraryInfoDidChange);
}

} // namespace tarvel
