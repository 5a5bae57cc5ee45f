#include "library/librarymanager.h"

#include "library/libraryfileremover.h"

#include "library/soundplayer.h"
#include "library/thumbnailcachecontrol.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "media/thumbnailpalette.h"
#include "platform/console.h"
#include "platform/directoryhandle.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "platform/threadpools.h"
#include "settings/appstate.h"
#include "storage/folderurl.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <utility>

// Rebuilding every thumbnail of the open library. The files are decoded and written off the main thread;
// the progress reaches the application state on the main thread, asset by asset.

namespace tarvel {

namespace {

// New thumbnails are written here first, inside the thumbnails folder, then each is renamed over its old
// file: a thumbnail is never missing while it is rebuilt, and a run that stops half-way leaves the
// remaining old ones in place.
const QString stagingFolderName = QStringLiteral(".regenerating");

// Lies in the thumbnails folder from the start of a run until the run has rebuilt every thumbnail of its
// library. A run cut short (the library switched or closed, the process killed) left some thumbnails at
// the new quality and the rest at the old one while the settings already named the new quality: the
// library then resumes the run when it next opens, so that the quality it shows is the one its
// thumbnails have.
const QString unfinishedMarkerName = QStringLiteral(".regeneration-unfinished");

// The thumbnails folder that a run rebuilds and the staging folder in it, opened once with no link
// followed below the library's folder (LibraryFileRemover): whatever goes, goes from them. Shared with the
// run's pool tasks, one at a time.
struct RunFolders {
    std::shared_ptr<const DirectoryHandle> thumbnails;
    std::shared_ptr<const DirectoryHandle> staging;
};

QByteArray nativeName(const QString &name) {
    return QFile::encodeName(name);
}

// Removes the staging folder, and all in it, from the library's thumbnails folder.
void removeStaging(const QString &libraryFolder) {
    if (const Result<DirectoryHandle> thumbnails = LibraryFileRemover::openThumbnailsFolder(libraryFolder))
        (void)thumbnails->removeTree(nativeName(stagingFolderName));
}

Result<RunFolders> prepareRun(const QString &libraryFolder) {
    Result<DirectoryHandle> thumbnails = LibraryFileRemover::openThumbnailsFolder(libraryFolder);
    if (!thumbnails)
        return Result<RunFolders>::failure(thumbnails.error());
    (void)thumbnails->removeTree(nativeName(stagingFolderName));
    Result<DirectoryHandle> staging = thumbnails->makeFolder(nativeName(stagingFolderName));
    if (!staging)
        return Result<RunFolders>::failure(staging.error());
    QFile marker(QDir(LibraryFileRemover::thumbnailsFolder(libraryFolder)).filePath(unfinishedMarkerName));
    if (!marker.open(QIODevice::WriteOnly))
        Console::print(QStringLiteral("⚠️ Failed to mark the thumbnail regeneration: ") +
                       marker.errorString());
    return RunFolders{std::make_shared<const DirectoryHandle>(std::move(thumbnails).value()),
                      std::make_shared<const DirectoryHandle>(std::move(staging).value())};
}

// What one asset's rebuild did: the names of the files now in the thumbnails folder that it wrote, why the
// thumbnails of a drawing were not drawn, when they were not, and, for an asset without a palette, the palette
// of the thumbnail it wrote.
struct Rebuilt {
    QStringList written;
    std::optional<QString> notDrawn;
    QStringList palette;
};

// The rebuilds, one after the other on a thread of their own: a drawing may take its process 20 s and a photo
// a long decode, and Qt 6.4 scales and converts the window's large images in pieces on the global pool and
// waits for them.
QThreadPool *rebuildPool() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Tarvel thumbnail regeneration"));
    return pool;
}

// A drawing being drawn when the run is cancelled has its process ended: the close of its library waits for
// the run to end.
Rebuilt rebuildThumbnails(const Asset &asset, const QString &source, const QString &thumbnails,
                          const RunFolders &folders, ThumbnailQuality quality,
                          const CancellationToken &token) {
    // The staging folder was made empty for the run: nothing of the asset's is there to write over.
    Rebuilt rebuilt{{},
                    ThumbnailGenerator::generateThumbnails(
                        asset, source, QDir(thumbnails).filePath(stagingFolderName), quality, false, token)
                        .notDrawn,
                    {}};
    QStringList &written = rebuilt.written;
    for (const QString &name : {ThumbnailFiles::smallFileName(asset.id), ThumbnailFiles::largeFileName(asset.id)}) {
        const QByteArray native = nativeName(name);
        const Result<std::optional<DirectoryHandle::EntryStatus>> staged = folders.staging->entryStatus(native);
        if (!staged || !*staged)
            continue;
        // rename() replaces the target in one step.
        if (folders.staging->renameEntry(native, *folders.thumbnails, native))
            written.append(name);
        else
            (void)folders.staging->removeEntry(native);
    }
    // An asset whose import wrote no thumbnail (a drawing left to be drawn later) has no palette either.
    if (asset.colorPalette.isEmpty() && written.contains(ThumbnailFiles::smallFileName(asset.id)))
        rebuilt.palette = thumbnailPalette(thumbnails, asset.id);
    return rebuilt;
}

// Removes everything in the thumbnails folder but the files with the kept names, told by their identity
// (another case of a kept name, where the file system ignores case, is the kept file). Links are removed,
// never followed.
void removeAllExcept(const RunFolders &folders, const QSet<QString> &kept) {
    const DirectoryHandle &folder = *folders.thumbnails;
    QSet<FileIdentity> keptFiles;
    for (const QString &name : kept) {
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = folder.entryStatus(nativeName(name));
        if (status && *status)
            keptFiles.insert((*status)->identity);
    }
    const Result<QList<QByteArray>> names = folder.entryNames();
    if (!names)
        return;
    for (const QByteArray &name : *names) {
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = folder.entryStatus(name);
        if (status && *status && !keptFiles.contains((*status)->identity))
            (void)folder.removeTree(name);
    }
}

} // namespace

