// The sweep at a library's open removes the files that an import or a deletion cut short left noted in the
// library's journal. It must never meet an import still running in this process (the user switched to
// another library and back during it), and the journal is read from the library itself, which may come
// from someone else: nothing outside the library's folders goes, nor anything a live asset owns.

#include "importfixture.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/cancellationerror.h"
#include "storage/librarydatabase.h"
#include "platform/consolecapture.h"
#include "support/heldthreadpool.h"
#include "support/librarymanagertestseam.h"
#include "support/libraryoperationrun.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class LibraryFileSweepTest : public ImportTest {
protected:
    // `first`, open, holds one asset and its files, now and after it is opened again twice by way of `second`.
    void expectOneAssetWithItsFilesOverReopens(const Library &first, const Library &second) {
        for (int reopen = 0; reopen <= 2; ++reopen) {
            if (reopen > 0) {
                ASSERT_TRUE(open(second));
                ASSERT_TRUE(open(first));
            }
            EXPECT_EQ(manager->assets.get().size(), 1);
            expectEveryFileWithItsAsset();
        }
    }

    const AssetFileJournal &journal() const { return LibraryManagerTestSeam::fileJournal(*manager); }

    ConsoleCapture console;

    // Starts opening `library` and runs the event loop until the open is in its sweep of the journal: from
    // there the open stays in it until the test runs the event loop again.
    QCoro::Task<VoidResult> openUntilSweeping(const Library &library) {
        QCoro::Task<VoidResult> opening = manager->openLibrary(library);
        EXPECT_TRUE(waitUntil([this] { return journal().isSweeping(); }));
        return opening;
    }

    // Waits, running no event, until `condition` holds: the main thread stays where it is meanwhile.
    static bool waitWithoutEvents(const std::function<bool()> &condition) {
        const QDeadlineTimer deadline(generousWait);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::yieldCurrentThread();
        }
        return true;
    }

    // Starts importing `source` and lets it run until its copy lies in the Assets folder, before its
    // thumbnails and its row.
    QCoro::Task<Result<Asset>> importUntilCopied(const QString &source) {
        workerClock.hold();
        QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
        EXPECT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
        // The look at the time for the month folder, then the one for the asset's dates after the copy.
        workerClock.releaseFor(1);
        EXPECT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
        return importing;
    }
};

TEST_F(LibraryFileSweepTest, an_import_while_the_user_switches_away_and_back_leaves_no_asset_without_its_file) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const Library second = makeLibrary(QStringLiteral("Second"));
    const QString copy = QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth) + QStringLiteral("/large.png"));

    QCoro::Task<Result<Asset>> importing =
        importUntilCopied(writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red));
    ASSERT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(open(second));
    ASSERT_TRUE(open(first));
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported) << "the open it began in has ended";
    EXPECT_EQ(imported.error(), QStringLiteral("The library was closed during the import"));
    ASSERT_NO_FATAL_FAILURE(expectOneAssetWithItsFilesOverReopens(first, second));
}

