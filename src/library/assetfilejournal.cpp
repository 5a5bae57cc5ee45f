#include "library/assetfilejournal.h"

#include "library/libraryassetpath.h"
#include "library/libraryfileremover.h"
#include "media/thumbnailfiles.h"
#include "platform/console.h"
#include "platform/directoryhandle.h"
#include "platform/futurefinished.h"
#include "platform/poolrun.h"
#include "storage/databasemanager.h"
#include "storage/unclaimedassetfile.h"

#include <QCoro/QCoroFuture>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace tarvel {

namespace {

QStringList filePathsOf(const AssetList &assets) {
    QStringList paths;
    paths.reserve(assets.size());
    for (const Asset &asset : assets)
        paths.append(asset.filePath);
    return paths;
}

} // namespace

AssetFileJournal::Hold::Hold(std::shared_ptr<AssetFileJournal> journal, QString libraryFolder,
                             QList<Uuid> assetIDs, std::optional<QString> filePath)
    : m_journal(std::move(journal))
    , m_libraryFolder(std::move(libraryFolder))
    , m_assetIDs(std::move(assetIDs))
    , m_filePath(std::move(filePath)) {
    if (!m_filePath)
        return;
    if (const std::optional<QString> copy =
            assetFileInFolder(LibraryFileRemover::assetsFolder(m_libraryFolder), *m_filePath))
        m_files.append(*copy);
    const QString thumbnails = LibraryFileRemover::thumbnailsFolder(m_libraryFolder);
    for (const Uuid &id : std::as_const(m_assetIDs))
        m_files << ThumbnailFiles::smallFilePath(thumbnails, id) << ThumbnailFiles::largeFilePath(thumbnails, id);
}

AssetFileJournal::Hold::~Hold() {
    m_journal->release(this);
}

void AssetFileJournal::Hold::removeFiles(const AssetList &liveAssets) const {
    const auto heldByOthers = [journal = m_journal.get(), this](const FileIdentity &file) {
        return journal->isHeldFile(file, this);
    };
    LibraryFileRemover remover(m_libraryFolder, {filePathsOf(liveAssets), heldByOthers});
    if (m_filePath)
        remover.removeAssetFile(*m_filePath);
    for (const Uuid &id : m_assetIDs)
        remover.removeThumbnails(id);
}

AssetFileJournal::Sweeping::Sweeping(std::shared_ptr<AssetFileJournal> journal)
    : m_journal(std::move(journal)) {
}

AssetFileJournal::Sweeping::~Sweeping() {
    m_journal->endSweep();
}

AssetFileJournal::AssetFileJournal(DatabaseManager &database)
    : m_database(database) {
}

quint64 AssetFileJournal::beginOpen() {
    m_currentOpen = ++m_lastOpen;
    return m_currentOpen;
}

void AssetFileJournal::endOpen() {
    m_currentOpen = 0;
}

std::unique_ptr<AssetFileJournal::Sweeping> AssetFileJournal::beginSweep() {
    {
        const std::lock_guard lock(m_mutex);
        m_sweeping = true;
        m_sweepEnded = QPromise<void>();
        m_sweepEnded.start();
    }
    return std::make_unique<Sweeping>(shared_from_this());
}

void AssetFileJournal::endSweep() {
    const std::lock_guard lock(m_mutex);
    m_sweeping = false;
    m_sweepEnded.finish();
}

bool AssetFileJournal::isSweeping() const {
    const std::lock_guard lock(m_mutex);
    return m_sweeping;
}

int AssetFileJournal::importsWaitingForSweep() const {
    const std::lock_guard lock(m_mutex);
    return m_waitingForSweep;
}

