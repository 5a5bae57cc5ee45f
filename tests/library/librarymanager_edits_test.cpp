/*
 * Drives a library manager's edits of an open library and compares the places an edit shows up:
 * the list in memory, the database row, the file on disk, the console lines and the posted
 * notifications. An edit changes the list at once, while the row and the file follow later, so the
 * tests look at memory right after the call, run settle() before looking at the row or the file,
 * and run passDebounce() before expecting a notification. Renames make up the bulk, since they
 * must keep name, path, row and file in step even when the write or the move fails. The last test
 * instead measures how much of the list an edit copies while a search index is being built from
 * it.
 */
#include "libraryeditsfixture.h"

#include "library/searchindex.h"
#include "support/busyglobalpool.h"
#include "support/sharedchunks.h"

#include <functional>

namespace tarvel::test {
namespace {

using LibraryManagerEditsTest = LibraryEditsTest;

// The whole record is replaced, dateModified included: the caller sets the time and the manager
// keeps it, which the comparison with `edited` would show if it stamped its own.
TEST_F(LibraryManagerEditsTest, update_asset_stores_the_record_as_given_and_writes_it_after_the_edit) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    Asset edited = asset;
    edited.notes = QStringLiteral("Hero candidate");
    edited.isFavorite = true;
    edited.dateModified = clock.now();

    manager->updateAsset(edited);

    EXPECT_EQ(inMemory(asset.id), edited);
    EXPECT_EQ(inDatabase(asset.id)->notes, QString()) << "the write waits for the main thread's current work";
    settle();
    EXPECT_EQ(inDatabase(asset.id)->notes, QStringLiteral("Hero candidate"));
    EXPECT_TRUE(inDatabase(asset.id)->isFavorite);
    EXPECT_TRUE(console.contains(QStringLiteral("💾 Updated asset: Logo")));
    // Even with the write done, the notification is still held back. Only the debounce interval
    // releases it, and then as a single post.
    EXPECT_TRUE(posted.isEmpty());
    passDebounce();
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});
}

// An update finds its asset by id and never inserts. An unknown id must leave the list, the
// console and the notifications untouched, so a late update of an asset that is already gone
// cannot bring it back.
TEST_F(LibraryManagerEditsTest, update_asset_not_in_the_list_writes_and_posts_nothing) {
    addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    const AssetList before = manager->assets.get();
    Asset stranger;
    stranger.id = Uuid::create();
    stranger.name = QStringLiteral("Stranger");

    manager->updateAsset(stranger);
    settle();
    passDebounce();

    EXPECT_EQ(manager->assets.get(), before);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

// The new path is built from the trimmed name, the old folder and the old extension: "  Logo \n"
// on 2024/03/IMG_0001.png gives 2024/03/Logo.png. The name shows before settle(), the path only
// once the file has moved.
TEST_F(LibraryManagerEditsTest, rename_trims_the_name_moves_the_file_and_writes_the_new_path) {
    const Asset asset = addAsset(QStringLiteral("IMG_0001"), QStringLiteral("2024/03/IMG_0001.png"));
    // Moves the clock on so that a dateModified stamped before the rename cannot equal clock.now()
    // in the check below.
    clock.advance(std::chrono::minutes(5));

    manager->renameAsset(asset, QStringLiteral("  Logo \n"));

    EXPECT_EQ(inMemory(asset.id).name, QStringLiteral("Logo")) << "the name shows at once";
    settle();
    EXPECT_FALSE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/IMG_0001.png"))));
    EXPECT_TRUE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Logo.png"))));
    const Asset renamed = inMemory(asset.id);
    EXPECT_EQ(renamed.name, QStringLiteral("Logo"));
    EXPECT_EQ(renamed.filePath, QStringLiteral("2024/03/Logo.png"));
    EXPECT_EQ(renamed.dateModified, clock.now());
    EXPECT_EQ(inDatabase(asset.id), renamed);
    EXPECT_TRUE(console.contains(QStringLiteral("✏️ Renamed asset to: Logo (2024/03/Logo.png)")));
    passDebounce();
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryAssetsDidChange});
}