// The library would refuse the import's row once it is open again: the copy and the thumbnails written
// after the switch must not stay behind without an asset, not even until the next open. (The import of an
// ended open gives its files up before it would store its row; were it to try, the refused row would leave
// them to the next open's sweep.)
TEST_F(LibraryFileSweepTest, an_import_whose_row_is_refused_after_a_switch_away_and_back_leaves_no_file_behind) {
    const Library first = openNewLibrary(QStringLiteral("First"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const Library second = makeLibrary(QStringLiteral("Second"));

    QCoro::Task<Result<Asset>> importing =
        importUntilCopied(writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red));
    ASSERT_TRUE(open(second));
    ASSERT_NO_FATAL_FAILURE(runSqlOn(first, QStringLiteral("CREATE TRIGGER refuseAssets BEFORE INSERT ON assets "
                                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    ASSERT_TRUE(open(first));
    workerClock.release();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_FALSE(imported);
    // At once, not at the next open: the open library shows no file without its asset.
    ASSERT_NO_FATAL_FAILURE(expectOneAssetWithItsFilesOverReopens(first, second));
}

// The user switched away and back while a file was on its way in, and the process was killed before the
// import gave its files up. The reopen's sweep met the import's note while the import still held it: the
// note stays for the import to settle, so that the next open finds it and takes the copy.
TEST_F(LibraryFileSweepTest, a_kill_after_a_reopen_during_an_import_leaves_no_file_without_its_note) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    ASSERT_TRUE(importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue)));
    const QString source = writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red);
    const QString assets = assetsFolder();
    close();

    const LibraryOperationRun run = LibraryOperationRun::run(
        folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("legacy")),
        {QStringLiteral("import-across-reopen"), source}, {QStringLiteral("reopened")});
    ASSERT_EQ(run.ending, LibraryOperationRun::Ending::stoppedAndKilled) << run.output.toStdString();
    ASSERT_EQ(filesUnder(assets).size(), 2) << "the copy of the import held across the reopen";
    EXPECT_EQ(notesIn(library).size(), 1) << "its note, which the reopen's sweep left to it";

    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(open(library));
        EXPECT_EQ(manager->assets.get().size(), 1);
        expectEveryFileWithItsAsset();
        close();
        EXPECT_EQ(notesIn(library), QStringList());
    }
}

// A process killed before an import's row left a note naming its copy's path, a copy it never made. The
// next open's sweep runs while an import of that open chooses the path, free as it is: the import waits
// for the sweep before it takes the path, so the sweep never takes its copy.
TEST_F(LibraryFileSweepTest, an_import_started_during_the_sweep_keeps_the_free_path_a_note_names) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    const QString source = writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red);
    const QString path = QString::fromLatin1(importMonth) + QStringLiteral("/large.png");
    close();
    ASSERT_NO_FATAL_FAILURE(
        runSqlOn(library, QStringLiteral("INSERT INTO assetFileJournal (assetID, filePath) VALUES (?, ?)"),
                 {Uuid::create().toString(), path}));

    QCoro::Task<VoidResult> opening = openUntilSweeping(library);
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitWithoutEvents([this] { return journal().importsWaitingForSweep() == 1; }));
    ASSERT_TRUE(blockingWait(std::move(opening), 30s));
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(imported->filePath, path) << "the path the note named";
    EXPECT_TRUE(QFileInfo::exists(assetFile(*imported)));
    // As the open left the list, which it read while the import went on, and as the library opens again.
    ASSERT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(manager->assets.get().first().id, imported->id);
    expectEveryFileWithItsAsset();
    for (int opening = 1; opening <= 2; ++opening) {
        close();
        EXPECT_EQ(notesIn(library), QStringList());
        ASSERT_TRUE(open(library));
        EXPECT_EQ(manager->assets.get().size(), 1);
        expectEveryFileWithItsAsset();
    }
}

// An import looks for links on its way before it waits for the sweep, and copies after it. A month folder
// made a link meanwhile (by another hand) must not lead the copy out of the library: the copy is written
// through the folder as the import opens it, with no link followed, and the refusal is told.
TEST_F(LibraryFileSweepTest, a_month_folder_made_a_link_while_an_import_waits_leads_no_copy_outside) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    const QString source = writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red);
    close();
    const QString otherDisk = folder.filePath(QStringLiteral("otherdisk"));
    ASSERT_TRUE(QDir().mkpath(otherDisk));
    const QString month = QDir(libraryPath(library))
                              .filePath(QStringLiteral("Library/Assets/") + QString::fromLatin1(importMonth));

    QCoro::Task<VoidResult> opening = openUntilSweeping(library);
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitWithoutEvents([this] { return journal().importsWaitingForSweep() == 1; }));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(month).path()));
    ASSERT_TRUE(QFile::link(otherDisk, month));
    ASSERT_TRUE(blockingWait(std::move(opening), 30s));
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);

    const QString sentence = QStringLiteral("Library/Assets/") + QString::fromLatin1(importMonth) +
                             QStringLiteral(" is a link; keep the whole library on the other disk instead.");
    ASSERT_FALSE(imported) << "copied to " << imported->filePath.toStdString();
    EXPECT_EQ(imported.error(), sentence);
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ ") + sentence))
        << console.lines().join(u'\n').toStdString();
    EXPECT_EQ(QDir(otherDisk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList())
        << "nothing written through the link";
    EXPECT_TRUE(manager->assets.get().isEmpty());
    close();
    EXPECT_EQ(notesIn(library), QStringList()) << "nothing was noted for a copy never made";
}

