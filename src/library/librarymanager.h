#pragma once

#include "library/assetappendlog.h"
#include "library/assetfilejournal.h"
#include "library/assetprocessingstate.h"
#include "library/captureimportresult.h"
#include "library/duplicatefinder.h"
#include "library/importoptions.h"
#include "library/importservices.h"
#include "library/libraryservices.h"
#include "library/operationqueue.h"
#include "library/searchattributes.h"
#include "library/trackedtask.h"
#include "library/visionerror.h"
#include "library/visioninferencecontrol.h"
#include "library/visionqueue.h"
#include "media/duplicategroup.h"
#include "model/asset.h"
#include "model/assetlist.h"
#include "model/folder.h"
#include "model/library.h"
#include "model/librarysettings.h"
#include "model/smartcollection.h"
#include "model/tag.h"
#include "model/tagcolor.h"
#include "model/webcapturepayload.h"
#include "platform/cancellationtoken.h"
#include "platform/delayedworkitem.h"
#include "platform/observable.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

class AssetFileNames;
class Clock;
class HeldFilePaths;
class SearchIndex;
class DatabaseManager;
class LibraryStore;
class NotificationCenter;
struct ImportFailure;
struct SetAsideThumbnails;

// The one owner of the open library in memory: its assets, folders, tags and smart collections, its record
// and settings, and the working state of the import and the embedding work that run against it; it owns
// the vision-analysis queue (VisionQueue) and does the analysis of each asset the queue hands it. It opens
// and closes libraries, applies every edit (memory first, so the views see it at once; the database write
// follows in a task of its own and only reports its outcome on the console) and posts the library
// notifications (LibraryNotification).
//
// A main-thread object: every field is read and written on the main thread, and the operations that wait
// for other services resume there. Each field is an Observable: set() publishes only a value that differs
// from the stored one, mutate() (a change in place) always publishes.
//
// The application reaches its manager through shared(); tests construct their own with their own
// dependencies. The database is reached only through this class. Opening and closing resume on the manager
// after each wait, so a manager is destroyed only when neither is running (the application's never is).
class LibraryManager final : public QObject {
    Q_OBJECT

public:
    using DuplicateGroup = tarvel::DuplicateGroup;

    // What the manager works with. All of it outlives the manager.
    struct Dependencies {
        Clock &clock;
        NotificationCenter &notifications;
        DatabaseManager &database;
        LibraryStore &libraryStore;
        LibraryServices services;
    };

    explicit LibraryManager(Dependencies dependencies, QObject *parent = nullptr);
    ~LibraryManager() override;

    // The application's manager, created on first use over the application's shared services; never
    // destroyed.
    static LibraryManager &shared();
    // Wires in the services of other subsystems as they become available. Call it while no library is open.
    void setServices(const LibraryServices &services);
    // Wires in the import's worker, the application state and the sound player; null ones stand for the
    // application's own.
    void setImportServices(const ImportServices &services);

    // ---- The open library ----
    // Every asset, trashed ones included, in load order followed by later additions. A copy costs a
    // reference count and is a snapshot of its own: a background build or a search reads the copy it took,
    // however long it takes, and an edit meanwhile copies only the chunk it changes (see AssetList).
    Observable<AssetList> assets;
    // Numbers the changes of `assets` and tells which only appended assets; up to date when an observer of
    // `assets` hears of a change.
    const AssetAppendLog &assetAppendLog() const { return m_assetAppendLog; }
    // Changes `assets` through `change`, which edits the assets at `positions` alone, each keeping its id and
    // its place: the append log records the change as an edit of those positions, so that what the views
    // made of the list takes in those assets alone.
    void editAssetsInPlace(const QList<qsizetype> &positions,
                           const std::function<void(AssetList &)> &change);
    // editAssetsInPlace of the asset with this id, looked for as assetWithID does; false when none has it.
    bool editAssetInPlace(const Uuid &assetID, const std::function<void(Asset &)> &change);
    Observable<QList<Folder>> folders;
    Observable<QList<Tag>> tags;
    // Built-ins included.
    Observable<QList<SmartCollection>> smartCollections;
    // True after every load attempt that reached the database, false again after a close.
    Observable<bool> isLoaded{false};
    // From the first step of an open to its last.
    Observable<bool> isOpeningLibrary{false};
    // Captured web content may be imported now: false while a library opens or closes and when none is open.
    Observable<bool> captureImportsReady{false};
    Observable<std::optional<Library>> currentLibrary;
    // The open library's settings; the defaults when none is open.
    Observable<LibrarySettings> librarySettings;

