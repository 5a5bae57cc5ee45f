/*
 * Drives a library manager through trashing, restoring, permanent deletion and emptying the trash,
 * and compares what it leaves in memory, in the database, on disk, on the console and in the
 * posted notifications. A test adds assets, calls the manager, and may look at once at what the
 * call itself changed. It then calls settle() before reading rows, files or console lines, and
 * passDebounce() before reading posted. The later tests break one step on purpose, with a missing
 * row, a refusing trigger, a held thread pool or a closing database, to show that an asset's row
 * and its files do not part ways.
 */
#include "libraryeditsfixture.h"
#include "support/heldthreadpool.h"
#include "support/librarymanagertestseam.h"
#include "support/visionqueuetestseam.h"

#include <QThreadPool>

#include <optional>

namespace tarvel::test {
namespace {

// Adds the two thumbnail files to the fixture's assets, so that an asset can have three files on
// disk: its own under the Assets folder, and a thumbnail and a preview named by its id. Assets may
// share the first of these through an equal filePath, but not the other two.
class LibraryManagerTrashTest : public LibraryEditsTest {
protected:
    // The thumbnail files of an asset, named by its id in upper case.
    QString thumbnailFile(const Asset &asset) const {
        return QDir(thumbnailsFolder()).filePath(asset.id.toString() + QStringLiteral(".jpg"));
    }
    QString previewFile(const Asset &asset) const {
        return QDir(thumbnailsFolder()).filePath(asset.id.toString() + QStringLiteral("_full.jpg"));
    }
    // An asset with its file, its thumbnail and its full-size preview.
    Asset addAssetWithThumbnails(const QString &name) {
        const Asset asset = addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png"));
        // addAsset has already put the asset's own file in place. Without these two, hasEveryFile
        // would be false from the start.
        writeFile(thumbnailFile(asset));
        writeFile(previewFile(asset));
        return asset;
    }
    // Not the opposite of hasEveryFile: an asset with one file left of three has some but not all.
    // Deletion is therefore checked with this one being false, survival with the other being true.
    bool hasAnyFile(const Asset &asset) const {
        return QFileInfo::exists(assetFile(asset.filePath)) || QFileInfo::exists(thumbnailFile(asset)) ||
               QFileInfo::exists(previewFile(asset));
    }
    bool hasEveryFile(const Asset &asset) const {
        return QFileInfo::exists(assetFile(asset.filePath)) && QFileInfo::exists(thumbnailFile(asset)) &&
               QFileInfo::exists(previewFile(asset));
    }
    // Builds an equal item each time for the same asset, so tests can compare whole lists by
    // value. The URL is the same for all assets, which leaves the id to tell the items apart.
    static ProcessingItem pendingItem(const Asset &asset) {
        return ProcessingItem{asset.id, QUrl::fromLocalFile(QStringLiteral("/thumb.jpg")), std::nullopt};
    }
};

TEST_F(LibraryManagerTrashTest, moving_to_the_trash_withdraws_the_asset_from_analysis_and_writes_the_flag) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    const Asset other = addAsset(QStringLiteral("Other"), QStringLiteral("2024/03/Other.png"));
    // Both assets wait in both queues, so the checks can tell the withdrawal of one asset from the
    // clearing of a whole queue.
    VisionQueueTestSeam::setQueued(manager->visionQueue(), {asset.id, other.id});
    VisionQueueTestSeam::setRun(manager->visionQueue(), 2);
    labelAnalysis.pendingItems = {pendingItem(asset), pendingItem(other)};
    // Moves time past the moment of adding, so that a dateModified equal to clock.now() must come
    // from the move to the trash.
    clock.advance(std::chrono::minutes(1));

    manager->moveAssetToTrash(asset.id);