// Emptying the trash removes the files on a pool thread, asking the list as it was when the rows had gone.
// An import that stores its row meanwhile ends its hold before the removal is done: its files stay
// protected until then, also from a trashed row whose stored path names the same file in another spelling.
TEST_F(LibraryFileSweepTest, an_import_that_ends_while_the_trash_is_emptied_keeps_its_file) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    const QString source = writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red);
    close();
    {
        LibraryDatabase database;
        ASSERT_TRUE(database.openDatabase(library.databaseURL()));
        Asset trashed;
        trashed.id = Uuid::create();
        trashed.name = QStringLiteral("Trashed");
        trashed.filePath = QString::fromLatin1(importMonth) + QStringLiteral("//large.png"); // no file yet
        trashed.isInTrash = true;
        trashed.dateAdded = trashed.dateModified = workerClock.now();
        ASSERT_TRUE(database.insertAsset(trashed));
    }
    ASSERT_TRUE(open(library));
    ASSERT_TRUE(waitUntil([this] { return manager->areHeldFilePathsMade(); }));

    std::optional<HeldThreadPool> pool(std::in_place, *QThreadPool::globalInstance());
    manager->emptyTrash();
    ASSERT_TRUE(waitUntil([&] { return notesIn(library).size() == 1; })) << "the row is gone, its file noted";
    const Result<Asset> imported = importFile(source);
    ASSERT_TRUE(imported) << imported.error().toStdString();
    ASSERT_EQ(imported->filePath, QString::fromLatin1(importMonth) + QStringLiteral("/large.png"));
    pool.reset();
    ASSERT_TRUE(waitUntil([this] { return console.contains(QStringLiteral("🗑️ Permanently deleted asset")); }));

    EXPECT_TRUE(QFileInfo::exists(assetFile(*imported)));
    EXPECT_EQ(manager->assets.get().size(), 1);
    expectEveryFileWithItsAsset();
}

// An open whose event loop ended during its sweep (the application quitting) never ends that sweep: an
// import waiting for it gives up when its worker stops, rather than holding the worker's thread for good.
TEST_F(LibraryFileSweepTest, an_import_waiting_for_a_sweep_that_never_ends_gives_up_when_its_worker_stops) {
    const Library library = openNewLibrary(QStringLiteral("Imports"));
    const QString source = writeFlatImage(QStringLiteral("large.png"), {60, 40}, Qt::red);
    close();
    auto stopping = std::make_unique<AssetImportWorker>(settings, workerClock);
    manager->setImportServices({stopping.get(), &state, &sounds});

    QCoro::Task<VoidResult> opening = openUntilSweeping(library);
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    ASSERT_TRUE(waitWithoutEvents([this] { return journal().importsWaitingForSweep() == 1; }));
    // Stopped on a thread of its own, so that a stop that never returned failed the test.
    std::atomic<bool> stopped{false};
    std::thread stopper([&stopping, &stopped] {
        stopping.reset();
        stopped = true;
    });
    const bool stoppedInTime = waitWithoutEvents([&stopped] { return stopped.load(); });
    if (!stoppedInTime) {
        stopper.detach();
        FAIL() << "the worker did not stop";
    }
    stopper.join();
    EXPECT_EQ(journal().importsWaitingForSweep(), 0);

    manager->setImportServices({&worker, &state, &sounds});
    ASSERT_TRUE(blockingWait(std::move(opening), 30s));
    EXPECT_THROW(blockingWait(std::move(importing), 30s), CancellationError);
    EXPECT_TRUE(manager->assets.get().isEmpty());
    expectEveryFileWithItsAsset();
}

} // namespace
} // namespace tarvel::test
