/*
 * Checks how a library manager's edits to folders, tags and favourites reach both its in-memory
 * asset list and the stored rows. A test puts assets in place, makes its edit and calls settle
 * before it compares the two sides. The fixture's clock moves only when a test advances it, so a
 * changed dateModified shows that an edit stamped the asset. The console and the posted list are
 * shared through a test and are cleared where earlier output would blur a check.
 */
#include "libraryeditsfixture.h"

namespace tarvel::test {
namespace {

using LibraryManagerMembershipTest = LibraryEditsTest;

TEST_F(LibraryManagerMembershipTest, adding_to_a_folder_appends_it_once_stamps_and_writes_the_asset) {
    const Uuid folder = Uuid::create();
    const Uuid earlierFolder = Uuid::create();
    Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    manager->addAssetToFolder(asset.id, earlierFolder);
    settle();
    // Without this minute the stamp of the second add would equal that of the first, and the check
    // on dateModified could not tell them apart. The console is cleared because the first add
    // prints the same line.
    clock.advance(std::chrono::minutes(1));
    console.clear();

    manager->addAssetsToFolder({asset.id}, folder);
    settle();

    asset = inMemory(asset.id);
    EXPECT_EQ(asset.folderIDs, (QList<Uuid>{earlierFolder, folder}));
    EXPECT_EQ(asset.dateModified, clock.now());
    // Order is checked in memory only. For the database the folder links are compared as a set.
    EXPECT_EQ(idSet(inDatabase(asset.id)->folderIDs), idSet(asset.folderIDs));
    EXPECT_EQ(inDatabase(asset.id)->dateModified, asset.dateModified);
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("📦 Added asset to folder")});

    // Already in the folder: no change, no stamp, no write.
    clock.advance(std::chrono::minutes(1));
    console.clear();
    manager->addAssetToFolder(asset.id, folder);
    settle();
    // Compares the whole asset, so a new stamp would show as well: the clock is a minute past the
    // last one.
    EXPECT_EQ(inMemory(asset.id), asset);
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST_F(LibraryManagerMembershipTest, removing_from_a_folder_drops_every_copy_and_leaves_non_members_alone) {
    const Uuid folder = Uuid::create();
    const Uuid other = Uuid::create();
    const Asset member = addAsset(QStringLiteral("Member"), QStringLiteral("2024/03/Member.png"));
    const Asset outsider = addAsset(QStringLiteral("Outsider"), QStringLiteral("2024/03/Outsider.png"));
    // Two copies of one folder are possible in memory only: the database keeps one link per folder.
    manager->assets.mutate([&](AssetList &assets) { assets[0].folderIDs = {folder, other, folder}; });
    clock.advance(std::chrono::minutes(1));

    // The outsider goes in with the member, so one call has to sort out who is in the folder. Only
    // one console line is expected, for the asset that changed.
    manager->removeAssetsFromFolder({member.id, outsider.id}, folder);
    settle();

    // From {folder, other, folder} both copies go, not just the first, which leaves {other}.
    EXPECT_EQ(inMemory(member.id).folderIDs, QList<Uuid>{other});
    EXPECT_EQ(inMemory(member.id).dateModified, clock.now());
    EXPECT_EQ(inDatabase(member.id)->folderIDs, QList<Uuid>{other});
    EXPECT_EQ(inMemory(outsider.id), outsider);
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("📦 Removed asset from folder")});
}

TEST_F(LibraryManagerMembershipTest, moving_between_folders_follows_the_list_rules) {
    const Uuid a = Uuid::create();
    const Uuid b = Uuid::create();
    const Uuid c = Uuid::create();
    struct Case {
        const char *what;
        QList<Uuid> before;
        std::optional<Uuid> from;
        std::optional<Uuid> to;
        QList<Uuid> after; // equal to `before`: nothing happens
    };
    // The results follow from taking the source out and then appending the target if it is absent.
    // For {a, b} from a to a, that gives {b} and then {b, a}. Starting from {b, a}, the same steps
    // end where they began, which counts as no change.
    const QList<Case> cases = {
        {"from a to b", {a, c}, a, b, {c, b}},
        {"within one folder that is first: it moves to the end", {a, b}, a, a, {b, a}},
        {"within one folder that is last: nothing happens", {b, a}, a, a, {b, a}},
        {"from a folder it is not in: the target is still added", {c}, a, b, {c, b}},
        {"to a folder it is already in: only the source goes", {a, b}, a, b, {b}},
        {"out of a folder only", {a, b}, a, std::nullopt, {b}},
        {"into a folder only", {a}, std::nullopt, b, {a, b}},
        {"neither folder given", {a, b}, std::nullopt, std::nullopt, {a, b}},
    };
    for (const Case &tested : cases) {
        SCOPED_TRACE(tested.what);
        const Asset asset = addAsset(QStringLiteral("Asset"), QString());
        // Sets the starting folders on the asset just added, which is the last in the list because
        // earlier rounds leave theirs in place.
        manager->assets.mutate([&](AssetList &assets) { assets.last().folderIDs = tested.before; });
        // The mutation above changes memory only. This stores the same starting folders, so that
        // the row and the list agree before the move.
        ASSERT_TRUE(blockingWait(database.updateAsset(inMemory(asset.id))));
        const Asset before = inMemory(asset.id);
        clock.advance(std::chrono::minutes(1));
        console.clear();

        manager->moveAssetsBetweenFolders({asset.id}, tested.from, tested.to);
        settle();

        const Asset after = inMemory(asset.id);
        EXPECT_EQ(after.folderIDs, tested.after);
        // A case that ends as it began must leave the whole asset equal, stamp included, although
        // the clock has moved on by a minute.
        if (tested.after == tested.before) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(console.lines().isEmpty());
        } else {
            EXPECT_EQ(after.dateModified, clock.now());
            EXPECT_EQ(idSet(inDatabase(asset.id)->folderIDs), idSet(tested.after));
            EXPECT_EQ(console.lines(), QStringList{QStringLiteral("📦 Moved asset between folders")});
        }
    }
}

