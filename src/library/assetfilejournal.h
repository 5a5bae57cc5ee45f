#pragma once

#include "platform/result.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvel {

class DatabaseManager;

// The one owner of a library's asset files on their way in or out: their notes in the library's journal,
// the files that running work of this process holds, and the sweep at an open that removes what earlier
// notes name and no row claims (what a process that ended part-way left behind).
//
// An import holds its copy and thumbnails from before it notes them until its row is stored or it has
// removed them again; a permanent deletion holds its files from before its rows go until it has removed
// them. The sweep passes over every held file, and no work takes a hold while a sweep runs, so the sweep
// and running work never both own a file. An import belongs to the open it began in: once that open has
// ended (the library closed, even if opened again since), the import removes what it holds instead of
// storing its row.
//
// The notes come from the library's own database, and a library may come from someone else: the sweep
// and a deletion remove only files inside the library's Assets and Thumbnails folders, reached without
// links, and the sweep leaves every file that an asset row names.
//
// Made by std::make_shared; thread-safe where said (an import takes its hold on the import worker's thread).
class AssetFileJournal final : public std::enable_shared_from_this<AssetFileJournal> {
public:
    // Files held by one piece of running work; the hold ends when the last copy goes.
    class Hold final {
    public:
        Hold(std::shared_ptr<AssetFileJournal> journal, QStringList files);
        ~Hold();
        Q_DISABLE_COPY_MOVE(Hold)

        // Removes the held files: the work gives up what it wrote.
        void removeFiles() const;

    private:
        std::shared_ptr<AssetFileJournal> m_journal;
        QStringList m_files;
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

    // `database` outlives the journal.
    explicit AssetFileJournal(DatabaseManager &database);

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
    // Removes the files that the notes found at the database's open name, as far as they are the library's
    // to lose, and forgets those notes. Notes of held files are left to their work.
    QCoro::Task<void> sweep(QString assetsFolder, QString thumbnailsFolder);

    // ---- Imports (the import worker's thread) ----
    // Holds the files of an import (its copy at `filePath` under the Assets folder and the thumbnails named
    // by `assetID`), waiting while a sweep runs, and notes them in the database at `databaseURL`, before a
    // byte is written. `heldFiles` receives the hold; the note fails when that database is not the open one.
    QCoro::Task<VoidResult> noteImport(QUrl databaseURL, QString assetsFolder, QString thumbnailsFolder,
                                       Uuid assetID, QString filePath, std::shared_ptr<Hold> *heldFiles);

    // ---- Permanent deletion (main thread) ----
    // Deletes the assets' rows from the database at `databaseURL`, which notes their files in the same
    // transaction, then removes `files` and forgets the note. None when a sweep runs: the rows are not
    // deleted then, and the files stay with them.
    QCoro::Task<std::optional<VoidResult>> deleteRowsThenFiles(QUrl databaseURL, QList<Uuid> assetIDs,
                                                               QStringList files);

    // ---- The files of an asset (any thread) ----
    // The asset's file, when it may be removed: the Assets folder joined with `filePath` as long as the
    // path stays inside the folder and passes through no link below it (a link's target may lie anywhere).
    static std::optional<QString> removableAssetFile(const QString &assetsFolder, const QString &filePath);
    // The asset's thumbnails, named by its id.
    static QStringList thumbnailFiles(const QString &thumbnailsFolder, const Uuid &assetID);

private:
    // Holds `files`: waits while a sweep runs (any thread but the main one), or refuses then (none).
    std::shared_ptr<Hold> hold(QStringList files, bool waitForSweep);
    void release(const QStringList &files);
    bool isHeld(const QStringList &files) const;
    void endSweep();

    DatabaseManager &m_database;
    quint64 m_currentOpen = 0; // main thread
    quint64 m_lastOpen = 0;    // main thread

    mutable std::mutex m_mutex;
    std::condition_variable m_sweepEnded;
    QHash<QString, int> m_held; // each held file with the number of holds on it
    bool m_sweeping = false;
};

} // namespace tarvel
