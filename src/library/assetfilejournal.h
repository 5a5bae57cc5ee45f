#pragma once

#include "library/assetfilenames.h"
#include "model/asset.h"
#include "model/assetlist.h"
#include "platform/directoryhandle.h"
#include "platform/fileidentity.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QHash>
#include <QMultiHash>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvel {

class DatabaseManager;
struct AssetFilesAtOpen;

// The one owner of a library's asset files on their way in, out or to another name: their notes in the
// library's journal, the work of this process that holds them, and the sweep at an open that removes what
// earlier notes name and nothing owns, and moves a renamed file to the path its row holds (what a process
// that ended part-way left behind).
//
// An import holds its asset from before it notes its files until its row is stored or it has removed them
// again; a permanent deletion holds its assets from before their rows go until it has removed their files.
// The sweep leaves the note of a held asset to its work, and no work takes a hold while a sweep runs, so
// the sweep and running work never both settle one note. An import belongs to the open it began in: once
// that open has ended (the library closed, even if opened again since), the import removes what it holds
// instead of storing its row.
//
// Every removal goes through LibraryFileRemover: the notes and rows come from the library's own database,
// and a library may come from someone else. An import's files are its own until its row holds them: no
// removal takes a file that one of them is (by identity), whatever path names it. A removal that fails for
// a passing reason keeps its note, so that the next open tries again; what stays, and why, is told.
//
// A removal asks about running work once for each file it would remove, while imports come and go: the
// journal answers from memory under its lock (the holds' file names, and the identities of the files of
// holds that ended while the removal ran), and the few paths whose name matches are looked at outside it.
//
// Made by std::make_shared; thread-safe where said (an import takes its hold on the import worker's thread).
class AssetFileJournal final : public std::enable_shared_from_this<AssetFileJournal> {
public:
    // The assets that one piece of running work holds; the hold ends when the last copy goes.
    class Hold final : public std::enable_shared_from_this<Hold> {
    public:
        // `filePath`, for an import: its copy's path in the Assets folder, which with its thumbnails no other
        // removal takes meanwhile, and `name`, the claim on that path that knows the copy once written. A
        // deletion's hold protects no file.
        Hold(std::shared_ptr<AssetFileJournal> journal, QString libraryFolder, QList<Uuid> assetIDs,
             std::optional<QString> filePath, std::shared_ptr<const AssetFileNames::Claim> name = {});
        ~Hold();
        Q_DISABLE_COPY_MOVE(Hold)

        // The import gives up what it wrote (main thread): its copy and thumbnails go, on a pool thread, as
        // far as no row of its own library (read from its database at `databaseURL`) and no other running
        // work owns them. The copy is the file its claimed name says the import wrote: none when it wrote
        // none, and never another file that has its name now. A file that could not go, or rows that could
        // not be read, leave the note to the next open's sweep. Returns the sentences that tell what stayed.
        QCoro::Task<QStringList> removeFiles(QUrl databaseURL) const;

    private:
        friend class AssetFileJournal;

        std::shared_ptr<AssetFileJournal> m_journal;
        QString m_libraryFolder;
        QList<Uuid> m_assetIDs;
        std::optional<QString> m_filePath;
        // Kept until the import ends: the name stays its own until its row holds it or its files are gone.
        std::shared_ptr<const AssetFileNames::Claim> m_name;
        // The paths of the files it protects, and their names case-folded, as the journal finds them.
        QStringList m_files;
        QStringList m_foldedNames;
    };

    // The time from just before an open's database reads the notes until its sweep is done: holds wait
    // (or are refused on the main thread) meanwhile. Ends when destroyed.
    class Sweeping final {
    public:
        explicit Sweeping(std::shared_ptr<AssetFileJournal> journal);
        ~Sweeping();
        Q_DISABLE_COPY_MOVE(Sweeping)

    private:
        std::shared_ptr<AssetFileJournal> m_journal;
    };

    // An asset that a permanent deletion removes: its id and the filePath its row held.
    struct DoomedAsset {
        Uuid id;
        QString filePath;
    };
    // Every asset of the open library, trashed ones included, asked when files are about to go; none when
    // the library's list can no longer be asked (its manager gone).
    using LiveAssets = std::function<std::optional<AssetList>()>;