    // ---- The import (written only by the import) ----
    Observable<bool> isImporting{false};
    Observable<double> importProgress{0};
    Observable<qint64> importCurrent{0}; // position of the file being imported in the current run
    Observable<qint64> importTotal{0};   // files in the current run

    // ---- The vision-analysis queue ----
    // Its state, read-only; its operations that views call directly (setProcessingPaused).
    VisionQueue &visionQueue() { return m_visionQueue; }
    const VisionQueue &visionQueue() const { return m_visionQueue; }

    // ---- The embedding work ----
    // Embeddings are being generated for assets that lack them.
    Observable<bool> isEmbeddingInProgress{false};
    Observable<qint64> embeddingCompleted{0};
    Observable<qint64> embeddingTotal{0};
    // Why the latest embedding failed (an asset's, or a search query's), for the settings to show; none
    // until one fails.
    Observable<std::optional<QString>> lastEmbeddingFailure;
    // The stored embeddings are being loaded into the embedding service, by embeddingWarmupTask.
    Observable<bool> isEmbeddingCacheLoading{false};
    Observable<std::optional<TrackedTask>> embeddingWarmupTask;

    // The delay that coalesces a burst of asset changes into one "libraryAssetsDidChange".
    static constexpr std::chrono::milliseconds assetsDidChangeDebounceInterval{200};
    // The quiet after the list's last change before its search index is made again.
    static constexpr std::chrono::milliseconds searchIndexUpdateDelay{300};

    // The open library's "Library/Assets" and "Library/Thumbnails" folders as directory URLs; none while no
    // library is open. They follow currentLibrary, so observe that to follow them.
    std::optional<QUrl> assetsDirectory() const;
    std::optional<QUrl> thumbnailsDirectory() const;
    // The asset's file: the Assets folder joined with its filePath. None while no library is open, and for
    // a stored path that would lead outside the Assets folder.
    std::optional<QUrl> assetFileURL(const Asset &asset) const;

    // Posts "libraryAssetsDidChange" now (immediate) or 0.2 s from now, replacing a post still pending, so
    // that a burst of calls less than 0.2 s apart posts once, 0.2 s after the last. Closing the library
    // drops a pending post.
    void notifyAssetsDidChange(bool immediate);
    // Whether a delayed "libraryAssetsDidChange" is waiting to be posted.
    bool isAssetsDidChangePending() const;

    // ---- Opening and closing ----
    // Closes the library that is open, then opens `library`: its folders, settings and database, with
    // every asset, folder, tag and smart collection loaded; starts the background work of an open library,
    // records it as the registry's current library and posts "libraryDidOpen". When the database cannot be
    // opened or read, the library does not stay open, "libraryDidClose" is posted (no library is open
    // any more) and the error comes back; the library is not recorded. Opens and closes run one
    // after another, never interleaved.
    QCoro::Task<VoidResult> openLibrary(Library library);
    // Stops the open library's background work, closes its database, empties the lists and posts
    // "libraryDidClose". Does nothing without an open library.
    QCoro::Task<void> closeLibrary();
    // Replaces the open library's settings, saves them to its "settings.json" and posts
    // "librarySettingsDidChange" (also when saving failed). Does nothing without an open library. Fails
    // only when the file could not be written; the new settings are kept in memory all the same.
    VoidResult updateLibrarySettings(const LibrarySettings &settings);
    // Takes over the registry's record of the open library after the registry renamed or recoloured it,
    // and posts "libraryInfoDidChange". Called by the registry's currentLibraryInfoChanged.
    void refreshCurrentLibraryInfo();