// All cases run in one library, so each has a month folder of its own; otherwise the files left by
// one case would count as taken names in the next. The record keeps the name as typed, and only
// the file name is numbered or shortened.
TEST_F(LibraryManagerEditsTest, rename_to_a_taken_name_gives_the_file_the_first_free_number) {
    // Each of these is one visible character made of several code points: the flag is 8 bytes in
    // UTF-8 (two of 4), the family 18 (three of 4 and two joiners of 3), the accented letter 3 (1
    // and 2). Cutting by bytes or by code points would leave a different character behind.
    const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1F7");
    const QString family = QString::fromUcs4(U"\U0001F469\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUcs4(U"e\u0301");
    // `taken` files exist on disk only, with no asset of their own, so these cases test the lookup
    // on disk.
    struct Case {
        QString filePath;
        QStringList taken;
        QString newName;
        QString expectedPath;
    };
    // The long cases follow from 255 bytes less 4 for ".png" and 4 for " (1)", which leaves 247
    // for the name. Of 125 letters of 2 bytes, 123 fit (246 bytes); of the 4-byte emoji, 61 fit
    // (244). 243 N and a flag make 251 bytes, and since half the flag would fit exactly, the whole
    // flag has to go. With 246 N and the accented letter, the bare "e" would fit at 247, yet it
    // goes together with its accent.
    const QList<Case> cases = {
        {QStringLiteral("2024/03/a.png"),
         {QStringLiteral("2024/03/Logo.png")},
         QStringLiteral("Logo"),
         QStringLiteral("2024/03/Logo (1).png")},
        {QStringLiteral("2024/04/a.png"),
         {QStringLiteral("2024/04/Logo.png"), QStringLiteral("2024/04/Logo (1).png")},
         QStringLiteral("Logo"),
         QStringLiteral("2024/04/Logo (2).png")},
        // Without an extension there is no dot at all.
        {QStringLiteral("2024/05/a"),
         {QStringLiteral("2024/05/Logo")},
         QStringLiteral("Logo"),
         QStringLiteral("2024/05/Logo (1)")},
        // The extension is always added, also to a name that already ends in it.
        {QStringLiteral("2024/06/a.png"),
         {},
         QStringLiteral("Logo.png"),
         QStringLiteral("2024/06/Logo.png.png")},
        // A taken name in another folder is no conflict.
        {QStringLiteral("2024/07/a.png"),
         {QStringLiteral("2024/08/Logo.png")},
         QStringLiteral("Logo"),
         QStringLiteral("2024/07/Logo.png")},
        // A name that fills the 255 bytes a file name may take leaves its number room by losing whole
        // characters at its end, never half of one.
        {QStringLiteral("2024/09/a.png"),
         {QStringLiteral("2024/09/") + QString(251, QLatin1Char('N')) + QStringLiteral(".png")},
         QString(251, QLatin1Char('N')),
         QStringLiteral("2024/09/") + QString(247, QLatin1Char('N')) + QStringLiteral(" (1).png")},
        {QStringLiteral("2024/10/a.png"),
         {QStringLiteral("2024/10/") + QString(125, QChar(0xE9)) + QStringLiteral(".png")},
         QString(125, QChar(0xE9)),
         QStringLiteral("2024/10/") + QString(123, QChar(0xE9)) + QStringLiteral(" (1).png")},
        {QStringLiteral("2024/11/a.png"),
         {QStringLiteral("2024/11/") + QStringLiteral("🎨").repeated(62) + QStringLiteral("a.png")},
         QStringLiteral("🎨").repeated(62) + QStringLiteral("a"),
         QStringLiteral("2024/11/") + QStringLiteral("🎨").repeated(61) + QStringLiteral(" (1).png")},
        // Nor half of a character of several code points: a flag, joined emoji, a letter and its accent.
        {QStringLiteral("2024/12/a.png"),
         {QStringLiteral("2024/12/") + QString(243, QLatin1Char('N')) + flag + QStringLiteral(".png")},
         QString(243, QLatin1Char('N')) + flag,
         QStringLiteral("2024/12/") + QString(243, QLatin1Char('N')) + QStringLiteral(" (1).png")},
        {QStringLiteral("2025/01/a.png"),
         {QStringLiteral("2025/01/") + QString(233, QLatin1Char('N')) + family + QStringLiteral(".png")},
         QString(233, QLatin1Char('N')) + family,
         QStringLiteral("2025/01/") + QString(233, QLatin1Char('N')) + QStringLiteral(" (1).png")},
        {QStringLiteral("2025/02/a.png"),
         {QStringLiteral("2025/02/") + QString(246, QLatin1Char('N')) + accented + QStringLiteral(".png")},
         QString(246, QLatin1Char('N')) + accented,
         QStringLiteral("2025/02/") + QString(246, QLatin1Char('N')) + QStringLiteral(" (1).png")},
    };
    // The contents of the taken files are read back after each rename, because a path that merely
    // exists would not show that its file had been overwritten.
    for (const Case &tested : cases) {
        SCOPED_TRACE(tested.expectedPath.toStdString());
        for (const QString &taken : tested.taken)
            writeFile(assetFile(taken), QByteArrayLiteral("someone else"));
        const Asset asset = addAsset(QStringLiteral("a"), tested.filePath);

        manager->renameAsset(asset, tested.newName);
        settle();

        EXPECT_EQ(inMemory(asset.id).name, tested.newName);
        EXPECT_EQ(inMemory(asset.id).filePath, tested.expectedPath);
        EXPECT_EQ(inDatabase(asset.id)->filePath, tested.expectedPath);
        EXPECT_TRUE(QFileInfo::exists(assetFile(tested.expectedPath)));
        for (const QString &taken : tested.taken) {
            QFile other(assetFile(taken));
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), QByteArrayLiteral("someone else")) << "a taken file is never replaced";
        }
    }
}

