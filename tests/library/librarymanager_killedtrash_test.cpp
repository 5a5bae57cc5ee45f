// A process killed inside a batch move to the trash or inside Empty Trash: once the library is open again,
// either all of the batch is done or none of it, every asset keeps its file, and no file of a deleted asset
// stays behind.

#include "libraryeditsfixture.h"
#include "support/libraryoperationrun.h"

namespace tarvel::test {
namespace {

// Shared by both suites below: each test fills the library through the open manager, hands it to
// another process, then reads the manager again, so what it checks was loaded from the library as
// that process left it.
class KilledOperationTest : public LibraryEditsTest {
protected:
    // Runs the operation in a process of its own over this library, closed meanwhile, and opens the library
    // again, as the next launch does.
    void runKilledAndReopen(const QStringList &operation, const QStringList &where) {
        // The library is closed first, so the other process works on it alone.
        closeLibrary();
        const LibraryOperationRun run = LibraryOperationRun::run(
            root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy")), operation, where);
        // A run that finishes although a stop point was given fails here, so a stop that is never
        // reached cannot pass as a survived kill. A failed ASSERT returns from this helper only,
        // before the library is opened again, hence the ASSERT_NO_FATAL_FAILURE around the calls.
        ASSERT_EQ(run.ending, where == nowhere ? LibraryOperationRun::Ending::finished
                                                : LibraryOperationRun::Ending::stoppedAndKilled)
            << run.output.toStdString();
        open(library);
    }
};

class KilledTrashBatchTest : public KilledOperationTest, public ::testing::WithParamInterface<KillPoint> {};

constexpr int batchSize = 40;

TEST_P(KilledTrashBatchTest, leaves_all_of_the_batch_trashed_or_none_and_every_file_with_its_asset) {
    QSet<Uuid> batch;
    for (int copy = 1; copy <= batchSize; ++copy) {
        const QString name = QStringLiteral("Copy %1").arg(copy);
        batch.insert(addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png")).id);
    }
    // Taken before the run, as paths relative to the assets folder, so they compare directly with
    // Asset::filePath.
    const QSet<QString> files = filesUnder(assetsFolder());

    ASSERT_NO_FATAL_FAILURE(runKilledAndReopen({QStringLiteral("trash-all")}, GetParam().stopAt));

    const AssetList reopened = manager->assets.get();
    ASSERT_EQ(reopened.size(), batchSize) << "no asset was lost";
    QSet<QString> referenced;
    qsizetype trashed = 0;
    for (const Asset &asset : reopened) {
        EXPECT_TRUE(batch.contains(asset.id));
        trashed += asset.isInTrash ? 1 : 0;
        // A set, so two rows naming one file would count once: 40 rows matching 40 files means one
        // file for each row.
        referenced.insert(asset.filePath);
    }
    EXPECT_EQ(trashed, GetParam().done) << "all of the batch or none of it";
    EXPECT_EQ(filesUnder(assetsFolder()), files) << "the trash keeps the files";
    EXPECT_EQ(referenced, files) << "every asset has its file and every file its asset";
}

// `done` is the number of assets expected in the trash. Stops at row 1, 20 or 40, and even during
// the commit, must leave 0 of 40; the run that is not stopped leaves all 40.
INSTANTIATE_TEST_SUITE_P(
    ProcessKilled, KilledTrashBatchTest,
    ::testing::Values(KillPoint{"after_the_batch_was_written", nowhere, batchSize},
                      KillPoint{"at_its_first_row", stopPoint("inside", "assets", "update", 1), 0},
                      KillPoint{"half_way", stopPoint("inside", "assets", "update", batchSize / 2), 0},
                      KillPoint{"at_its_last_row", stopPoint("inside", "assets", "update", batchSize), 0},
                      KillPoint{"as_it_commits", stopPoint("committing", "assets", "update", batchSize), 0}),
    [](const ::testing::TestParamInfo<KillPoint> &info) { return std::string(info.param.name); });

class KilledEmptyTrashTest : public KilledOperationTest, public ::testing::WithParamInterface<KillPoint> {
protected:
    // An asset in the trash with its file, its thumbnail and its full-size preview.
    Asset addTrashedAsset(const QString &name, const QString &filePath) {
        Asset asset = addAsset(name, filePath);
        asset.isInTrash = true;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_TRUE(blockingWait(database.updateAsset(asset)));
        // The open list gets the same change as the database. This relies on addAsset having put
        // the new asset last in the list.
        manager->assets.mutate([&asset](AssetList &assets) { assets.last() = asset; });
        for (const QString &suffix : {QStringLiteral(".jpg"), QStringLiteral("_full.jpg")})
            writeFile(QDir(thumbnailsFolder()).filePath(asset.id.toString() + suffix));
        return asset;
    }
};

constexpr int trashSize = 30;

TEST_P(KilledEmptyTrashTest, deletes_every_trashed_asset_or_none_and_leaves_no_file_of_a_deleted_one) {
    QSet<Uuid> kept;
    for (const QString &name : {QStringLiteral("Kept"), QStringLiteral("Also kept")}) {
        const Asset asset = addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png"));
        writeFile(QDir(thumbnailsFolder()).filePath(asset.id.toString() + QStringLiteral(".jpg")));
        kept.insert(asset.id);
    }
    QSet<Uuid> trashed;
    // Runs to 29, not 30: the trashed asset that shares a kept file, added below, makes up the
    // full trashSize.
    for (int number = 1; number < trashSize; ++number) {
        const QString name = QStringLiteral("Old %1").arg(number);
        trashed.insert(addTrashedAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png")).id);
    }
    // A trashed asset whose file a kept asset holds too: the file stays with the kept one.
    trashed.insert(addTrashedAsset(QStringLiteral("Kept again"), QStringLiteral("2024/03/Kept.png")).id);
    // Files the library did not write: never removed.
    writeFile(assetFile(QStringLiteral("2024/03/notes.txt")));
    writeFile(QDir(thumbnailsFolder()).filePath(Uuid::create().toString() + QStringLiteral(".jpg")));
    // Both snapshots come after the last file is written, since the expected sets below are made
    // by taking names away from them.
    const QSet<QString> assetFilesBefore = filesUnder(assetsFolder());
    const QSet<QString> thumbnailsBefore = filesUnder(thumbnailsFolder());

    ASSERT_NO_FATAL_FAILURE(runKilledAndReopen({QStringLiteral("empty-trash")}, GetParam().stopAt));

    QSet<Uuid> reopened;
    for (const Asset &asset : manager->assets.get())
        reopened.insert(asset.id);
    EXPECT_EQ(reopened, GetParam().done == trashSize ? kept : kept + trashed)
        << "all of the trash deleted or none of it";

    // Starts from all the files, so a case with `done` 0 expects both folders unchanged.
    QSet<QString> expectedAssetFiles = assetFilesBefore;
    QSet<QString> expectedThumbnails = thumbnailsBefore;
    if (GetParam().done == trashSize) {
        // Removes the 29 files of the Old assets and leaves Kept.png, which a live row still
        // names.
        for (int number = 1; number < trashSize; ++number)
            expectedAssetFiles.remove(QStringLiteral("2024/03/Old %1.png").arg(number));
        // Thumbnails are named by asset id, not by file, so all 30 trashed assets lose both of
        // theirs, the one sharing Kept.png included.
        for (const Uuid &id : trashed) {
            expectedThumbnails.remove(id.toString() + QStringLiteral(".jpg"));
            expectedThumbnails.remove(id.toString() + QStringLiteral("_full.jpg"));
        }
    }
    // Nothing is waited for here: when the process died between the rows and the files, the files
    // must be gone once the reopening helper has returned.
    EXPECT_EQ(filesUnder(assetsFolder()), expectedAssetFiles);
    EXPECT_EQ(filesUnder(thumbnailsFolder()), expectedThumbnails);

    // Emptied again after the relaunch, the trash goes whole, files and all.
    manager->emptyTrash();
    // Needed before the folders are read, as the checks below expect the removals to be finished.
    // Where the trash was already emptied, the second round must change nothing.
    settle();
    EXPECT_EQ(filesUnder(assetsFolder()), (QSet<QString>{QStringLiteral("2024/03/Kept.png"),
                                                       QStringLiteral("2024/03/Also kept.png"),
                                                       QStringLiteral("2024/03/notes.txt")}));
    // Two thumbnails for each of the 30 trashed assets go, 60 in all. Of those written above, the
    // two of the kept assets and the one with an unknown id remain.
    EXPECT_EQ(filesUnder(thumbnailsFolder()).size(), thumbnailsBefore.size() - 2 * trashSize);
}

// The outcome turns on the commit: a stop while committing expects 0 deleted, a stop just after it
// expects all 30, with the files still to be removed at the reopening.
INSTANTIATE_TEST_SUITE_P(
    ProcessKilled, KilledEmptyTrashTest,
    ::testing::Values(KillPoint{"after_it_was_done", nowhere, trashSize},
                      KillPoint{"at_its_first_row", stopPoint("inside", "assets", "delete", 1), 0},
                      KillPoint{"half_way", stopPoint("inside", "assets", "delete", trashSize / 2), 0},
                      KillPoint{"as_it_commits", stopPoint("committing", "assets", "delete", trashSize), 0},
                      KillPoint{"after_the_rows_went_before_the_files",
                                stopPoint("committed", "assets", "delete", trashSize), trashSize}),
    [](const ::testing::TestParamInfo<KillPoint> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
