#include "library/assetfilejournal.h"

#include "library/libraryassetpath.h"
#include "media/thumbnailfiles.h"
#include "platform/console.h"
#include "storage/databasemanager.h"
#include "storage/unclaimedassetfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace tarvel {

namespace {

// Each file once: a file listed twice (two assets that shared it) must not take another file that an
// import put at its path in between. A file already gone, or one that cannot be removed, is passed over.
void removeFilesOnce(QStringList files) {
    files.removeDuplicates();
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
}

} // namespace

AssetFileJournal::Hold::Hold(std::shared_ptr<AssetFileJournal> journal, QStringList files)
    : m_journal(std::move(journal))
    , m_files(std::move(files)) {
}

AssetFileJournal::Hold::~Hold() {
    m_journal->release(m_files);
}

void AssetFileJournal::Hold::removeFiles() const {
    removeFilesOnce(m_files);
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
    }
    return std::make_unique<Sweeping>(shared_from_this());
}

void AssetFileJournal::endSweep() {
    {
        const std::lock_guard lock(m_mutex);
        m_sweeping = false;
    }
    m_sweepEnded.notify_all();
}

std::shared_ptr<AssetFileJournal::Hold> AssetFileJournal::hold(QStringList files, bool waitForSweep) {
    std::unique_lock lock(m_mutex);
    if (waitForSweep)
        m_sweepEnded.wait(lock, [this] { return !m_sweeping; });
    else if (m_sweeping)
        return nullptr;
    for (const QString &file : std::as_const(files))
        ++m_held[file];
    lock.unlock();
    return std::make_shared<Hold>(shared_from_this(), std::move(files));
}

void AssetFileJournal::release(const QStringList &files) {
    const std::lock_guard lock(m_mutex);
    for (const QString &file : files) {
        const auto found = m_held.find(file);
        if (found != m_held.end() && --*found <= 0)
            m_held.erase(found);
    }
}

bool AssetFileJournal::isHeld(const QStringList &files) const {
    const std::lock_guard lock(m_mutex);
    for (const QString &file : files) {
        if (m_held.contains(file))
            return true;
    }
    return false;
}

QCoro::Task<void> AssetFileJournal::sweep(QString assetsFolder, QString thumbnailsFolder) {
    const std::shared_ptr<AssetFileJournal> keep = shared_from_this();
    QCoro::Task<QList<UnclaimedAssetFile>> taking = m_database.takeUnclaimedAssetFiles();
    const QList<UnclaimedAssetFile> unclaimed = co_await std::move(taking);
    if (unclaimed.isEmpty())
        co_return;
    QList<Uuid> settled;
    for (const UnclaimedAssetFile &note : unclaimed) {
        QStringList files = thumbnailFiles(thumbnailsFolder, note.assetID);
        std::optional<QString> assetFile;
        if (!note.filePathHeld)
            assetFile = removableAssetFile(assetsFolder, note.filePath);
        if (assetFile)
            files.append(*assetFile);
        // The note of an import or a deletion still running here is that work's to settle.
        if (isHeld(files))
            continue;
        if (!note.filePathHeld && !assetFile && !note.filePath.isEmpty())
            Console::print(QStringLiteral("⚠️ Not removing a noted file outside the library's Assets folder: ") +
                           note.filePath);
        // No hold can be taken while the sweep runs, so none is taken between the look and the removal.
        removeFilesOnce(std::move(files));
        settled.append(note.assetID);
    }
    if (settled.isEmpty())
        co_return;
    Console::print(QStringLiteral("🧹 Removed the files of %1 assets left by an unfinished import or deletion")
                       .arg(settled.size()));
    QCoro::Task<VoidResult> forgetting = m_database.forgetAssetFiles(settled);
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of removed files: ") + forgotten.error());
}

QCoro::Task<VoidResult> AssetFileJournal::noteImport(QUrl databaseURL, QString assetsFolder, QString thumbnailsFolder,
                                                     Uuid assetID, QString filePath, std::shared_ptr<Hold> *heldFiles) {
    QStringList files = thumbnailFiles(thumbnailsFolder, assetID);
    if (const std::optional<QString> file = assetFileInFolder(assetsFolder, filePath))
        files.append(*file);
    *heldFiles = hold(std::move(files), true);
    QCoro::Task<VoidResult> noting = m_database.noteImportedAssetFiles(std::move(databaseURL), assetID,
                                                                       std::move(filePath));
    const VoidResult noted = co_await std::move(noting);
    co_return noted;
}

QCoro::Task<std::optional<VoidResult>> AssetFileJournal::deleteRowsThenFiles(QUrl databaseURL, QList<Uuid> assetIDs,
                                                                             QStringList files) {
    const std::shared_ptr<Hold> held = hold(files, false);
    if (!held)
        co_return std::nullopt;
    // Fails, deleting nothing, when the database closed meanwhile: the files stay with their rows then.
    QCoro::Task<VoidResult> deleting = m_database.deleteAssetsFrom(std::move(databaseURL), assetIDs);
    const VoidResult deleted = co_await std::move(deleting);
    if (!deleted)
        co_return deleted;
    held->removeFiles();
    // A note that cannot be cleared now names files already gone; the next open clears it.
    QCoro::Task<VoidResult> forgetting = m_database.forgetAssetFiles(std::move(assetIDs));
    if (const VoidResult forgotten = co_await std::move(forgetting); !forgotten)
        Console::print(QStringLiteral("⚠️ Failed to clear the note of deleted files: ") + forgotten.error());
    co_return deleted;
}

std::optional<QString> AssetFileJournal::removableAssetFile(const QString &assetsFolder, const QString &filePath) {
    const std::optional<QString> file = assetFileInFolder(assetsFolder, filePath);
    if (!file)
        return std::nullopt;
    // Every part below the folder, the file itself included, is looked at as it is on the disk: a link
    // there (to a folder or a file elsewhere) would have the removal reach past the library.
    const QString below = QDir::cleanPath(assetsFolder) + QLatin1Char('/');
    for (QString part = *file; part.startsWith(below); part = QFileInfo(part).path()) {
        if (QFileInfo(part).isSymLink())
            return std::nullopt;
    }
    return file;
}

QStringList AssetFileJournal::thumbnailFiles(const QString &thumbnailsFolder, const Uuid &assetID) {
    return {ThumbnailFiles::smallFilePath(thumbnailsFolder, assetID),
            ThumbnailFiles::largeFilePath(thumbnailsFolder, assetID)};
}

} // namespace tarvel
