#include "library/assetfilejournal.h"

#include "library/libraryassetpath.h"
#include "library/libraryfileremover.h"
#include "library/liveassetfiles.h"
#include "media/thumbnailfiles.h"
#include "platform/console.h"
#include "platform/directoryhandle.h"
#include "platform/futurefinished.h"
#include "platform/poolrun.h"
#include "platform/sentencetext.h"
#include "storage/databasemanager.h"
#include "storage/sqliteconnection.h"
#include "storage/unclaimedassetfile.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The filePath of every row of the library whose database is at `databaseURL`, read through a connection
// of its own; none when it cannot be read.
std::optional<QStringList> storedFilePaths(const QUrl &databaseURL) {
    Result<SqliteConnection> connection =
        SqliteConnection::open(databaseURL.toLocalFile(), SqliteConnection::Access::ReadOnly);
    if (!connection)
        return std::nullopt;
    Result<QStringList> paths = connection->selectTexts(QStringLiteral("SELECT filePath FROM assets"));
    if (!paths)
        return std::nullopt;
    return std::move(paths).value();
}

QString foldedFileName(const QString &path) {
    return QFileInfo(path).fileName().toCaseFolded();
}

// The folder (opened beneath the Assets folder `assets`, no link followed) and the name of the file that a
// stored `filePath` names; none for a path that leads out of it, through a link, or to no file name.
std::optional<std::pair<DirectoryHandle, QByteArray>> placeOf(const DirectoryHandle &assets, const QString &filePath) {
    const QString cleaned = QDir::cleanPath(filePath);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    const std::optional<QByteArray> name = DirectoryHandle::componentName(cleaned.mid(slash + 1));
    if (!name)
        return std::nullopt;
    Result<DirectoryHandle> folder = assets.openBeneath(slash < 0 ? QByteArray() : QFile::encodeName(cleaned.left(slash)));
    if (!folder)
        return std::nullopt;
    return std::pair{std::move(folder).value(), *name};
}

// What became of a renamed file at an open after its process ended between the row and the move.
struct MovedFileSettled {
    enum Outcome { moved, nothingToMove, failed };
    Outcome outcome = nothingToMove;
    QString reason; // the system's, when failed
};

// The file goes to the path its row holds when nothing has that name yet and the noted path holds a plain
// file that no other row reads. Both paths are the library's own text, and the library may come from
// someone else: they are resolved beneath the Assets folder with no link followed, and nothing is replaced.
MovedFileSettled moveToRowPath(const DirectoryHandle &assets, LiveAssetFiles &liveFiles, const MovedAssetFile &note) {
    const std::optional<std::pair<DirectoryHandle, QByteArray>> row = placeOf(assets, note.rowFilePath);
    const std::optional<std::pair<DirectoryHandle, QByteArray>> noted = placeOf(assets, note.filePath);
    if (!row || !noted)
        return {};
    const Result<std::optional<DirectoryHandle::EntryStatus>> atRow = row->first.entryStatus(row->second);
    if (!atRow || *atRow)
        return {}; // the row's file is in place
    const Result<std::optional<DirectoryHandle::EntryStatus>> atNote = noted->first.entryStatus(noted->second);
    if (!atNote || !*atNote || (*atNote)->kind != DirectoryHandle::EntryStatus::Kind::file ||
        liveFiles.holds(noted->first.identity(), noted->second, **atNote))
        return {};
    if (const VoidResult moved = noted->first.renameEntry(noted->second, row->first, row->second); !moved)
        return {MovedFileSettled::failed, moved.error()};
    return {MovedFileSettled::moved, {}};
}

} // namespace

AssetFileJournal::Hold::Hold(std::shared_ptr<AssetFileJournal> journal, QString libraryFolder,
                             QList<Uuid> assetIDs, std::optional<QString> filePath,
                             std::shared_ptr<const AssetFileNames::Claim> name)
    : m_journal(std::move(journal))
    , m_libraryFolder(std::move(libraryFolder))
    , m_assetIDs(std::move(assetIDs))
    , m_filePath(std::move(filePath))
    , m_name(std::move(name)) {
    if (!m_filePath)
        return;
    if (const std::optional<QString> copy =
            assetFileInFolder(LibraryFileRemover::assetsFolder(m_libraryFolder), *m_filePath))
        m_files.append(*copy);
    const QString thumbnails = LibraryFileRemover::thumbnailsFolder(m_libraryFolder);
    for (const Uuid &id : std::as_const(m_assetIDs))
        m_files << ThumbnailFiles::smallFilePath(thumbnails, id) << ThumbnailFiles::largeFilePath(thumbnails, id);
    for (const QString &file : std::as_const(m_files))
        m_foldedNames.append(foldedFileName(file));
}