    // Tells the user, in the window, what stayed of files that were to go and why (main thread).
    using Tell = std::function<void(const QStringList &sentences)>;

    // `database` outlives the journal.
    explicit AssetFileJournal(DatabaseManager &database, Tell tell = {});

    // ---- Opens (main thread) ----
    // A library is being opened: work started from now on belongs to this open. Returns the open's number.
    quint64 beginOpen();
    // The open library closes (or its open failed): work of that open still running gives up its files.
    void endOpen();
    // The open running work began in, and whether it is still the current one.
    quint64 currentOpen() const { return m_currentOpen; }
    bool isCurrentOpen(quint64 open) const { return open != 0 && open == m_currentOpen; }

    // ---- The sweep at an open (main thread) ----
    [[nodiscard]] std::unique_ptr<Sweeping> beginSweep();
    // Whether a sweep runs, and how many imports wait for its end to take their hold (any thread).
    bool isSweeping() const;
    int importsWaitingForSweep() const;
    // How many imports hold their files, each past the choice of its copy's name (any thread).
    int importsHolding() const;
    // Removes the files that the notes found at the database's open name, as far as nothing owns them
    // (the rows the database held then, running work), and forgets those notes. Notes of held assets are
    // left to their work.
    QCoro::Task<void> sweep(QString libraryFolder);

    // ---- Imports (the import worker's thread) ----
    // Holds the import of the asset `assetID` (its copy at `filePath` under the Assets folder, claimed as
    // `name`, and its thumbnails), waiting while a sweep runs, opens the month folder the copy goes into
    // (made as needed, with no link followed below the library's folder) and notes its files in the database
    // at `databaseURL`, before a byte is written. The copy is written through the folder returned.
    // `heldFiles` receives the hold; the note fails when that database is not the open one, and when the
    // import would write through a link below the library's folder (the sentence that says so waits in
    // takeImportRefusals for the main thread to tell it). The wait for a sweep ends, with CancellationError,
    // when the worker's actor stops: a sweep whose open was abandoned (the event loop ended under it) never
    // ends.
    QCoro::Task<Result<DirectoryHandle>> noteImport(QUrl databaseURL, QString libraryFolder, Uuid assetID,
                                                    QString filePath,
                                                    std::shared_ptr<AssetFileNames::Claim> name,
                                                    std::shared_ptr<Hold> *heldFiles);
    // The refusals of imports since the last call, each sentence once (any thread).
    QStringList takeImportRefusals();
    // Tells the sentences in the window (main thread).
    void tell(const QStringList &sentences) const;

    // ---- Permanent deletion (main thread) ----
    // Deletes the assets' rows from the database at `databaseURL`, which notes their files in the same
    // transaction, then removes their files and forgets the note. None when a sweep runs: the rows are not
    // deleted then, and the files stay with them. When the open has ended meanwhile, the files and the note
    // are left to the next open's sweep, which knows the rows that then keep their files.
    QCoro::Task<std::optional<VoidResult>> deleteRowsThenFiles(QUrl databaseURL, QString libraryFolder,
                                                               QList<DoomedAsset> assets, LiveAssets liveAssets);
    // Whether a deletion's or a sweep's removal of files is under way (any thread).
    bool isRemoving() const;