TEST_F(LibraryManagerMembershipTest, toggling_a_favourite_twice_restores_it_with_two_stamps_and_two_writes) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    clock.advance(std::chrono::minutes(1));

    manager->toggleFavorite(asset.id);
    settle();
    EXPECT_TRUE(inMemory(asset.id).isFavorite);
    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    EXPECT_TRUE(inDatabase(asset.id)->isFavorite);

    clock.advance(std::chrono::minutes(1));
    manager->toggleFavorite(asset.id);
    settle();
    EXPECT_FALSE(inMemory(asset.id).isFavorite);
    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    // After two toggles the row must match the asset in memory in full, not just in its favourite
    // flag.
    EXPECT_EQ(inDatabase(asset.id), inMemory(asset.id));
    EXPECT_TRUE(console.lines().isEmpty()) << "a favourite prints only its failures";
    // Lets the debounce time run out first. Otherwise an empty list could just mean that a
    // notification was still waiting.
    passDebounce();
    EXPECT_TRUE(posted.isEmpty()) << "the caller schedules the notification";
}

TEST_F(LibraryManagerMembershipTest, a_failed_write_keeps_the_change_in_memory_and_prints_the_error) {
    // The asset has no row in the database, so the write of the toggled flag has nothing to update
    // and fails.
    const Asset asset =
        addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"), Stored::inMemoryOnly);

    manager->toggleFavorite(asset.id);
    settle();

    // The flag is not rolled back when the write fails, so memory and database may differ
    // afterwards.
    EXPECT_TRUE(inMemory(asset.id).isFavorite);
    const QStringList failures =
        linesStartingWith(QStringLiteral("⚠️ Failed to toggle favorite: Key not found"));
    EXPECT_EQ(failures.size(), 1) << console.lines().join(u'\n').toStdString();
}

TEST_F(LibraryManagerMembershipTest, tagging_a_set_writes_only_the_assets_that_lacked_the_tag) {
    const Uuid tag = Uuid::create();
    const Asset tagged = addAsset(QStringLiteral("Tagged"), QStringLiteral("2024/03/Tagged.png"));
    const Asset untagged = addAsset(QStringLiteral("Untagged"), QStringLiteral("2024/03/Untagged.png"));
    manager->addTagToAssets({tagged.id}, tag);
    settle();
    // Taken after the first tagging, so that it holds that stamp. A second stamp would carry the
    // later time and break the comparison below.
    const Asset taggedBefore = inMemory(tagged.id);
    clock.advance(std::chrono::minutes(1));

    // Mixes an asset that has the tag, one that lacks it and an id that no asset has. The unknown
    // id is passed over without a console line.
    manager->addTagToAssets({tagged.id, untagged.id, Uuid::create()}, tag);
    settle();

    EXPECT_EQ(inMemory(tagged.id), taggedBefore);
    EXPECT_EQ(inMemory(untagged.id).tagIDs, QList<Uuid>{tag});
    EXPECT_EQ(inMemory(untagged.id).dateModified, clock.now());
    EXPECT_EQ(inDatabase(untagged.id)->tagIDs, QList<Uuid>{tag});
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST_F(LibraryManagerMembershipTest, tags_come_back_in_the_order_they_were_added_after_a_reopen) {
    QList<Uuid> byId{Uuid::create(), Uuid::create(), Uuid::create(), Uuid::create(), Uuid::create()};
    // Sorting by text makes the adding order 3, 0, 4, 1, 2 certain to differ from id order. Tags
    // that came back sorted by id would therefore fail the test.
    std::sort(byId.begin(), byId.end(),
              [](const Uuid &a, const Uuid &b) { return a.toString() < b.toString(); });
    const Asset asset = addAsset(QStringLiteral("Pricing"), QStringLiteral("2024/03/Pricing.png"));
    for (const Uuid &tag : {byId[3], byId[0], byId[4], byId[1], byId[2]})
        manager->addTagToAssets({asset.id}, tag);
    // Taken off and put back, a tag goes to the end.
    manager->removeTagFromAssets({asset.id}, byId[0]);
    // Before this, the order is 3, 4, 1, 2. Putting 0 back appends it, giving 3, 4, 1, 2, 0.
    manager->addTagToAssets({asset.id}, byId[0]);
    settle();
    const QList<Uuid> added{byId[3], byId[4], byId[1], byId[2], byId[0]};
    ASSERT_EQ(inMemory(asset.id).tagIDs, added);

    // Closing and opening again makes the list come from the database rather than from what is
    // still in memory.
    closeLibrary();
    // A fatal failure inside open would end only that helper, so the macro is needed to stop the
    // test here.
    ASSERT_NO_FATAL_FAILURE(open(library));

    EXPECT_EQ(inMemory(asset.id).tagIDs, added);
}

TEST_F(LibraryManagerMembershipTest, removing_a_tag_the_asset_lacks_still_stamps_and_writes_it) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    // A memory-only note shows whether the asset was written.
    manager->assets.mutate([](AssetList &assets) { assets[0].notes = QStringLiteral("written"); });
    clock.advance(std::chrono::minutes(1));

    // Unlike adding a tag that is already there, removing one that is absent still counts as an
    // edit.
    manager->removeTagFromAssets({asset.id}, Uuid::create());
    settle();

    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    // The note was never saved by itself, so finding it in the row shows that the whole asset was
    // written.
    EXPECT_EQ(inDatabase(asset.id)->notes, QStringLiteral("written"));
}