std::shared_ptr<AssetFileJournal::Hold> AssetFileJournal::tryHold(const QString &libraryFolder,
                                                                  const QList<Uuid> &assetIDs,
                                                                  const std::optional<QString> &filePath,
                                                                  QFuture<void> *sweepEnds) {
    // Made and, when refused, let go outside the lock: the hold's destructor takes it.
    auto held = std::make_shared<Hold>(shared_from_this(), libraryFolder, assetIDs, filePath);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_sweeping) {
            m_holds.append(held.get());
            return held;
        }
        if (sweepEnds) {
            *sweepEnds = m_sweepEnded.future();
            ++m_waitingForSweep;
        }
    }
    return nullptr;
}

void AssetFileJournal::release(const Hold *hold) {
    const std::lock_guard lock(m_mutex);
    m_holds.removeOne(hold);
    // The row that holds them now may not be in the list a running removal was given.
    if (m_removalsRunning > 0)
        m_releasedDuringRemovals += hold->m_files;
}

bool AssetFileJournal::isHeldAsset(const Uuid &assetID) const {
    const std::lock_guard lock(m_mutex);
    for (const Hold *hold : m_holds) {
        if (hold->m_assetIDs.contains(assetID))
            return true;
    }
    return false;
}

bool AssetFileJournal::isHeldFile(const FileIdentity &file, const Hold *except) const {
    const auto isFile = [&file](const QString &path) {
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = DirectoryHandle::pathStatus(path);
        return status && *status && (*status)->identity == file;
    };
    const std::lock_guard lock(m_mutex);
    for (const Hold *hold : m_holds) {
        if (hold != except && std::any_of(hold->m_files.cbegin(), hold->m_files.cend(), isFile))
            return true;
    }
    return std::any_of(m_releasedDuringRemovals.cbegin(), m_releasedDuringRemovals.cend(), isFile);
}

QCoro::Task<void> AssetFileJournal::sweep(QString libraryFolder) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    QCoro::Task<AssetFilesAtOpen> taking = m_database.takeUnclaimedAssetFiles();
    const AssetFilesAtOpen found = co_await std::move(taking);
    if (found.unclaimed.isEmpty())
        co_return;
    // On a pool thread: the status of the files of 100,000 rows over five years of month folders took
    // some 0.4 s. No hold is taken meanwhile, and what a hold that ends held stays protected.
    const auto removal = runningRemoval();
    QFuture<SweptNotes> sweeping = runOnPool(
        [keep, libraryFolder, found] { return keep->sweepFiles(libraryFolder, found); });
    const SweptNotes swept = co_await sweeping;
    for (const QString &path : swept.refused)
        Console::print(QStringLiteral("⚠️ Not removing a noted file outside the library's Assets folder: ") + path);
    if (swept.settled.isEmpty())
        co_return;
    Console::print(QStringLiteral("🧹 Removed the files of %1 assets left by an unfinished import or deletion")
                       .arg(swept.settled.size()));
    QCoro::Task<VoidResult> forgetting = m_database.forgetNotes(swept.settled);
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of removed files: ") + forgotten.error());
}

AssetFileJournal::SweptNotes AssetFileJournal::sweepFiles(const QString &libraryFolder,
                                                          const AssetFilesAtOpen &found) const {
    LibraryFileRemover remover(libraryFolder, {found.liveFilePaths, [this](const FileIdentity &file) {
                                                   return isHeldFile(file, nullptr);
                                               }});
    SweptNotes swept;
    for (const UnclaimedAssetFile &note : found.unclaimed) {
        // The note of an import or a deletion still running here is that work's to settle: forgotten now, a
        // process killed before the work ends would leave the files it writes meanwhile with no note.
        if (isHeldAsset(note.assetID))
            continue;
        if (!note.filePath.isEmpty() &&
            remover.removeAssetFile(note.filePath) == LibraryFileRemover::Outcome::refused)
            swept.refused.append(note.filePath);
        remover.removeThumbnails(note.assetID);
        // By the id as stored: a note written by another program may hold it in lower case.
        swept.settled.append(note.storedID);
    }
    return swept;
}