    // ---- Renames: a live asset's file moved with its row (main thread) ----
    // One rename of an asset's file in the library at `libraryFolder`, whose database is at `databaseURL`.
    struct Rename {
        QUrl databaseURL;
        QString libraryFolder;
        Asset renamed;    // the row to store: the new name, its date, and the new filePath
        Asset former;     // the asset before the rename
        QString fromFile; // the file's local paths, before and after
        QString toFile;
    };
    enum class RenameOutcome {
        renamed,     // the row is stored and the file moved
        rowRefused,  // the database did not store the row: nothing moved
        fileRefused, // the file could not move: the row was written back to its former name, date and path
    };
    struct RenameResult {
        RenameOutcome outcome = RenameOutcome::renamed;
        QString reason; // the database's or the system's, when refused
    };
    // Renames the file with its row as one step. The row goes first, with a note of the file's former path
    // in the same transaction; the file moves only once that write has stored it, so that whether to move is
    // read from the write itself (a close queued meanwhile makes it fail, and nothing moves). A file that
    // cannot move has its row written back; a process that ends between the row and the move leaves the
    // note, and the next open's sweep moves the file to the path the row holds. The asset is held until
    // its note is settled: a sweep meanwhile (the library closed and opened again) leaves the note to it.
    QCoro::Task<RenameResult> renameWithRow(Rename rename);

private:
    // What the sweep's removal did: the notes it settled (by their ids as stored), how many assets had a
    // file removed, and what the user is told. A note whose removal failed for a passing reason stays.
    struct SweptNotes {
        QStringList settled;
        int assetsRemoved = 0;
        int filesMoved = 0; // renamed files given the path their rows hold
        QStringList sentences;
    };
    // What a deletion's removal did: the assets whose files could not all go for a passing reason (their
    // note stays), and what the user is told.
    struct DeletedFiles {
        QList<Uuid> unsettled;
        QStringList sentences;
    };
    // Moves the file at `fromFile` to `toFile` (local paths), where its row's stored path is `toPath`, and
    // fails with the system's reason. A file that has the name `toFile` stays: QFile refuses to rename onto it.
    VoidResult moveFile(const QString &libraryFolder, const QString &fromFile, const QString &toFile,
                        const QString &toPath);
    // The sweep's and a deletion's removals, on a pool thread.
    SweptNotes sweepFiles(const QString &libraryFolder, const AssetFilesAtOpen &found) const;
    DeletedFiles removeDeletedFiles(const QString &libraryFolder, const QList<DoomedAsset> &assets,
                                    const QStringList &liveFilePaths, const Hold *deletion) const;
    // A removal runs off the main thread until the last copy goes: the files of a hold that ends meanwhile
    // stay protected, since the row that took them over may not be in the list the removal was given.
    std::shared_ptr<void> runningRemoval();

    // Holds the assets, or (none) refuses while a sweep runs; `sweepEnds` then receives the sweep's end.
    std::shared_ptr<Hold> tryHold(const QString &libraryFolder, const QList<Uuid> &assetIDs,
                                  const std::optional<QString> &filePath, QFuture<void> *sweepEnds = nullptr,
                                  const std::shared_ptr<const AssetFileNames::Claim> &name = {});
    // Holds the assets and the file, also while a sweep runs: for work on a live asset, whose note (if any)
    // a sweep that read the notes before it leaves to it.
    std::shared_ptr<Hold> holdWhateverRuns(const QString &libraryFolder, const QList<Uuid> &assetIDs,
                                           const std::optional<QString> &filePath);
    // Makes the hold known to removals. Under the lock.
    void addHold(const std::shared_ptr<Hold> &held);
    void release(const Hold *hold);
    // Whether running work holds the asset.
    bool isHeldAsset(const Uuid &assetID) const;
    // Whether a hold other than `except` protects the file with this name and identity.
    bool isHeldFile(const QByteArray &name, const FileIdentity &file, const Hold *except) const;
    // The remover's question about running work, for a removal on behalf of `except` (or none).
    std::function<bool(const QByteArray &, const FileIdentity &)> heldByOthers(const Hold *except) const;
    void endSweep();

    DatabaseManager &m_database;
    Tell m_tell;
    quint64 m_currentOpen = 0; // main thread
    quint64 m_lastOpen = 0;    // main thread

    mutable std::mutex m_mutex;
    QList<const Hold *> m_holds;
    // The paths of the holds' files by their names case-folded: a removal looks at the few whose name is
    // the one it would remove.
    QMultiHash<QString, std::pair<const Hold *, QString>> m_heldFilesByName;
    QStringList m_importRefusals;
    bool m_sweeping = false;
    int m_waitingForSweep = 0;
    int m_removalsRunning = 0;
    // The identities of the files of the holds that ended while a removal ran.
    QSet<FileIdentity> m_releasedDuringRemovals;
    // Finished when the running sweep ends.
    QPromise<void> m_sweepEnded;
};

} // namespace tarvel