TEST_F(LibraryManagerMembershipTest,
       removing_all_tags_writes_tagged_assets_and_always_schedules_the_notification) {
    const Uuid tag = Uuid::create();
    const Asset tagged = addAsset(QStringLiteral("Tagged"), QStringLiteral("2024/03/Tagged.png"));
    const Asset bare = addAsset(QStringLiteral("Bare"), QStringLiteral("2024/03/Bare.png"));
    manager->addTagToAssets({tagged.id}, tag);
    settle();
    const Asset bareBefore = inMemory(bare.id);

    manager->removeAllTagsFromAssets({tagged.id, bare.id});
    settle();
    passDebounce();

    EXPECT_TRUE(inMemory(tagged.id).tagIDs.isEmpty());
    EXPECT_TRUE(inDatabase(tagged.id)->tagIDs.isEmpty());
    EXPECT_EQ(inMemory(bare.id), bareBefore);
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});

    // Cleared so that the next check counts only the post caused by the empty set.
    posted.clear();
    manager->removeAllTagsFromAssets({});
    passDebounce();
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});
}

TEST_F(LibraryManagerMembershipTest, an_empty_set_or_an_unknown_id_changes_nothing) {
    addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    const AssetList before = manager->assets.get();
    const Uuid folder = Uuid::create();

    manager->addAssetsToFolder({}, folder);
    manager->moveAssetsBetweenFolders({}, std::nullopt, folder);
    // The folder's id serves as a tag id here, since with no assets given it must not matter.
    manager->addTagToAssets({}, folder);
    manager->removeTagFromAssets({}, folder);
    manager->addAssetToFolder(Uuid::create(), folder);
    manager->toggleFavorite(Uuid::create());
    settle();
    passDebounce();

    EXPECT_EQ(manager->assets.get(), before);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(LibraryManagerMembershipTest, write_back_finds_its_asset_by_id_after_the_list_changed) {
    const Asset first = addAsset(QStringLiteral("First"), QStringLiteral("2024/03/First.png"));
    const Asset second = addAsset(QStringLiteral("Second"), QStringLiteral("2024/03/Second.png"));
    const Asset third = addAsset(QStringLiteral("Third"), QStringLiteral("2024/03/Third.png"));
    // A memory-only change of the third asset: a write that took the asset now at the second's old position
    // would store it.
    manager->assets.mutate([](AssetList &assets) { assets[2].notes = QStringLiteral("unsaved"); });

    // The three calls follow each other without settle, so the list can shrink before the writes
    // are done. With the first asset gone, index 1 no longer holds the second asset but the third.
    manager->toggleFavorite(second.id);
    manager->toggleFavorite(first.id);
    manager->deleteAssetPermanently(first.id);
    settle();

    EXPECT_TRUE(inDatabase(second.id)->isFavorite);
    EXPECT_EQ(inDatabase(third.id)->notes, QString());
    // The skipped write must not bring the deleted row back.
    EXPECT_FALSE(inDatabase(first.id));
    EXPECT_TRUE(linesStartingWith(QStringLiteral("⚠️")).isEmpty())
        << "the deleted asset's write is skipped, not failed";
}

} // namespace
} // namespace tarvel::test