AssetFileJournal::Hold::~Hold() {
    m_journal->release(this);
}

QCoro::Task<QStringList> AssetFileJournal::Hold::removeFiles(QUrl databaseURL) const {
    // The hold stays until the removal is done, so no other removal meanwhile takes what it protects.
    QFuture<QStringList> removing = runOnPool([held = shared_from_this(), databaseURL] {
        const std::optional<QStringList> rows = storedFilePaths(databaseURL);
        if (!rows)
            return QStringList(); // the note stays, for the open that can read the rows
        LibraryFileRemover remover(held->m_libraryFolder, {*rows, held->m_journal->heldByOthers(held.get())});
        // The note stays in any case: the next open's sweep clears it, and retries what could not go. By
        // name alone, a failed import took the file of an asset renamed onto its name meanwhile.
        const std::optional<FileIdentity> written = held->m_name ? held->m_name->written() : std::nullopt;
        if (held->m_filePath && written)
            remover.removeAssetFile(*held->m_filePath, *written);
        for (const Uuid &id : held->m_assetIDs)
            remover.removeThumbnails(id);
        return remover.report().sentences();
    });
    const QStringList told = co_await removing;
    co_return told;
}

AssetFileJournal::Sweeping::Sweeping(std::shared_ptr<AssetFileJournal> journal)
    : m_journal(std::move(journal)) {
}

AssetFileJournal::Sweeping::~Sweeping() {
    m_journal->endSweep();
}

AssetFileJournal::AssetFileJournal(DatabaseManager &database, Tell tell)
    : m_database(database)
    , m_tell(std::move(tell)) {
}

void AssetFileJournal::tell(const QStringList &sentences) const {
    if (!sentences.isEmpty() && m_tell)
        m_tell(sentences);
}

QStringList AssetFileJournal::takeImportRefusals() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_importRefusals, {});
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

int AssetFileJournal::importsHolding() const {
    const std::lock_guard lock(m_mutex);
    return int(std::count_if(m_holds.cbegin(), m_holds.cend(), [](const Hold *hold) {
        return hold->m_filePath && !hold->m_assetIDs.isEmpty();
    }));
}

std::shared_ptr<AssetFileJournal::Hold>
AssetFileJournal::tryHold(const QString &libraryFolder, const QList<Uuid> &assetIDs,
                          const std::optional<QString> &filePath, QFuture<void> *sweepEnds,
                          const std::shared_ptr<const AssetFileNames::Claim> &name) {
    // Made and, when refused, let go outside the lock: the hold's destructor takes it.
    auto held = std::make_shared<Hold>(shared_from_this(), libraryFolder, assetIDs, filePath, name);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_sweeping) {
            addHold(held);
            return held;
        }
        if (sweepEnds) {
            *sweepEnds = m_sweepEnded.future();
            ++m_waitingForSweep;
        }
    }
    return nullptr;
}

void AssetFileJournal::addHold(const std::shared_ptr<Hold> &held) {
    m_holds.append(held.get());
    for (qsizetype file = 0; file < held->m_files.size(); ++file)
        m_heldFilesByName.insert(held->m_foldedNames[file], {held.get(), held->m_files[file]});
}

std::shared_ptr<AssetFileJournal::Hold> AssetFileJournal::holdWhateverRuns(const QString &libraryFolder,
                                                                           const QList<Uuid> &assetIDs,
                                                                           const std::optional<QString> &filePath) {
    // Made and let go outside the lock: the hold's destructor takes it.
    auto held = std::make_shared<Hold>(shared_from_this(), libraryFolder, assetIDs, filePath);
    const std::lock_guard lock(m_mutex);
    addHold(held);
    return held;
}

VoidResult AssetFileJournal::moveFile(const QString &libraryFolder, const QString &fromFile, const QString &toFile,
                                      const QString &toPath) {
    // A removal under way knows the rows as they were when it began: a rename beside an Empty Trash took the
    // name of a deleted row whose file was missing, and the removal then took the renamed file. Held from
    // before the move (never refused: no asset of its own, so no sweep waits for it), the file stays
    // protected by its identity until the removals under way end, once the hold goes after the move.
    const std::shared_ptr<Hold> moving = holdWhateverRuns(libraryFolder, {}, toPath);
    QFile file(fromFile);
    if (file.rename(toFile))
        return success();
    return VoidResult::failure(file.errorString());
}