    EXPECT_EQ(manager->visionQueue().processingQueue().get(), QList<Uuid>{other.id}) << "the vision queue lets go at once";
    EXPECT_EQ(labelAnalysis.pendingItems.size(), 2) << "the label analysis lets go when its task runs";
    EXPECT_TRUE(inMemory(asset.id).isInTrash);
    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    EXPECT_TRUE(hasEveryFile(asset) || QFileInfo::exists(assetFile(asset.filePath)));
    settle();
    EXPECT_EQ(labelAnalysis.pendingItems, QList<ProcessingItem>{pendingItem(other)});
    EXPECT_TRUE(inDatabase(asset.id)->isInTrash);
    // Compares the complete console output, so an unexpected warning fails here as well as a
    // missing line.
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("🗑️ Moved asset to trash")});
    EXPECT_EQ(manager->trashedAssets(), QList<Asset>{inMemory(asset.id)});
    // A notification still waiting for its delay would also leave posted empty, so the delay has
    // to pass before the check means anything.
    passDebounce();
    EXPECT_TRUE(posted.isEmpty()) << "the single operation leaves the notification to its caller";

    // Trashing it again renews the date and writes it again.
    clock.advance(std::chrono::minutes(1));
    manager->moveAssetToTrash(asset.id);
    settle();
    EXPECT_TRUE(inMemory(asset.id).isInTrash);
    EXPECT_EQ(inDatabase(asset.id)->dateModified, clock.now());
}

TEST_F(LibraryManagerTrashTest, restoring_clears_the_flag_and_queues_nothing_again) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    manager->moveAssetsToTrash({asset.id});
    settle();
    clock.advance(std::chrono::minutes(1));
    // Drops the line of the move to the trash, as the restore's output is compared whole below.
    console.clear();

    // The second id belongs to no asset. It must be passed over quietly: one restored line is
    // expected for the two ids, and no warning.
    manager->restoreAssetsFromTrash({asset.id, Uuid::create()});
    settle();

    EXPECT_FALSE(inMemory(asset.id).isInTrash);
    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    EXPECT_FALSE(inDatabase(asset.id)->isInTrash);
    EXPECT_TRUE(manager->visionQueue().processingQueue().get().isEmpty());
    EXPECT_TRUE(labelAnalysis.pendingItems.isEmpty());
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("♻️ Restored asset from trash")});
}

TEST_F(LibraryManagerTrashTest, moving_a_set_to_the_trash_schedules_one_notification_even_when_empty) {
    const Asset first = addAsset(QStringLiteral("First"), QStringLiteral("2024/03/First.png"));
    const Asset second = addAsset(QStringLiteral("Second"), QStringLiteral("2024/03/Second.png"));

    manager->moveAssetsToTrash({first.id, second.id});
    settle();
    passDebounce();
    EXPECT_EQ(manager->trashedAssets().size(), 2);
    // Two assets in one call give one entry, not two.
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});

    posted.clear();
    // Three calls with empty sets run within one delay. The single entry expected afterwards shows
    // that an empty set still schedules a notification, and that calls close together do not post
    // one apiece.
    manager->moveAssetsToTrash({});
    manager->restoreAssetsFromTrash({});
    manager->deleteAssetsPermanently({});
    passDebounce();
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});
}