QStringList AssetFileJournal::removeDeletedFiles(const QString &libraryFolder, const QList<DoomedAsset> &assets,
                                                 const AssetList &liveAssets, const Hold *deletion) const {
    LibraryFileRemover remover(libraryFolder, {filePathsOf(liveAssets), [this, deletion](const FileIdentity &file) {
                                                   return isHeldFile(file, deletion);
                                               }});
    QStringList refused;
    // Assets that shared one file take it with them; an asset still in the library keeps its file.
    for (const DoomedAsset &asset : assets) {
        if (!asset.filePath.isEmpty() &&
            remover.removeAssetFile(asset.filePath) == LibraryFileRemover::Outcome::refused)
            refused.append(asset.filePath);
        remover.removeThumbnails(asset.id);
    }
    return refused;
}

std::shared_ptr<void> AssetFileJournal::runningRemoval() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_removalsRunning;
    }
    return std::shared_ptr<void>(nullptr, [keep = shared_from_this()](void *) {
        const std::lock_guard lock(keep->m_mutex);
        if (--keep->m_removalsRunning == 0)
            keep->m_releasedDuringRemovals.clear();
    });
}

QCoro::Task<VoidResult> AssetFileJournal::noteImport(QUrl databaseURL, QString libraryFolder, Uuid assetID,
                                                     QString filePath, std::shared_ptr<Hold> *heldFiles) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    for (;;) {
        QFuture<void> sweepEnds;
        *heldFiles = tryHold(libraryFolder, {assetID}, filePath, &sweepEnds);
        if (*heldFiles)
            break;
        // Suspended, not blocking the worker's thread; a stop of the worker's actor ends the wait.
        const auto waited = qScopeGuard([this] {
            const std::lock_guard lock(m_mutex);
            --m_waitingForSweep;
        });
        co_await futureFinished(std::move(sweepEnds));
    }
    QCoro::Task<VoidResult> noting = m_database.noteImportedAssetFiles(std::move(databaseURL), assetID,
                                                                       std::move(filePath));
    const VoidResult noted = co_await std::move(noting);
    co_return noted;
}

QCoro::Task<std::optional<VoidResult>> AssetFileJournal::deleteRowsThenFiles(QUrl databaseURL, QString libraryFolder,
                                                                             QList<DoomedAsset> assets,
                                                                             LiveAssets liveAssets) {
    QList<Uuid> assetIDs;
    for (const DoomedAsset &asset : std::as_const(assets))
        assetIDs.append(asset.id);
    const std::shared_ptr<Hold> held = tryHold(libraryFolder, assetIDs, std::nullopt);
    if (!held)
        co_return std::nullopt;
    const quint64 open = m_currentOpen;
    // Fails, deleting nothing, when the database closed meanwhile: the files stay with their rows then.
    QCoro::Task<VoidResult> deleting = m_database.deleteAssetsFrom(std::move(databaseURL), assetIDs);
    const VoidResult deleted = co_await std::move(deleting);
    if (!deleted)
        co_return deleted;
    const std::optional<AssetList> live = isCurrentOpen(open) && liveAssets ? liveAssets() : std::nullopt;
    if (!live)
        co_return deleted;
    {
        // On a pool thread, as the sweep's removal, with the paths read there too (a copy of 100,000 paths
        // took 12 ms). The list was taken in this same turn of the main thread, so a row it lacks is an
        // import's still holding its files, which stay protected until the removal ends, also when the
        // import ends first.
        const auto removal = runningRemoval();
        QFuture<QStringList> removing =
            runOnPool([keep = shared_from_this(), held, libraryFolder, assets, list = *live] {
                return keep->removeDeletedFiles(libraryFolder, assets, list, held.get());
            });
        const QStringList refused = co_await removing;
        for (const QString &path : refused)
            Console::print(QStringLiteral("⚠️ Not deleting a file outside the library's Assets folder: ") + path);
    }
    // A note that cannot be cleared now names files already gone; the next open clears it.
    QCoro::Task<VoidResult> forgetting = m_database.forgetAssetFiles(std::move(assetIDs));
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of deleted files: ") + forgotten.error());
    co_return deleted;
}

} // namespace tarvel