    // ---- Background work of an open library (the analysis queue and the embedding work) ----
    // Installs the label analysis's result handler and warms up the vision server when a downloaded vision
    // model is selected, without waiting for the server.
    QCoro::Task<void> prestartVisionServer();
    // With semantic search on and no load under way, starts loading the stored embeddings into the
    // embedding service; posts "textEmbeddingsDidLoad" when done. Returns at once.
    void loadTextEmbeddings();
    // With AI tagging on, hands every asset outside the trash that was never analysed to the label analysis,
    // but for those among `afterTheirDrawing`, whose thumbnails are still to be drawn: they follow it.
    void queueAllForLocalAIAnalysis(const QSet<Uuid> &afterTheirDrawing = {});
    // With AI tagging on, hands one newly imported asset to the label analysis. Returns at once.
    void runLocalAIAnalysis(const Asset &asset);
    // With AI tagging on (and, unless forced, the library's auto-queue setting), queues the assets outside
    // the trash without a caption for vision analysis.
    void queueUntaggedAssets(bool force);
    // At an open, with AI tagging and analysis on import on, queues for vision analysis the drawings among
    // `drawnLater` (whose thumbnails an import left and a close kept from being drawn) that their import would
    // have queued: outside the trash, without a caption, not refused for their file. Their analysis waits for
    // their drawing, as their import's did until the close dropped it.
    void queueAnalysesAfterTheirDrawing(const QSet<Uuid> &drawnLater);
    // Queues the assets whose analysis failed under a model other than the one selected now (another model
    // may read them) or with no model run at all, when AI tagging is on. Called when the selected vision
    // model changes; the failures a file caused stay until the file changes.
    void retryAnalysesFailedUnderAnotherModel();
    // Queues assets for vision analysis (the analysis queue's loop).
    void enqueueVisionProcessing(const QList<Uuid> &assetIDs);
    // Empties the vision queue and resets its run; with `disableAutoQueue` also turns the library's
    // auto-queue setting off. Posts "assetProcessingStateChanged" without userInfo.
    void stopVisionQueue(bool disableAutoQueue);
    // Clears the vision queue's pause and restarts its loop when assets wait.
    void resumeVisionQueue();
    // Withdraws the asset from the vision queue: a queued asset leaves it, a running analysis of it is
    // discarded when it ends, and its processing state goes.
    void cancelVisionProcessing(const Uuid &assetID);
    // The analysis of the image file, bounded by VisionQueue::perAssetVisionTimeout.
    QCoro::Task<VisionInferenceControl::Analysis> analyzeWithTimeout(QUrl imageFile,
                                                                     CancellationToken loopToken);

    // ---- Label pass and embeddings ----
    // Stores the label pass's labels and recognised text with the asset.
    QCoro::Task<void> saveAIData(Uuid assetID, QString labels, QString recognisedText);
    // Changes the library's auto-queue setting and saves the library's settings file.
    void setAutoProcessUntaggedOnLibraryOpen(bool enabled);
    // Embeds the asset's analysis text and stores the vector in the database, the embedding cache and the
    // asset. Reports its own failures; a failure also removes the asset's former vector, which described
    // the text before it.
    QCoro::Task<void> generateEmbedding(Asset asset);
    // Removes the assets' vectors from the list, the embedding cache and the database, so that search no
    // longer reads them and the backfill embeds the assets again.
    QCoro::Task<void> forgetEmbeddings(QList<Uuid> assetIDs);
    using EmbeddingProgress = std::function<void(qint64 completed, qint64 total)>;
    // Embeds every captioned asset outside the trash that has no embedding yet, one after another. A call
    // made while one runs does nothing.
    QCoro::Task<void> generateMissingEmbeddings(EmbeddingProgress progress = {});
    // Queues the assets for vision analysis again; false (nothing queued) without a vision model.
    QCoro::Task<bool> regenerateAITags(QSet<Uuid> assetIDs);

    // ---- Semantic search ----
    // The assets that match the query best, at most `limit`, by keywords, analysis attributes and, while the
    // embedding server runs, embedding similarity. A search while the stored embeddings are still being
    // loaded waits for them.
    QCoro::Task<QList<Asset>> semanticSearch(QString query, qsizetype limit);
    // The search index of the current asset list, ready or being made on a worker thread: a loaded list's
    // is made when first asked for (the content view asks once it shows the list), and again, for the
    // changed assets only, after each change, so a search waits at most for the build in flight and never
    // makes a second one.
    QFuture<std::shared_ptr<const SearchIndex>> searchIndex();
    // How many search indexes were started, for the tests that check no build is repeated.
    quint64 searchIndexBuildCount() const { return m_searchIndexBuildCount; }
    // Whether the paths the assets hold are made, for the tests that check the main thread never makes them.
    bool areHeldFilePathsMade() const;