TEST_F(LibraryManagerTrashTest, a_trash_batch_whose_write_fails_part_way_leaves_none_of_it_trashed) {
    QList<Asset> stored;
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        stored.append(addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png")));
    // Its row is missing, so the write fails when it reaches this asset, after others of the batch.
    const Asset unstored =
        addAsset(QStringLiteral("Unstored"), QStringLiteral("2024/03/Unstored.png"), Stored::inMemoryOnly);
    // With these, three stored assets stand before the unstored one in the list and two after it.
    // Taken in that order, the failure comes when some rows are already written and others are
    // still to come.
    for (const QString &name : {QStringLiteral("D"), QStringLiteral("E")})
        stored.append(addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png")));
    // The whole asset is copied before the clock moves, so the later comparison also catches a
    // dateModified that was renewed and not put back.
    const Asset before = inMemory(stored.first().id);
    QSet<Uuid> batch{unstored.id};
    for (const Asset &asset : stored)
        batch.insert(asset.id);
    clock.advance(std::chrono::minutes(1));

    manager->moveAssetsToTrash(batch);
    settle();

    for (const Asset &asset : stored) {
        EXPECT_FALSE(inDatabase(asset.id)->isInTrash) << asset.name.toStdString();
        // Memory is put back here along with the rows, unlike after a failed permanent deletion,
        // where the asset stays out of the list.
        EXPECT_FALSE(inMemory(asset.id).isInTrash) << asset.name.toStdString();
    }
    EXPECT_FALSE(inMemory(unstored.id).isInTrash);
    EXPECT_EQ(inMemory(before.id), before) << "the date goes back with the flag";
    EXPECT_EQ(linesStartingWith(QStringLiteral("🗑️ Moved asset to trash")), QStringList());
    // The batch fails as one write, so six assets give one warning.
    EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ Failed to trash asset: ")).size(), 1)
        << console.lines().join(u'\n').toStdString();
}

TEST_F(LibraryManagerTrashTest, a_trash_batch_is_written_whole_with_a_line_per_asset) {
    const Asset first = addAsset(QStringLiteral("First"), QStringLiteral("2024/03/First.png"));
    const Asset second = addAsset(QStringLiteral("Second"), QStringLiteral("2024/03/Second.png"));

    manager->moveAssetsToTrash({first.id, second.id});
    settle();

    EXPECT_TRUE(inDatabase(first.id)->isInTrash);
    EXPECT_TRUE(inDatabase(second.id)->isInTrash);
    EXPECT_EQ(console.lines(), QStringList(2, QStringLiteral("🗑️ Moved asset to trash")));
}

TEST_F(LibraryManagerTrashTest, permanent_deletion_removes_the_row_first_and_the_files_after_it) {
    const Asset asset = addAssetWithThumbnails(QStringLiteral("Logo"));
    const Asset kept = addAssetWithThumbnails(QStringLiteral("Kept"));
    VisionQueueTestSeam::setQueued(manager->visionQueue(), {asset.id});
    VisionQueueTestSeam::setRun(manager->visionQueue(), 1);
    labelAnalysis.pendingItems = {pendingItem(asset)};

    manager->deleteAssetPermanently(asset.id); // not in the trash: deleted all the same

    // Up to settle() these checks see what the call does by itself: the asset has left the list,
    // the thumbnail cache and the vision queue, while its row and files are left to later work.
    EXPECT_EQ(manager->assets.get(), QList<Asset>{kept});
    EXPECT_EQ(thumbnailCache.removedImages, QList<Uuid>{asset.id});
    EXPECT_TRUE(manager->visionQueue().processingQueue().get().isEmpty());
    EXPECT_TRUE(hasEveryFile(asset)) << "the files wait for their row to go";
    settle();
    EXPECT_FALSE(inDatabase(asset.id));
    EXPECT_FALSE(hasAnyFile(asset));
    EXPECT_TRUE(hasEveryFile(kept));
    EXPECT_TRUE(labelAnalysis.pendingItems.isEmpty());
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("🗑️ Permanently deleted asset")});
    passDebounce();
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(LibraryManagerTrashTest, a_file_that_another_asset_refers_to_stays_until_its_last_asset_goes) {
    const Asset first = addAssetWithThumbnails(QStringLiteral("Logo"));
    // Same filePath under a different id: the two assets share one image file, but thumbnails are
    // named by id and are not shared.
    const Asset second = addAsset(QStringLiteral("Logo again"), first.filePath);

    manager->deleteAssetPermanently(first.id);
    settle();
    EXPECT_FALSE(inDatabase(first.id));
    EXPECT_FALSE(QFileInfo::exists(thumbnailFile(first)));
    EXPECT_TRUE(QFileInfo::exists(assetFile(first.filePath))) << "the second asset still refers to it";

    manager->deleteAssetPermanently(second.id);
    settle();
    EXPECT_FALSE(QFileInfo::exists(assetFile(first.filePath)));

    // Assets that share a file and go together take it with them.
    const Asset third = addAssetWithThumbnails(QStringLiteral("Shared"));
    const Asset fourth = addAsset(QStringLiteral("Shared again"), third.filePath);
    // Neither asset may count as a remaining user of the file here. If each were checked against
    // the other, the file would stay behind with no asset referring to it.
    manager->deleteAssetsPermanently({third.id, fourth.id});
    settle();
    EXPECT_FALSE(QFileInfo::exists(assetFile(third.filePath)));
}

TEST_F(LibraryManagerTrashTest, a_failed_row_delete_keeps_the_files_so_the_asset_returns_whole) {
    const Asset asset = addAssetWithThumbnails(QStringLiteral("Logo"));
    // RAISE(ABORT) makes SQLite fail a DELETE on assets with this text and undo that statement.
    // Inserts and updates still work, so the failure strikes the deletion alone, and the text can
    // be found again in the warning.
    runSql(QStringLiteral("CREATE TRIGGER keepAssets BEFORE DELETE ON assets BEGIN "
                          "SELECT RAISE(ABORT, 'deletion refused'); END"));

    manager->deleteAssetPermanently(asset.id);
    settle();

    EXPECT_TRUE(manager->assets.get().isEmpty()) << "memory is not rolled back";
    EXPECT_TRUE(inDatabase(asset.id));
    EXPECT_TRUE(hasEveryFile(asset));
    const QStringList failures = linesStartingWith(QStringLiteral("⚠️ Failed to delete asset: "));
    // Stops the test on an empty list, since first() below needs an element.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("deletion refused")));
}

TEST_F(LibraryManagerTrashTest, deleting_an_asset_whose_files_are_missing_completes_without_a_file_message) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    ASSERT_TRUE(QFile::remove(assetFile(asset.filePath)));

    // One asset without its file and one id without an asset: the single line expected below means
    // that neither draws a warning.
    manager->deleteAssetsPermanently({asset.id, Uuid::create()});
    settle();

    EXPECT_FALSE(inDatabase(asset.id));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("🗑️ Permanently deleted asset")});
}