// The title differs from the file name here, so the new name leads to the path the asset already
// has. Its own file must not count as a taken name, or the rename would end at "Logo (1).png". The
// record is still changed and stamped with the new time.
TEST_F(LibraryManagerEditsTest, rename_to_the_files_own_name_changes_only_the_record) {
    const Asset asset = addAsset(QStringLiteral("Old title"), QStringLiteral("2024/03/Logo.png"));
    clock.advance(std::chrono::minutes(5));

    manager->renameAsset(asset, QStringLiteral("Logo"));
    settle();

    EXPECT_TRUE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Logo.png"))));
    EXPECT_EQ(inMemory(asset.id).name, QStringLiteral("Logo"));
    EXPECT_EQ(inMemory(asset.id).filePath, QStringLiteral("2024/03/Logo.png"));
    EXPECT_EQ(inMemory(asset.id).dateModified, clock.now());
    EXPECT_EQ(inDatabase(asset.id)->name, QStringLiteral("Logo"));
    EXPECT_TRUE(console.lines().isEmpty()) << "a name-only change prints no success line";
}

// The row is written before the file is moved, so when the move fails both the row and the record
// in memory have to be put back, dateModified included. Comparing whole assets covers every field.
TEST_F(LibraryManagerEditsTest, rename_of_an_asset_whose_file_is_missing_keeps_the_asset_as_it_was) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    ASSERT_TRUE(QFile::remove(assetFile(asset.filePath)));
    clock.advance(std::chrono::minutes(5));
    QStringList refusals;

    manager->renameAsset(asset, QStringLiteral("Icon"),
                         [&refusals](const QString &reason) { refusals.append(reason); });
    settle();

    EXPECT_EQ(inMemory(asset.id), asset);
    EXPECT_EQ(inDatabase(asset.id), asset) << "the row written back";
    EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ Failed to rename file on disk: ")).size(), 1);
    EXPECT_EQ(refusals.size(), 1) << "told with the system's reason";
    EXPECT_FALSE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Icon.png"))));
}

// A free path on disk is not enough: the paths of the other assets in the list count as taken too.
// Without that, both records would point to the same Logo.png, and an edit of one would reach the
// file of the other.
TEST_F(LibraryManagerEditsTest, rename_never_takes_the_path_of_another_asset_whose_file_is_missing) {
    const Asset holder = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    ASSERT_TRUE(QFile::remove(assetFile(holder.filePath)));
    const Asset asset = addAsset(QStringLiteral("a"), QStringLiteral("2024/03/a.png"));

    manager->renameAsset(asset, QStringLiteral("Logo"));
    settle();

    EXPECT_EQ(inMemory(asset.id).name, QStringLiteral("Logo"));
    EXPECT_EQ(inMemory(asset.id).filePath, QStringLiteral("2024/03/Logo (1).png"));
    EXPECT_TRUE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Logo (1).png"))));
    EXPECT_FALSE(QFileInfo::exists(assetFile(holder.filePath)));
}