QCoro::Task<AssetFileJournal::RenameResult> AssetFileJournal::renameWithRow(Rename rename) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    // Taken whatever runs: a sweep that read the notes before this one was written passes over the asset.
    const std::shared_ptr<Hold> renaming = holdWhateverRuns(rename.libraryFolder, {rename.renamed.id}, std::nullopt);
    QCoro::Task<VoidResult> storing =
        m_database.renameAssetInto(rename.databaseURL, rename.renamed, rename.former.filePath);
    if (const VoidResult stored = co_await std::move(storing); !stored)
        co_return RenameResult{RenameOutcome::rowRefused, stored.error()};
    // The row names the new path from now on: the file follows it, also when the library has closed since.
    const VoidResult moved = moveFile(rename.libraryFolder, rename.fromFile, rename.toFile, rename.renamed.filePath);
    if (!moved) {
        Asset kept = std::move(rename.renamed);
        kept.name = rename.former.name;
        kept.dateModified = rename.former.dateModified;
        kept.filePath = rename.former.filePath;
        QCoro::Task<VoidResult> writing = m_database.updateAssetInto(rename.databaseURL, std::move(kept));
        // The note stays then, and the next open gives the file the path the row holds.
        if (const VoidResult written = co_await std::move(writing); !written)
            Console::print(QStringLiteral("⚠️ Failed to store the name the file kept: ") + written.error());
        co_return RenameResult{RenameOutcome::fileRefused, moved.error()};
    }
    // A note that cannot be cleared now names a path the row no longer holds; the next open clears it.
    QCoro::Task<VoidResult> forgetting =
        m_database.forgetMovedAssetFile(rename.databaseURL, rename.renamed.id, rename.former.filePath);
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of a renamed file: ") + forgotten.error());
    co_return RenameResult{};
}

bool AssetFileJournal::isRemoving() const {
    const std::lock_guard lock(m_mutex);
    return m_removalsRunning > 0;
}

void AssetFileJournal::release(const Hold *hold) {
    bool removalsRunning = false;
    {
        const std::lock_guard lock(m_mutex);
        removalsRunning = m_removalsRunning > 0;
    }
    // The row that holds them now may not be in the list a running removal was given: their identities,
    // taken outside the lock, stay protected until the removals end.
    QList<FileIdentity> released;
    if (removalsRunning) {
        for (const QString &path : hold->m_files) {
            const Result<std::optional<DirectoryHandle::EntryStatus>> status = DirectoryHandle::pathStatus(path);
            if (status && *status)
                released.append((*status)->identity);
        }
    }
    const std::lock_guard lock(m_mutex);
    m_holds.removeOne(hold);
    for (qsizetype file = 0; file < hold->m_files.size(); ++file)
        m_heldFilesByName.remove(hold->m_foldedNames[file], {hold, hold->m_files[file]});
    if (m_removalsRunning > 0) {
        for (const FileIdentity &identity : std::as_const(released))
            m_releasedDuringRemovals.insert(identity);
    }
}

bool AssetFileJournal::isHeldAsset(const Uuid &assetID) const {
    const std::lock_guard lock(m_mutex);
    for (const Hold *hold : m_holds) {
        if (hold->m_assetIDs.contains(assetID))
            return true;
    }
    return false;
}

bool AssetFileJournal::isHeldFile(const QByteArray &name, const FileIdentity &file, const Hold *except) const {
    QStringList candidates;
    {
        const std::lock_guard lock(m_mutex);
        if (m_releasedDuringRemovals.contains(file))
            return true;
        for (auto held = m_heldFilesByName.constFind(QFile::decodeName(name).toCaseFolded());
             held != m_heldFilesByName.cend() && held.key() == QFile::decodeName(name).toCaseFolded(); ++held) {
            if (held->first != except)
                candidates.append(held->second);
        }
    }
    // Only a held path whose name is this one's can be this file (another case of it included).
    return std::any_of(candidates.cbegin(), candidates.cend(), [&file](const QString &path) {
        const Result<std::optional<DirectoryHandle::EntryStatus>> status = DirectoryHandle::pathStatus(path);
        return status && *status && (*status)->identity == file;
    });
}