bool LibraryManager::waitForThumbnailRebuilds(std::chrono::milliseconds limit) {
    return rebuildPool()->waitForDone(int(limit.count()));
}

QCoro::Task<void> LibraryManager::regenerateAllThumbnails(RegenerationProgress progress) {
    const QPointer<LibraryManager> self(this);
    const std::optional<Library> library = currentLibrary.get();
    if (!thumbnailsDirectory() || !library)
        co_return;
    // The close of a library ends its run; one of another library still under way (started as that library
    // closed) or still ending is ended and waited for, and this library gets a run of its own.
    while (m_thumbnailRegeneration.isRunning() &&
           (m_thumbnailRegeneration.isCancelled() || m_thumbnailRegenerationLibrary != library->id)) {
        co_await endThumbnailRegeneration(m_thumbnailRegeneration);
        const std::optional<Library> open = self ? currentLibrary.get() : std::nullopt;
        if (!open || open->id != library->id)
            co_return;
    }
    // A call made while a run of this library is under way waits for that run instead of starting another.
    if (!m_thumbnailRegeneration.isRunning()) {
        // The run gets what it needs as parameters: a coroutine lambda's captures may be gone after its
        // first suspension.
        m_thumbnailRegenerationLibrary = library->id;
        m_thumbnailRegeneration =
            startTask(this, [this, progress, libraryID = library->id,
                             libraryFolder = folderPath(library->path)](CancellationToken token) {
                return runThumbnailRegeneration(progress, libraryID, libraryFolder, std::move(token));
            });
    }
    const TaskHandle<void> running = m_thumbnailRegeneration;
    QCoro::Task<void> finished = running.result();
    try {
        co_await std::move(finished);
    } catch (const CancellationError &) {
    }
}

