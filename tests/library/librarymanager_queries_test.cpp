/*
 * Puts a hand-made asset list into the manager and compares the ids that the folder and trash
 * queries give back. They are compared as ordered lists, so the right assets in the wrong order
 * fail too.
 */
#include "librarymanagerfixture.h"
#include "support/qtprinters.h"

namespace tarvel::test {
namespace {

Asset assetIn(const QList<Uuid> &folderIDs, bool trashed) {
    Asset asset;
    asset.id = Uuid::create();
    asset.folderIDs = folderIDs;
    asset.isInTrash = trashed;
    return asset;
}

QList<Uuid> idsOf(const AssetList &assets) {
    QList<Uuid> ids;
    for (const Asset &asset : assets)
        ids.append(asset.id);
    return ids;
}

TEST_F(LibraryManagerTest, list_queries_keep_the_library_order_and_split_live_from_trashed) {
    const Uuid folderA = Uuid::create();
    const Uuid folderB = Uuid::create();
    const Asset inA = assetIn({folderA}, false);
    const Asset inBoth = assetIn({folderB, folderA}, false);
    const Asset trashedInA = assetIn({folderA}, true);
    const Asset loose = assetIn({}, false);
    const Asset trashedLoose = assetIn({}, true);
    // The trashed assets stand between and after the live ones, so each expected list is the
    // library order with gaps in it.
    manager->assets.set({inA, trashedInA, inBoth, loose, trashedLoose});

    EXPECT_EQ(idsOf(manager->assetsInFolder(folderA)), QList<Uuid>({inA.id, inBoth.id}));
    EXPECT_EQ(idsOf(manager->assetsInFolder(folderB)), QList<Uuid>({inBoth.id}));
    EXPECT_TRUE(manager->assetsInFolder(Uuid::create()).isEmpty());
    // No folder means every live asset, not just those outside folders: three of the five, with
    // inBoth listed once although it is in two folders.
    EXPECT_EQ(idsOf(manager->assetsInFolder(std::nullopt)), QList<Uuid>({inA.id, inBoth.id, loose.id}));
    EXPECT_EQ(idsOf(manager->trashedAssets()), QList<Uuid>({trashedInA.id, trashedLoose.id}));
}

TEST_F(LibraryManagerTest, list_queries_of_an_empty_library_are_empty) {
    EXPECT_TRUE(manager->assetsInFolder(std::nullopt).isEmpty());
    EXPECT_TRUE(manager->assetsInFolder(Uuid::create()).isEmpty());
    EXPECT_TRUE(manager->trashedAssets().isEmpty());
}

} // namespace
} // namespace tarvel::test