std::function<bool(const QByteArray &, const FileIdentity &)>
AssetFileJournal::heldByOthers(const Hold *except) const {
    return [keep = shared_from_this(), except](const QByteArray &name, const FileIdentity &file) {
        return keep->isHeldFile(name, file, except);
    };
}

QCoro::Task<void> AssetFileJournal::sweep(QString libraryFolder) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    QCoro::Task<AssetFilesAtOpen> taking = m_database.takeUnclaimedAssetFiles();
    const AssetFilesAtOpen found = co_await std::move(taking);
    if (found.isEmpty())
        co_return;
    // On a pool thread: the status of the files of 100,000 rows over five years of month folders took
    // some 0.4 s. No hold is taken meanwhile, and what a hold that ends held stays protected.
    const auto removal = runningRemoval();
    QFuture<SweptNotes> sweeping = runOnPool(
        [keep, libraryFolder, found] { return keep->sweepFiles(libraryFolder, found); });
    const SweptNotes swept = co_await sweeping;
    if (swept.assetsRemoved > 0)
        Console::print(QStringLiteral("🧹 Removed the files of %1 assets left by an unfinished import or deletion")
                           .arg(swept.assetsRemoved));
    if (swept.filesMoved > 0)
        Console::print(QStringLiteral("✏️ Gave the files of %1 renamed assets the names their rows hold")
                           .arg(swept.filesMoved));
    tell(swept.sentences);
    if (swept.settled.isEmpty())
        co_return;
    QCoro::Task<VoidResult> forgetting = m_database.forgetNotes(swept.settled);
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of removed files: ") + forgotten.error());
}

AssetFileJournal::SweptNotes AssetFileJournal::sweepFiles(const QString &libraryFolder,
                                                          const AssetFilesAtOpen &found) const {
    SweptNotes swept;
    // First the renames, whose files the rows hold once moved.
    if (!found.moved.isEmpty()) {
        const QString assetsFolder = LibraryFileRemover::assetsFolder(libraryFolder);
        const Result<DirectoryHandle> assets = DirectoryHandle::open(assetsFolder);
        LiveAssetFiles liveFiles(assetsFolder, found.liveFilePaths);
        for (const MovedAssetFile &note : found.moved) {
            // A rename still running here settles its own note.
            if (isHeldAsset(note.assetID))
                continue;
            const MovedFileSettled settled =
                assets ? moveToRowPath(*assets, liveFiles, note) : MovedFileSettled{MovedFileSettled::failed, assets.error()};
            if (settled.outcome == MovedFileSettled::failed) {
                swept.sentences.append(
                    QStringLiteral("The file “%1” of a renamed asset could not take the name “%2” its row holds: %3. "
                                   "This is tried again when the library opens next.")
                        .arg(QFileInfo(note.filePath).fileName(), QFileInfo(note.rowFilePath).fileName(),
                             withoutFinalStop(settled.reason)));
                continue;
            }
            if (settled.outcome == MovedFileSettled::moved)
                ++swept.filesMoved;
            swept.settled.append(note.storedID);
        }
    }
    LibraryFileRemover remover(libraryFolder, {found.liveFilePaths, heldByOthers(nullptr)});
    for (const UnclaimedAssetFile &note : found.unclaimed) {
        // The note of an import or a deletion still running here is that work's to settle: forgotten now, a
        // process killed before the work ends would leave the files it writes meanwhile with no note.
        if (isHeldAsset(note.assetID))
            continue;
        const LibraryFileRemover::Report before = remover.report();
        const LibraryFileRemover::Outcome file = note.filePath.isEmpty()
                                                     ? LibraryFileRemover::Outcome::absent
                                                     : remover.removeAssetFile(note.filePath);
        const LibraryFileRemover::Outcome thumbnails = remover.removeThumbnails(note.assetID);
        // Counted when its files went, and none of them stayed.
        const LibraryFileRemover::Report &after = remover.report();
        if (after.removed > before.removed && after.stayed() == before.stayed())
            ++swept.assetsRemoved;
        // A removal refused for a passing reason is tried again at the next open.
        if (file == LibraryFileRemover::Outcome::failed || thumbnails == LibraryFileRemover::Outcome::failed)
            continue;
        // By the id as stored: a note written by another program may hold it in lower case.
        swept.settled.append(note.storedID);
    }
    swept.sentences += remover.report().sentences();
    return swept;
}

