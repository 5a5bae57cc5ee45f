/*
 * Drives DatabaseManager from ordinary tests, which block on the tasks it returns. One test queues
 * an open, twenty inserts and a fetch before it waits for anything, then closes the database; the
 * other checks that a failed operation arrives as an error in its result.
 */
#include "platform/blockingwait.h"
#include "storage/databasemanager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// The number goes into the name, path and dates, so 7 gives "Asset 7.png" and dates 7 ms past the
// base; a lost or swapped asset then shows up when lists are compared.
Asset makeAsset(int number) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = QStringLiteral("Asset %1").arg(number);
    asset.filePath = asset.name + QStringLiteral(".png");
    asset.dateAdded = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + number, Qt::UTC);
    asset.dateModified = asset.dateAdded;
    return asset;
}

} // namespace

TEST(DatabaseManager, runs_each_operation_on_its_own_thread_in_the_order_they_were_called) {
    // Declared before the manager, so the folder is removed only after the manager is destroyed.
    QTemporaryDir folder;
    // Nothing here creates the "library" folder, so opening has to succeed without it being there
    // beforehand.
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("library/tarvel.sqlite")));
    DatabaseManager manager;

    // Started at once, awaited later: the actor runs them one at a time in call order, so the
    // open comes first and the reads see every insert.
    QCoro::Task<VoidResult> opened = manager.openDatabase(url);
    QList<Asset> assets;
    std::vector<QCoro::Task<VoidResult>> inserts;
    for (int i = 0; i < 20; ++i) {
        assets.append(makeAsset(i));
        inserts.push_back(manager.insertAsset(assets.last()));
    }
    QCoro::Task<Result<AssetList>> fetched = manager.fetchAllAssets();

    ASSERT_TRUE(blockingWait(std::move(opened)));
    for (QCoro::Task<VoidResult> &insert : inserts)
        ASSERT_TRUE(blockingWait(std::move(insert)));
    const Result<AssetList> all = blockingWait(std::move(fetched));
    ASSERT_TRUE(all) << all.error().toStdString();
    EXPECT_EQ(*all, assets);
    EXPECT_EQ(blockingWait(manager.currentDatabaseURL()), url);

    ASSERT_TRUE(blockingWait(manager.closeDatabase()));
    EXPECT_FALSE(blockingWait(manager.currentDatabaseURL()));
    // With the database closed, a fetch still succeeds and gives an empty list, not an error.
    const Result<AssetList> afterClose = blockingWait(manager.fetchAllAssets());
    ASSERT_TRUE(afterClose);
    EXPECT_TRUE(afterClose->isEmpty());
}

TEST(DatabaseManager, hands_database_errors_back_to_the_caller) {
    QTemporaryDir folder;
    DatabaseManager manager;
    ASSERT_TRUE(blockingWait(
        manager.openDatabase(QUrl::fromLocalFile(folder.filePath(QStringLiteral("tarvel.sqlite"))))));
    // This tag is never inserted, so the update finds no row with its id.
    const Tag tag{Uuid::create(), QStringLiteral("t"), TagColor::red, QDateTime::currentDateTimeUtc()};
    const VoidResult updated = blockingWait(manager.updateTag(tag));
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().startsWith(QStringLiteral("Key not found in table tags")));
}