TEST_F(LibraryManagerTrashTest, deletion_never_removes_a_file_outside_the_assets_folder) {
    const QString outside = root.filePath(QStringLiteral("outside.png"));
    writeFile(outside);
    // One path climbs out and one is absolute. From Library/Assets, three steps up pass Library
    // and the library's own folder and end in the folder around the library, where outside.png
    // lies.
    const QStringList storedPaths = {QStringLiteral("../../../outside.png"), outside};
    for (const QString &storedPath : storedPaths) {
        SCOPED_TRACE(storedPath.toStdString());
        Asset asset = addAsset(QStringLiteral("Escaping"), QString());
        asset.filePath = storedPath;
        ASSERT_TRUE(blockingWait(database.updateAsset(asset)));
        // The row and the copy in memory must hold the same path, whichever the deletion reads.
        // last() is the asset just added, so this relies on addAsset appending to the list.
        manager->assets.mutate([&asset](AssetList &assets) { assets.last() = asset; });
        console.clear();

        manager->deleteAssetPermanently(asset.id);
        settle();

        EXPECT_TRUE(QFileInfo::exists(outside));
        // The refused file does not hold back the deletion: the row goes, the file stays, and the
        // console tells of it.
        EXPECT_FALSE(inDatabase(asset.id));
        EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ 1 file stayed where it is: its stored place lies "
                                                   "outside the library's Assets folder"))
                      .size(),
                  1);
    }
}

TEST_F(LibraryManagerTrashTest,
       emptying_the_trash_deletes_only_trashed_assets_and_always_schedules_the_notification) {
    const Asset first = addAssetWithThumbnails(QStringLiteral("First"));
    // Stands between the two trashed assets, so the deletion has to pick its assets out of the
    // list rather than take a run of neighbours.
    const Asset kept = addAssetWithThumbnails(QStringLiteral("Kept"));
    const Asset second = addAssetWithThumbnails(QStringLiteral("Second"));
    manager->moveAssetsToTrash({first.id, second.id});
    settle();
    // Lets the notification of the move to the trash go out and be cleared, so that the one
    // counted below belongs to emptyTrash().
    passDebounce();
    posted.clear();
    console.clear();

    manager->emptyTrash();
    settle();
    passDebounce();

    EXPECT_EQ(thumbnailCache.removedImages, (QList<Uuid>{first.id, second.id})) << "in list order";
    EXPECT_EQ(manager->assets.get().size(), 1);
    EXPECT_EQ(manager->assets.get().first().id, kept.id);
    EXPECT_FALSE(inDatabase(first.id));
    EXPECT_FALSE(inDatabase(second.id));
    EXPECT_TRUE(inDatabase(kept.id));
    EXPECT_FALSE(hasAnyFile(first));
    EXPECT_FALSE(hasAnyFile(second));
    EXPECT_TRUE(hasEveryFile(kept));
    EXPECT_EQ(console.lines(), QStringList(2, QStringLiteral("🗑️ Permanently deleted asset")));
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});

    posted.clear();
    // The trash is empty by now, yet the notification is still expected.
    manager->emptyTrash();
    passDebounce();
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});
}