AssetFileJournal::DeletedFiles AssetFileJournal::removeDeletedFiles(const QString &libraryFolder,
                                                                    const QList<DoomedAsset> &assets,
                                                                    const QStringList &liveFilePaths,
                                                                    const Hold *deletion) const {
    LibraryFileRemover remover(libraryFolder, {liveFilePaths, heldByOthers(deletion)});
    DeletedFiles deleted;
    // Assets that shared one file take it with them; an asset still in the library keeps its file.
    for (const DoomedAsset &asset : assets) {
        const LibraryFileRemover::Outcome file = asset.filePath.isEmpty()
                                                     ? LibraryFileRemover::Outcome::absent
                                                     : remover.removeAssetFile(asset.filePath);
        const LibraryFileRemover::Outcome thumbnails = remover.removeThumbnails(asset.id);
        if (file == LibraryFileRemover::Outcome::failed || thumbnails == LibraryFileRemover::Outcome::failed)
            deleted.unsettled.append(asset.id);
    }
    deleted.sentences = remover.report().sentences();
    return deleted;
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

QCoro::Task<Result<DirectoryHandle>> AssetFileJournal::noteImport(QUrl databaseURL, QString libraryFolder,
                                                                  Uuid assetID, QString filePath,
                                                                  std::shared_ptr<AssetFileNames::Claim> name,
                                                                  std::shared_ptr<Hold> *heldFiles) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    const auto refuse = [this](const QString &sentence) {
        const std::lock_guard lock(m_mutex);
        if (!m_importRefusals.contains(sentence))
            m_importRefusals.append(sentence);
        return Result<DirectoryHandle>::failure(sentence);
    };
    const QString monthFolder = QFileInfo(filePath).path();
    // What goes through a link below the library's folder would never be removed: nothing is written there.
    if (const std::optional<QString> link = LibraryFileRemover::linkBeforeWriting(libraryFolder, monthFolder))
        co_return refuse(*link);
    for (;;) {
        QFuture<void> sweepEnds;
        *heldFiles = tryHold(libraryFolder, {assetID}, filePath, &sweepEnds, name);
        if (*heldFiles)
            break;
        // Suspended, not blocking the worker's thread; a stop of the worker's actor ends the wait.
        const auto waited = qScopeGuard([this] {
            const std::lock_guard lock(m_mutex);
            --m_waitingForSweep;
        });
        co_await futureFinished(std::move(sweepEnds));
    }
    // The look above was by path, and the copy once went by path too: with the month folder swapped for a
    // link meanwhile, 6 of 200 copies were written outside the library. The copy goes through this folder,
    // opened with no link followed, whatever the path leads to later.
    DirectoryHandle::Failure failure = DirectoryHandle::Failure::other;
    Result<DirectoryHandle> folder =
        LibraryFileRemover::makeMonthFolder(libraryFolder, monthFolder, &failure);
    if (!folder && failure == DirectoryHandle::Failure::link)
        co_return refuse(folder.error());
    if (!folder)
        co_return folder;
    QCoro::Task<VoidResult> noting = m_database.noteImportedAssetFiles(std::move(databaseURL), assetID,
                                                                       std::move(filePath));
    const VoidResult noted = co_await std::move(noting);
    // The database's own words are for a developer: the user reads a sentence, the reason kept in it.
    if (!noted)
        co_return Result<DirectoryHandle>::failure(
            QStringLiteral("The library's database could not note the file's copy (%1)").arg(noted.error()));
    co_return folder;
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
    // On a pool thread, as the sweep's removal, with the paths read there too (a copy of 100,000 paths
    // took 12 ms). The list was taken in this same turn of the main thread, so a row it lacks is an
    // import's still holding its files, which stay protected until the removal ends, also when the
    // import ends first.
    const auto removal = runningRemoval();
    QFuture<DeletedFiles> removing =
        runOnPool([keep = shared_from_this(), held, libraryFolder, assets, list = *live] {
            return keep->removeDeletedFiles(libraryFolder, assets, filePathsOf(list), held.get());
        });
    const DeletedFiles removed = co_await removing;
    tell(removed.sentences);
    // A note that cannot be cleared now names files already gone; the next open clears it. The note of a
    // file that could not go for a passing reason stays, so that the next open tries again.
    QList<Uuid> settled;
    for (const Uuid &id : std::as_const(assetIDs)) {
        if (!removed.unsettled.contains(id))
            settled.append(id);
    }
    if (settled.isEmpty())
        co_return deleted;
    QCoro::Task<VoidResult> forgetting = m_database.forgetAssetFiles(std::move(settled));
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of deleted files: ") + forgotten.error());
    co_return deleted;
}

} // namespace tarvel