    // ---- Import (the files chosen or dropped by the user) ----
    // Imports the importable files among `locations` and inside the folders among them into the open
    // library, one after another, keeping the import progress fields and posting "importProgressChanged"
    // at the start, after each file and at the end. A file that fails is printed and skipped; the run
    // stops when the library it began in closes, also for a switch to another, and its files not imported
    // yet stay out of every library. Does nothing without files or without an open library. A caller that
    // tells the user about failures passes `onFailure`, called with the reason for each file that failed
    // and each file that a stopped run left out. The files kept without their thumbnails are told in the
    // window once the run ends, all in one notice.
    using ImportFailureHandler = std::function<void(const QUrl &file, const QString &reason)>;
    QCoro::Task<void> importFiles(QList<QUrl> locations, ImportOptions options,
                                  ImportFailureHandler onFailure = {});
    // importAsset without a result: a failure becomes a console line and a call of `onFailure`.
    QCoro::Task<void> importSingleFile(QUrl file, ImportOptions options, ImportFailureHandler onFailure = {},
                                       ImportFailureHandler onThumbnailsNotWritten = {});
    // Imports one file into the open library (copy, thumbnails, palette, database row), appends the new
    // asset, announces the change (`immediate`: now, else debounced) and queues it for analysis when the
    // library's settings ask for it. Fails without an open library, and when the library was closed or
    // switched while the file was copied (the copy is removed again, also when the library opened again).
    // A row stored while the library is still being opened joins the list the open loads, once, and the
    // import ends once that list is in place. A file kept without its thumbnails (they could not be
    // written) is handed to `onThumbnailsNotWritten` with the system's reason; without one, the window is
    // told of it at once.
    QCoro::Task<Result<Asset>> importAsset(QUrl file, ImportOptions options, bool immediate,
                                           ImportFailureHandler onThumbnailsNotWritten = {});
    // Posts "importProgressChanged" with the current progress fields.
    void postImportProgress();

    // ---- Capture import (librarymanager_captureimport.cpp) ----
    // Imports one capture from the browser extension into the open library: its content becomes a file
    // (Base64 decoded off the main thread, or the media address fetched within limits), which is imported
    // with the page's address, title and caption; the new asset is queued for analysis when AI tagging is
    // on. Fails with libraryUnavailable while no library is open and ready for captures.
    QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload);
    // The asset an earlier import of this capture made, when the open library holds one: stored with the
    // capture's id and added at `addedSince` or later. None otherwise, also while no library is ready for
    // captures.
    QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload payload, QDateTime addedSince);

    // ---- Thumbnails ----
    using RegenerationProgress = std::function<void(qint64 done, qint64 total)>;
    // Writes the thumbnails of every asset of the open library again (the library's thumbnail quality as
    // it is when each asset's turn comes), keeping the application state's regeneration fields and calling
    // `progress` after each asset. Each new file replaces its old one in one step; the old files left over
    // are removed at the end. Without a `progress` the end plays the process-complete sound. A call made
    // while a regeneration of the same library runs waits for that one instead of starting another. The
    // close of the library ends its run, which goes on when the library opens again.
    QCoro::Task<void> regenerateAllThumbnails(RegenerationProgress progress = {});
    // Waits up to `limit` for the asset a regeneration is rebuilding (its own thread goes on after its
    // library closes): true once none is, so that quit never tears Qt down under it.
    static bool waitForThumbnailRebuilds(std::chrono::milliseconds limit);
    // Why the asset's drawing has no thumbnails, when the last try to draw them did not (a limit of the
    // drawing process stopped it, say): the views show the generic picture meanwhile, and the inspector
    // this sentence. Set by the drawing an import left for later (or an open found missing) and by a
    // regeneration, which also clear it once they draw them; "thumbnailDrawingDidChange" follows each of
    // their drawings. Forgotten when the library closes, and known again once the next open has tried the
    // drawing.
    std::optional<QString> undrawnThumbnails(const Uuid &assetID) const;
    // Whether the asset's thumbnails are left to be drawn later and not drawn yet: queued behind others, or
    // being drawn. Their drawing is paid for once: a view shows its placeholder meanwhile rather than draw
    // the drawing itself, and the asset's analysis waits for them; "thumbnailDrawingDidChange" tells when
    // they were drawn, or why not.
    bool areThumbnailsLeftToDraw(const Uuid &assetID) const;
    // The application state whose regeneration fields a regeneration keeps: a view follows a run there,
    // whoever started it.
    AppState &applicationState() const { return m_importServices.applicationState(); }

    // ---- Queries ----
    // The assets outside the trash, of the folder when one is given, in list order.
    AssetList assetsInFolder(const std::optional<Uuid> &folderID) const;

    // ---- Duplicates ----
    // The live assets of the open library grouped by file content, largest saving first. Digests missing
    // so far are computed off the main thread and stored (in memory and in the database) only while that
    // library is still open. `progress` is called on the main thread. Empty without an open library.
    QCoro::Task<QList<DuplicateGroup>> findDuplicates(DuplicateSearchProgress progress = {});

    // ---- Asset edits ----
    // Stores the edited asset as it is (the caller sets dateModified). An asset not in the list is ignored.
    void updateAsset(const Asset &asset);
    // Renames the asset and its file in the Assets folder; the file takes the first free name. The name
    // shows at once; the file moves once the database has stored the renamed row. Returns why the file
    // could not be renamed when that is known at once; a file the system refuses to move later is told to
    // `fileRefused` (main thread) with the system's reason, the asset then keeping its name.
    using RenameRefused = std::function<void(const QString &reason)>;
    std::optional<QString> renameAsset(const Asset &asset, const QString &newName, RenameRefused fileRefused = {});

    // ---- Folders and tags ----
    void createFolder(const QString &name);
    void renameFolder(const Uuid &folderID, const QString &name);
    // Removes the folder and its id from every asset.
    void deleteFolder(const Uuid &folderID);
    Tag createTag(const QString &name, TagColor color);
    void renameTag(const Uuid &tagID, const QString &name);
    void updateTagColor(const Uuid &tagID, TagColor color);
    // Removes the tag and its id from every asset.
    void deleteTag(const Uuid &tagID);

    // ---- Membership and favourites ----
    void addAssetToFolder(const Uuid &assetID, const Uuid &folderID);
    void addAssetsToFolder(const QSet<Uuid> &assetIDs, const Uuid &folderID);
    void removeAssetFromFolder(const Uuid &assetID, const Uuid &folderID);
    void removeAssetsFromFolder(const QSet<Uuid> &assetIDs, const Uuid &folderID);
    void moveAssetBetweenFolders(const Uuid &assetID, const std::optional<Uuid> &fromFolderID,
                                 const std::optional<Uuid> &toFolderID);
    void moveAssetsBetweenFolders(const QSet<Uuid> &assetIDs, const std::optional<Uuid> &fromFolderID,
                                  const std::optional<Uuid> &toFolderID);
    void toggleFavorite(const Uuid &assetID);
    void addTagToAssets(const QSet<Uuid> &assetIDs, const Uuid &tagID);
    void removeTagFromAssets(const QSet<Uuid> &assetIDs, const Uuid &tagID);
    void removeAllTagsFromAssets(const QSet<Uuid> &assetIDs);

    // ---- Trash ----
    // The assets in the trash, in list order.
    AssetList trashedAssets() const;
    void moveAssetToTrash(const Uuid &assetID);
    void moveAssetsToTrash(const QSet<Uuid> &assetIDs);
    void restoreAssetFromTrash(const Uuid &assetID);
    void restoreAssetsFromTrash(const QSet<Uuid> &assetIDs);
    // Removes the asset's file, thumbnails, cached images, list entry and database row.
    void deleteAssetPermanently(const Uuid &assetID);
    void deleteAssetsPermanently(const QSet<Uuid> &assetIDs);
    void emptyTrash();

    // ---- Search vocabulary (see SearchVocabulary) ----
    static QStringList expandSearchQuery(const QString &query);
    static bool matchesAtWordStart(QStringView term, QStringView text);
    static int attributeFilterScore(const QString &query, const SearchAttributes &asset);
    static bool contradictsAttributeFilters(const QString &query, const SearchAttributes &asset);