QCoro::Task<void> LibraryManager::runThumbnailRegeneration(RegenerationProgress progress, Uuid libraryID,
                                                           QString libraryFolder, CancellationToken token) {
    // The manager gone (its tasks' tokens are cancelled then) is told apart from a close that ended the run.
    const QPointer<LibraryManager> self(this);
    // Cancelled by the close of its library, or that library is no longer the open one.
    const auto cutShort = [this, &libraryID, &token] {
        const std::optional<Library> open = currentLibrary.get();
        return token.isCancelled() || !open || open->id != libraryID;
    };
    AppState &state = m_importServices.applicationState();
    const auto endState = [&state](double progressLeft) {
        state.isRegeneratingThumbnails.set(false);
        state.regenerationProgress.set(progressLeft);
        state.setRegenerationStatus(QString());
    };
    state.isRegeneratingThumbnails.set(true);
    state.regenerationProgress.set(0.0);
    state.setRegenerationStatus(QStringLiteral("Preparing..."));
    Console::print(QStringLiteral("🔄 Regenerating all thumbnails..."));
    m_services.thumbnailCache->removeAll();

    const QString thumbnails = LibraryFileRemover::thumbnailsFolder(libraryFolder);
    QFuture<Result<RunFolders>> preparing = runOnPool(prepareRun, libraryFolder);
    const Result<RunFolders> folders = co_await preparing;
    if (!self)
        co_return;
    if (!folders) {
        // A thumbnails folder that is a link, say: what it holds is not ours to replace.
        tellAboutFiles({QStringLiteral("Cannot regenerate the thumbnails: ") + folders.error()});
        endState(0.0);
        co_return;
    }

    const AssetList snapshot = assets.get();
    const qint64 total = snapshot.size();
    QSet<QString> written;
    for (qint64 index = 0; index < total && !cutShort(); ++index) {
        const Asset &asset = snapshot[index];
        if (const std::optional<QUrl> source = assetFileURL(asset)) {
            const QString sourceFile = source->toLocalFile();
            const ThumbnailQuality quality = librarySettings.get().thumbnailQuality;
            QFuture<Rebuilt> rebuilding = runOnPool(rebuildPool(), rebuildThumbnails, asset, sourceFile,
                                                    thumbnails, *folders, quality, token);
            const Rebuilt rebuilt = co_await rebuilding;
            if (!self)
                co_return;
            // A library closed meanwhile keeps the files the rebuild put in place; its assets are gone.
            if (cutShort())
                break;
            for (const QString &file : rebuilt.written)
                written.insert(file);
            // A view may have cached the old image meanwhile.
            m_services.thumbnailCache->removeImages(asset.id);
            if (rebuilt.notDrawn || undrawnThumbnails(asset.id))
                noteThumbnailDrawing(asset.id, rebuilt.notDrawn);
            giveMissingPalette(asset.id, rebuilt.palette);
        }
        const qint64 done = index + 1;
        if (progress)
            progress(done, total);
        state.regenerationProgress.set(double(done) / double(total));
        state.setRegenerationStatus(QStringLiteral("Regenerating %1 of %2...").arg(done).arg(total));
        if (done % 10 == 0)
            Console::print(QStringLiteral("📸 Regenerated %1/%2 thumbnails").arg(done).arg(total));
    }

    if (cutShort()) {
        // The library closed or was switched: its old thumbnails stay, only the new ones not yet in place go;
        // the unfinished mark stays, and the run goes on when the library opens again.
        QFuture<void> removing = runOnPool([staging = folders->thumbnails] {
            (void)staging->removeTree(nativeName(stagingFolderName));
        });
        co_await removing;
        if (!self)
            co_return;
        Console::print(
            QStringLiteral("⏸️ Thumbnail regeneration stopped with its library; it goes on when the "
                           "library opens again"));
        endState(0.0);
        co_return;
    }
    // What stays: the files just written, and those of assets imported during the run. The unfinished
    // mark goes with the rest.
    QSet<QString> kept = written;
    QSet<Uuid> rebuilt;
    for (const Asset &asset : snapshot)
        rebuilt.insert(asset.id);
    for (const AssetList all = assets.get(); const Asset &asset : all) {
        if (!rebuilt.contains(asset.id)) {
            kept.insert(ThumbnailFiles::smallFileName(asset.id));
            kept.insert(ThumbnailFiles::largeFileName(asset.id));
        }
    }
    QFuture<void> removing = runOnPool(removeAllExcept, *folders, kept);
    co_await removing;
    if (!self)
        co_return;
    Console::print(QStringLiteral("🗑️ Deleted existing thumbnails"));

    Console::print(QStringLiteral("✅ Finished regenerating all thumbnails"));
    endState(1.0);
    if (!progress)
        m_importServices.sounds().play(SoundEvent::processComplete);
}

QCoro::Task<void> LibraryManager::endThumbnailRegeneration(TaskHandle<void> regeneration) {
    regeneration.cancel();
    try {
        co_await regeneration.result();
    } catch (const CancellationError &) {
    }
}

QCoro::Task<void> LibraryManager::removeLeftoverRegenerationStaging() {
    const std::optional<QUrl> thumbnails = thumbnailsDirectory();
    const std::optional<Library> library = currentLibrary.get();
    // A run of this library under way cleans up after itself; only one stopped by the end of the process
    // leaves this behind.
    if (!thumbnails || !library ||
        (m_thumbnailRegeneration.isRunning() && !m_thumbnailRegeneration.isCancelled() &&
         m_thumbnailRegenerationLibrary == library->id))
        co_return;
    const QDir folder(folderPath(*thumbnails));
    m_unfinishedRegenerationLibrary.reset();
    if (QFileInfo::exists(folder.filePath(unfinishedMarkerName)))
        m_unfinishedRegenerationLibrary = library->id;
    QFuture<void> removing = runOnPool(removeStaging, folderPath(library->path));
    co_await removing;
}

void LibraryManager::resumeUnfinishedRegeneration() {
    const std::optional<Uuid> unfinished = std::exchange(m_unfinishedRegenerationLibrary, std::nullopt);
    const std::optional<Library> library = currentLibrary.get();
    if (!unfinished || !library || library->id != *unfinished || !isLoaded.get())
        return;
    Console::print(QStringLiteral("🔄 Resuming a thumbnail regeneration that did not finish"));
    startTask(this, [this] { return regenerateAllThumbnails(); });
}

} // namespace tarvel