// A name is refused when it could lead to another folder or is no usable file name: separators,
// the two dot names and a null character. " .. " shows that the check applies to the trimmed name.
// A refusal happens before anything changes, and prints one line.
TEST_F(LibraryManagerEditsTest, rename_refuses_a_name_that_is_not_one_file_name) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));
    writeFile(assetFile(QStringLiteral("2024/elsewhere/keep.txt")));
    const QStringList unsafeNames = {
        QStringLiteral("../Logo"), QStringLiteral("elsewhere/Logo"),
        QStringLiteral("."),       QStringLiteral(".."),
        QStringLiteral(" .. "),    QStringLiteral("Lo") + QChar(QChar::Null) + QStringLiteral("go")};
    for (const QString &name : unsafeNames) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each name, so that the count of one below belongs to this rename alone.
        console.clear();

        manager->renameAsset(asset, name);
        settle();

        EXPECT_EQ(inMemory(asset.id), asset);
        EXPECT_EQ(inDatabase(asset.id), asset);
        EXPECT_TRUE(QFileInfo::exists(assetFile(asset.filePath)));
        EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ Failed to rename asset: ")).size(), 1);
    }
    // Looks at the top level of the assets folder only; that the asset's own file stayed in place
    // is checked for each name in the loop.
    EXPECT_EQ(QDir(assetsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("2024")});
}

// A name that trims to nothing is treated as no rename at all, unlike the refused names above,
// which print a line.
TEST_F(LibraryManagerEditsTest, rename_to_a_blank_name_is_ignored_without_a_message) {
    const Asset asset = addAsset(QStringLiteral("Logo"), QStringLiteral("2024/03/Logo.png"));

    manager->renameAsset(asset, QStringLiteral(" \n\t "));
    settle();

    EXPECT_EQ(inMemory(asset.id), asset);
    EXPECT_TRUE(console.lines().isEmpty());
}

// The path in the record is checked as well as the new name, since it decides which file is moved.
// Both forms are tried: a relative path that climbs out of the folder, and an absolute one.
TEST_F(LibraryManagerEditsTest, rename_refuses_a_stored_path_outside_the_assets_folder) {
    const QString outside = root.filePath(QStringLiteral("outside.png"));
    writeFile(outside);
    const QStringList storedPaths = {QStringLiteral("../../../outside.png"), outside};
    for (const QString &storedPath : storedPaths) {
        SCOPED_TRACE(storedPath.toStdString());
        const Asset asset = addAsset(QStringLiteral("Logo"), QString());
        // Relies on addAsset() appending to the list. The copy in `asset` still has the empty
        // path, so the rename below is given the record read back from memory.
        manager->assets.mutate([&](AssetList &assets) { assets.last().filePath = storedPath; });
        console.clear();

        manager->renameAsset(inMemory(asset.id), QStringLiteral("Moved"));
        settle();

        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_EQ(inMemory(asset.id).name, QStringLiteral("Logo"));
        EXPECT_EQ(linesStartingWith(QStringLiteral("⚠️ Failed to rename file on disk: ")).size(), 1);
    }
}

// Shows the order of a rename: the row comes first, and the file is moved only once the write has
// succeeded. After a failed write the file has not been touched, and just the name shown in memory
// has to be taken back.
TEST_F(LibraryManagerEditsTest, rename_whose_database_write_fails_leaves_the_file_where_it_is) {
    // No row for the asset: the database refuses the write.
    const Asset asset =
        addAsset(QStringLiteral("IMG_0001"), QStringLiteral("2024/03/IMG_0001.png"), Stored::inMemoryOnly);

    manager->renameAsset(asset, QStringLiteral("Logo"));
    settle();

    EXPECT_TRUE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/IMG_0001.png"))));
    EXPECT_FALSE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Logo.png"))));
    EXPECT_EQ(inMemory(asset.id).name, QStringLiteral("IMG_0001"));
    EXPECT_EQ(inMemory(asset.id).filePath, QStringLiteral("2024/03/IMG_0001.png"));
    const QStringList failures = linesStartingWith(QStringLiteral("⚠️ Failed to update renamed asset: "));
    ASSERT_EQ(failures.size(), 1);
    // The database's own reason must reach the message, not just the fact that the write failed.
    EXPECT_TRUE(failures.first().contains(QStringLiteral("Key not found in table ")));
    EXPECT_TRUE(linesStartingWith(QStringLiteral("✏️")).isEmpty());
}

TEST_F(LibraryManagerEditsTest, rename_whose_write_reaches_a_closed_database_leaves_the_file_where_it_is) {
    const Asset asset = addAsset(QStringLiteral("IMG_0001"), QStringLiteral("2024/03/IMG_0001.png"));
    // The database closes before the rename's write reaches it, as when the library closes meanwhile.
    QCoro::Task<VoidResult> closing = database.closeDatabase();

    manager->renameAsset(asset, QStringLiteral("Logo"));
    settle();
    // The close was started before the rename and is awaited only here, so the rename's write
    // comes behind it. The task is moved in because it cannot be copied.
    ASSERT_TRUE(blockingWait(std::move(closing)));

    EXPECT_TRUE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/IMG_0001.png"))));
    EXPECT_FALSE(QFileInfo::exists(assetFile(QStringLiteral("2024/03/Logo.png"))));
    EXPECT_EQ(inMemory(asset.id).filePath, QStringLiteral("2024/03/IMG_0001.png"));
    EXPECT_TRUE(linesStartingWith(QStringLiteral("✏️")).isEmpty());
}