// Emptying the trash frees the names of the deleted rows at once, and removes their files on a pool thread,
// knowing the live rows as they were when it began. A rename meanwhile may take the name of a trashed row
// whose file was missing: the renamed file is the live asset's, and stays.
TEST_F(LibraryManagerTrashTest, a_rename_while_the_trash_is_emptied_keeps_the_renamed_file) {
    const Asset live = addAsset(QStringLiteral("a"), QStringLiteral("2026/12/a.png"));
    const Asset missing = addAsset(QStringLiteral("foo"), QStringLiteral("2026/12/foo.png"));
    // With its file gone, foo.png is free on disk, while the trashed row still holds the name
    // until it is deleted.
    ASSERT_TRUE(QFile::remove(assetFile(missing.filePath)));
    const Asset trashed = addAssetWithThumbnails(QStringLiteral("Trashed"));
    manager->moveAssetsToTrash({missing.id, trashed.id});
    settle();
    const AssetFileJournal &journal = LibraryManagerTestSeam::fileJournal(*manager);

    // Holds up the global pool for as long as the object lives, so the file removal cannot finish.
    // The optional lets the test let go of the pool midway with reset().
    std::optional<HeldThreadPool> pool(std::in_place, *QThreadPool::globalInstance());
    manager->emptyTrash();
    ASSERT_TRUE(waitUntil([&journal] { return journal.isRemoving(); }))
        << "the rows are gone, the files not yet";
    manager->renameAsset(inMemory(live.id), QStringLiteral("foo"));
    // The rename keeps folder and extension: a.png in 2026/12 becomes 2026/12/foo.png, the very
    // path that the pending removal has on its list.
    ASSERT_TRUE(waitUntil([&] { return inMemory(live.id).filePath == missing.filePath; }))
        << "the name the deleted row left free";
    // Must come after the rename has taken the name. Released earlier, the removal could be over
    // before the two ever met.
    pool.reset();
    ASSERT_TRUE(waitUntil([&journal] { return !journal.isRemoving(); }));
    settle();

    EXPECT_TRUE(QFileInfo::exists(assetFile(missing.filePath))) << "the renamed asset's file";
    EXPECT_EQ(inDatabase(live.id)->filePath, missing.filePath);
    EXPECT_FALSE(hasAnyFile(trashed));
    // Of the paths to remove, foo.png is in use again and makes up the count of 1. The trashed
    // asset's files go without a warning.
    EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ ")),
              QStringList{QStringLiteral("⚠️ 1 file stayed because another asset, or an import under way, still "
                                         "uses it.")})
        << "the renamed file, at the deleted row's name";
}

TEST_F(LibraryManagerTrashTest, a_delete_that_reaches_the_database_after_it_closed_keeps_the_files) {
    const Asset asset = addAssetWithThumbnails(QStringLiteral("Logo"));
    // The database closes before the deletion's write reaches it, as when the library closes meanwhile.
    QCoro::Task<VoidResult> closing = database.closeDatabase();

    // The close has been started but not waited for, so this deletion is asked for while the
    // database is on its way to being closed.
    manager->deleteAssetPermanently(asset.id);
    settle();
    ASSERT_TRUE(blockingWait(std::move(closing)));

    EXPECT_TRUE(hasEveryFile(asset));
    EXPECT_TRUE(linesStartingWith(QStringLiteral("🗑️")).isEmpty());
    // The row can be looked up again only once the database is open.
    ASSERT_TRUE(blockingWait(database.openDatabase(library.databaseURL())));
    EXPECT_TRUE(inDatabase(asset.id)) << "row and files stay together, so the asset returns whole";
}

} // namespace
} // namespace tarvel::test