private:
    // Reaches the journal of asset files, for the tests of an open's sweep meeting running imports.
    friend class LibraryManagerTestSeam;

    // One database operation of an edit, started on the main thread when the write task runs.
    using DatabaseWrite = std::function<QCoro::Task<VoidResult>(DatabaseManager &)>;

    // The write task of an edit: after the main-thread work in progress, runs `write` and prints
    // `successLine` (unless empty) or `failurePrefix` followed by the error. With no library open the write
    // is skipped and counts as a success; with a library open but no database it is a failure.
    void startDatabaseWrite(DatabaseWrite write, QString successLine, QString failurePrefix);

    // ---- Shared by the edits ----
    // ---- Renames (librarymanager_edits.cpp) ----
    // What a rename's step came to, in the list of the library with this id while it is open: the asset
    // takes its new path once its file has moved, and its former name back when the rename was refused.
    void applyRename(const Uuid &libraryID, const AssetFileJournal::Rename &rename,
                     const AssetFileJournal::RenameResult &result);
    // The asset's rename is over: the write-backs of edits made meanwhile start.
    void settleRename(const Uuid &assetID);

    // A write whose record is looked up when the task runs; none when the record is gone by then, so that
    // nothing is left to write.
    using RecordWrite = std::function<QCoro::Task<std::optional<VoidResult>>(DatabaseManager &)>;
    // startDatabaseWrite for a RecordWrite: a record that is gone is skipped without a console line. A
    // write of several `records` prints `successLine` once for each.
    void startRecordWrite(RecordWrite write, QString successLine, QString failurePrefix, qsizetype records = 1);
    // The asset write-back task: writes the asset that has this id when the task runs, whatever its position
    // then; an asset deleted meanwhile is skipped. `position` is where the edit found it, looked at first:
    // the task starts at once, and a search of 100,000 assets took a good part of an edit. `afterFailedWrite`
    // runs on the main thread when the database refused the write or had closed before it, also when the
    // manager is gone by then, and is given the reason. The write of an asset whose rename is under way
    // starts once the rename is settled.
    using AfterFailedWrite = std::function<void(const QString &reason)>;
    void startAssetWriteBack(const Uuid &assetID, qsizetype position, QString successLine, QString failurePrefix,
                             AfterFailedWrite afterFailedWrite = {});
    // The write-back task of a batch that must not be left half done: the assets with these ids when the
    // task runs are written in one transaction, and `successLine` is printed once per asset written. A
    // refused batch prints `failurePrefix` and the error once; `afterFailedWrite` as above.
    void startBatchWriteBack(QList<Uuid> assetIDs, QString successLine, QString failurePrefix,
                             AfterFailedWrite afterFailedWrite);
    enum class ModifiedDate { renew, keep };
    // One asset changed by an edit: where it was, and the asset after the change.
    struct AssetEdit {
        qsizetype position = -1;
        Asset after;
    };
    // The memory part of an edit of each asset with one of these ids (the first asset with the id): `change`
    // edits a copy and says whether it changed anything. The changed assets are stored in one change of
    // `assets`, each with a new dateModified unless kept; they are returned in the order of the ids.
    QList<AssetEdit> applyAssetEdits(const QList<Uuid> &assetIDs, const std::function<bool(Asset &)> &change,
                                     ModifiedDate modifiedDate);
    // After a change of the list at `revisionBefore` that touched no field the search reads (a favourite, a
    // folder): the index of that list, ready or being made, stands for the changed list too, and no build
    // compares every asset for nothing.
    void keepSearchIndexAcross(quint64 revisionBefore);
    // applyAssetEdits, then a write-back task for each changed asset, in the order of the ids.
    void editAssets(const QList<Uuid> &assetIDs, const std::function<bool(Asset &)> &change,
                    const QString &successLine, const QString &failurePrefix,
                    ModifiedDate modifiedDate = ModifiedDate::renew);
    // The local path of a stored filePath inside the open library's Assets folder; none without a library,
    // and for an absolute path or one that leads out of that folder.
    std::optional<QString> libraryAssetPath(const QString &filePath) const;
    // The paths the assets hold, in step with the list: made on a pool thread after the list is loaded
    // (or here, when asked for before or when a list set whole from outside changed its length), then
    // kept so by the manager's own edits. Asked on the import worker's thread, they wait for a build on
    // its way.
    std::shared_ptr<HeldFilePaths> heldFilePaths();
    // Starts making the held paths from a copy of the current list, on a pool thread.
    void buildHeldFilePaths();
    // Whether the held paths are made and count as many holders as the list has assets.
    bool areHeldFilePathsInStep() const;
    // Whether an asset holds this filePath, without waiting on the main thread for the held paths.
    bool holdsFilePath(const QString &path) const;
    // Changes `assets` through `change` and publishes the list; `editedInPlace` as for editAssetsInPlace,
    // none for a change that removes assets, and `onlyAppends` for one that only appends them. A change
    // that throws is published as far as it went, as a change of any kind, before the exception goes on.
    void changeAssets(const std::function<void(AssetList &)> &change,
                      std::optional<QList<qsizetype>> editedInPlace, bool onlyAppends = false);
    // Replaces the whole list (a library opened or closed), with the paths it holds.
    void replaceAssets(const AssetList &list);
    // Takes the asset out of the vision queue now and out of the label analysis's pending items soon.
    void withdrawFromAnalysis(const Uuid &assetID);
    // Trashes the assets as one batch: a write that fails, or a process that ends before it is done,
    // leaves none of them trashed.
    void trashAssets(const QList<Uuid> &assetIDs);
    // Permanent deletion of the assets, in this order, as one batch: their rows go in one transaction,
    // then their files.
    void deleteAssets(const QList<Uuid> &assetIDs);
    // Posts `name` with this manager as the object.
    void post(const QString &name);
    // Tells the user each sentence about the library's files: on the console and, through
    // "libraryFilesNotice", in the window.
    void tellAboutFiles(const QStringList &sentences);
    // Tells the user, in the same way, one sentence with the lines that list what it counts.
    void tellAboutFiles(const QString &sentence, const QStringList &lines);
    // Tells the user which imported files have no thumbnails, and why, in one notice.
    void tellAboutThumbnailsNotWritten(const QList<ImportFailure> &files);

    // ---- What the vision queue asks of the manager ----
    // Analyses one asset with the vision model and applies the result; the outcome shows in its state.
    // `loopToken` is the token of the loop that runs it: an analysis its cancellation interrupts ends
    // quietly.
    QCoro::Task<void> processVisionAsset(Asset asset, CancellationToken loopToken);
    // Keeps with the asset, and in its row, why its analysis failed for good and what caused it.
    void recordAnalysisFailure(const Uuid &assetID, const VisionError &error);
    // Whether the asset may be queued for analysis without the user asking: not when its last analysis
    // failed for a cause that is still there (the same model, or the same file).
    bool mayRetryAnalysisUnasked(const Asset &asset) const;
    // Whether the asset is one to queue for a caption: outside the trash, without one, and, unless `force`d
    // (the user asked), not refused for a cause still there.
    bool awaitsCaption(const Asset &asset, bool force) const;
    // The drawing's thumbnail has just been drawn: an analysis that failed for want of a picture of the
    // file (a drawing stopped at its limit) is queued again, with AI tagging on, to read that thumbnail.
    void retryAnalysisOnceDrawn(const Uuid &assetID);
    // The asset with this id as the list holds it now.
    std::optional<Asset> assetWithID(const Uuid &assetID) const;
    // Its position in the list; none when no asset has the id.
    std::optional<qsizetype> positionOfAsset(const Uuid &assetID) const;

    // The body of regenerateAllThumbnails, for the library with this id and folder. Cancelled, it stops after
    // the asset it is rebuilding, whose drawing process ends, and leaves the unfinished mark to the next
    // open.
    QCoro::Task<void> runThumbnailRegeneration(RegenerationProgress progress, Uuid libraryID,
                                               QString libraryFolder, CancellationToken token);
    // Cancels the regeneration, when one runs, and returns once it has ended.
    static QCoro::Task<void> endThumbnailRegeneration(TaskHandle<void> regeneration);
    // Removes what a regeneration stopped by the end of the process left in the thumbnails folder, and
    // notes a regeneration of this library that did not finish, so that it runs again once loaded.
    QCoro::Task<void> removeLeftoverRegenerationStaging();
    // Runs the regeneration noted as unfinished again, when its library is the one open.
    void resumeUnfinishedRegeneration();
    // The thumbnails of an asset left to be drawn (by its import, or found missing at an open), whether its
    // labels, which read them, follow their drawing, and the drawing of them its import set aside, if any.
    struct ThumbnailsToDraw {
        Uuid assetID;
        bool labelsFollow = false;
        std::shared_ptr<SetAsideThumbnails> setAside = {};
    };
    // The asset's thumbnails are drawn after those left before, under the drawing process's whole limits, on
    // a thread of their own: the import goes on meanwhile. A drawing set aside goes on from where it was,
    // paused until then; it ends when it is dropped (a close).
    void drawThumbnailsLater(const ThumbnailsToDraw &drawing);
    // The ids of the assets whose small thumbnail is in the thumbnails folder of the library in
    // `libraryFolder`, read from the folder once on a thread of its own; none when it cannot be read.
    static QFuture<std::optional<QSet<Uuid>>> thumbnailedAssets(const QString &libraryFolder);
    // At an open, draws later the thumbnails of the drawings of the list that have none (not among
    // `thumbnailed`): a close or the end of the process came before they were drawn. Their labels follow
    // when the open would have queued them. Returns their ids.
    QSet<Uuid> drawThumbnailsMissingAtOpen(const std::optional<QSet<Uuid>> &thumbnailed);
    // Whether an open hands the asset to the label analysis: outside the trash, never analysed, and not
    // refused by the vision model for its file.
    bool awaitsLabelsAtOpen(const Asset &asset) const;
    // The body of that drawing, for the library with this id and folder, while thumbnails are left.
    QCoro::Task<void> drawLeftThumbnails(Uuid libraryID, QString libraryFolder, CancellationToken token);
    // The outcome of a drawing of the asset's thumbnails: why they were not drawn, or none when they were.
    // Posts "thumbnailDrawingDidChange": the thumbnail files may have changed too.
    void noteThumbnailDrawing(const Uuid &assetID, const std::optional<QString> &notDrawn);
    // Gives the asset `palette`, taken from its thumbnails drawn after its import, in its row too, and
    // announces the change. An asset keeps a palette it has: a palette is given only where none was taken.
    void giveMissingPalette(const Uuid &assetID, const QStringList &palette);

    QCoro::Task<void> closeOpenLibrary();
    // Opens the database and loads the library's data; ends `sweeping`, begun before the library became
    // current, once the journal's sweep is done.
    QCoro::Task<VoidResult> loadLibraryData(std::unique_ptr<AssetFileJournal::Sweeping> sweeping);
    void ensureLibraryDirectories();
    // Brings the stored smart collections in line with the built-in definitions, in the database too.
    QCoro::Task<Result<QList<SmartCollection>>> reconcileSmartCollections(QList<SmartCollection> stored);
    // Undoes an open whose database failed: the manager is back to having no library.
    QCoro::Task<void> abandonOpen();
    // From the start of an open until its list is in place (or it gives up), an import of that open that
    // stores its row hands its asset to the load instead of appending it to the list the load will replace:
    // the load may have read the rows before that row was stored.
    void beginAssetListLoad();
    // `loaded`, followed by the assets that imports stored during the load and that it did not read.
    AssetList withAssetsStoredDuringLoad(AssetList loaded) const;
    // The load's list is in place, or the open gave up: the imports that handed it their asset go on.
    void endAssetListLoad();
    // A directory URL inside the open library's folder.
    std::optional<QUrl> libraryDirectory(const QString &relativePath) const;

    Clock &m_clock;
    NotificationCenter &m_notifications;
    DatabaseManager &m_database;
    LibraryStore &m_libraryStore;
    LibraryServices m_services;
    ImportServices m_importServices;
    // The thumbnail regeneration that runs, if any, and the library it rebuilds; later calls for that library
    // wait for it.
    TaskHandle<void> m_thumbnailRegeneration;
    Uuid m_thumbnailRegenerationLibrary;
    // The library being opened whose thumbnails a regeneration left part rebuilt.
    std::optional<Uuid> m_unfinishedRegenerationLibrary;
    // The assets whose thumbnails imports left to be drawn, in order, and the drawing of them, if it runs.
    QList<ThumbnailsToDraw> m_thumbnailsLeftToDraw;
    TaskHandle<void> m_leftThumbnailDrawing;
    // The asset whose left thumbnails are being drawn, taken from m_thumbnailsLeftToDraw.
    std::optional<Uuid> m_thumbnailsBeingDrawn;
    // See undrawnThumbnails().
    QHash<Uuid, QString> m_undrawnThumbnails;
    // The open library's database is open (set after its open succeeded, cleared when it closes).
    bool m_hasDatabase = false;
    // Opens and closes, one at a time.
    OperationQueue m_lifecycle;
    // The load of the list of the open under way (see beginAssetListLoad); none once that list is in place.
    struct AssetListLoad {
        AssetList storedMeanwhile;
        QPromise<void> ended;
    };
    std::unique_ptr<AssetListLoad> m_assetListLoad;
    // The pending delayed "libraryAssetsDidChange".
    DelayedWorkItem m_assetsDidChangeWorkItem;
    // Shared with the import worker, which asks it on its own thread; made anew for each list loaded.
    std::shared_ptr<HeldFilePaths> m_heldFilePaths;
    // The assets whose rename is under way, with the write-backs of other edits of them, started once the
    // rename is settled: then they carry the name and path the asset really has.
    QHash<Uuid, QList<std::function<void()>>> m_writesAfterRename;
    // The asset files on their way in or out, and the sweep at an open; the import worker holds its files
    // there on its own thread.
    std::shared_ptr<AssetFileJournal> m_fileJournal;
    // The names that imports and renames have chosen for files they are about to put in place; the import
    // worker claims its copies' names there on its own thread.
    std::shared_ptr<AssetFileNames> m_assetFileNames;
    // Counts the changes of `assets`, naming each list for what is kept of it.
    quint64 m_assetsRevision = 0;
    AssetAppendLog m_assetAppendLog;
    // Set while changeAssets publishes a change that only appended assets, for the log.
    bool m_isAppendingAssets = false;
    // Set while changeAssets publishes a change in place: the positions it edited, for the log.
    std::optional<QList<qsizetype>> m_positionsEditedInPlace;
    // The search index of the list at m_searchIndexRevision, ready or being made from a copy of that list
    // (0: none, as after a close).
    QFuture<std::shared_ptr<const SearchIndex>> m_searchIndex;
    quint64 m_searchIndexRevision = 0;
    quint64 m_searchIndexBuildCount = 0;
    // The update of the search index after a burst of changes. It waits for the burst to end, so that a
    // burst is indexed once.
    DelayedWorkItem m_searchIndexUpdate;
    // Reads m_services, so it is declared after it, and is destroyed (its tasks stopped) before it.
    VisionQueue m_visionQueue;
};

} // namespace tarvel