// Deleting the first asset shifts the others down: the second goes from position 1 to 0 and the
// third from 2 to 1. A write that remembered position 1 would store the third asset, with its
// "unsaved" notes, and leave the second one's row at the old path.
TEST_F(LibraryManagerEditsTest, rename_write_finds_its_asset_by_id_after_an_earlier_asset_was_deleted) {
    const Asset first = addAsset(QStringLiteral("First"), QStringLiteral("2024/03/First.png"));
    const Asset second = addAsset(QStringLiteral("Second"), QStringLiteral("2024/03/Second.png"));
    const Asset third = addAsset(QStringLiteral("Third"), QStringLiteral("2024/03/Third.png"));
    // A change of the third asset that is in memory only: a write that took the wrong asset would store it.
    manager->assets.mutate([](AssetList &assets) { assets[2].notes = QStringLiteral("unsaved"); });

    manager->renameAsset(second, QStringLiteral("Renamed"));
    manager->deleteAssetPermanently(first.id);
    settle();

    EXPECT_EQ(inDatabase(second.id)->filePath, QStringLiteral("2024/03/Renamed.png"));
    EXPECT_EQ(inDatabase(third.id)->notes, QString());
    EXPECT_FALSE(inDatabase(first.id));
}

// Many assets, so that their first index takes a while to make on one thread.
QList<Asset> manyAssets() {
    QList<Asset> assets;
    for (int number = 0; number < 20'000; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screen %1").arg(number);
        asset.notes = QStringLiteral("Reference from a review of onboarding flows");
        assets.append(asset);
    }
    return assets;
}

// Whether `index` holds what a fresh index of `list` holds, asset by asset.
void expectIndexOf(const SearchIndex &index, const AssetList &list) {
    const SearchIndex fresh(list);
    ASSERT_EQ(index.size(), fresh.size());
    SearchIndex::AssetTexts texts;
    SearchIndex::AssetTexts freshTexts;
    qsizetype differing = 0;
    for (qsizetype position = 0; position < list.size(); ++position) {
        texts.readSearchableText(index, position);
        freshTexts.readSearchableText(fresh, position);
        if (!index.holdsSearchedFieldsOf(position, list[position]) ||
            texts.searchableText() != freshTexts.searchableText())
            ++differing;
    }
    EXPECT_EQ(differing, 0);
}

// An edit while the search index is being made copies the one chunk of the list it changes, not the list
// the build reads, and the index the next search takes is of the edited list. So does a deletion.
TEST_F(LibraryManagerEditsTest, an_edit_while_the_search_index_is_made_copies_one_chunk_and_the_index_takes_it) {
    const Uuid tagID = Uuid::create();
    const struct {
        const char *edit;
        std::function<void(LibraryManager &, const Uuid &)> make;
    } edits[] = {
        {"a tag added",
         [tagID](LibraryManager &library, const Uuid &id) {
             library.addTagToAssets({id}, tagID);
         }},
        {"a favourite",
         [](LibraryManager &library, const Uuid &id) {
             library.toggleFavorite(id);
         }},
        {"a permanent deletion",
         [](LibraryManager &library, const Uuid &id) {
             library.deleteAssetPermanently(id);
         }},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.edit);
        manager->assets.set(manyAssets());
        {
            // The build folds every asset on its own thread, so it still holds its copy when the edit comes.
            const BusyGlobalPool busyPool(0);
            ASSERT_FALSE(manager->searchIndex().isFinished())
                << "the edit below comes while the index is made";
            const AssetList before = manager->assets.get();
            edit.make(*manager, before.at(7).id);
            // At least all chunks but one must still be shared; the bound also allows an edit that
            // copies none.
            EXPECT_GE(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1)
                << "one chunk copied at most";
        }
        // The index catches up with an edit only after this delay. By now the global pool is free
        // again, as busyPool ended with the block above, and result() waits for the index to be
        // finished.
        clock.advance(LibraryManager::searchIndexUpdateDelay);
        expectIndexOf(*manager->searchIndex().result(), manager->assets.get());
        // Lets the writes this edit queued run before the next round replaces the list.
        settle();
    }
}

} // namespace
} // namespace tarvel::test
