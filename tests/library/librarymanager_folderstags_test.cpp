/*
 * Checks how the library manager creates, renames, recolours and deletes folders and tags,
 * following each edit through the lists in memory, the database, the notifications and the
 * console. Lists and folder or tag notifications change during the call itself, so they may be
 * read at once; database rows are read only after settle(), and the notification for changed
 * assets only after passDebounce(). Many tests clear the posted notifications and console lines
 * after their setup, so that exact comparisons see just the edit under test.
 */
#include "libraryeditsfixture.h"

namespace tarvel::test {
namespace {

// Adds readers for both sides of an edit: the stored ones ask the database, while folderNamed
// looks in the manager's list.
class LibraryManagerFoldersTagsTest : public LibraryEditsTest {
protected:
    QList<Folder> storedFolders() {
        const Result<QList<Folder>> stored = blockingWait(database.fetchAllFolders());
        // The error is read only when the check fails, since the streamed part of a GoogleTest
        // assertion is not evaluated otherwise. The test then goes on with an empty list instead
        // of reading a result that has no value.
        EXPECT_TRUE(stored) << stored.error().toStdString();
        return stored ? *stored : QList<Folder>();
    }
    QList<Tag> storedTags() {
        const Result<QList<Tag>> stored = blockingWait(database.fetchAllTags());
        EXPECT_TRUE(stored) << stored.error().toStdString();
        return stored ? *stored : QList<Tag>();
    }
    // Returns a copy of the first folder with that name, so it suits names used once. A missing
    // name fails the test and gives a default Folder, whose id belongs to nothing in the list.
    Folder folderNamed(const QString &name) const {
        for (const Folder &folder : manager->folders.get()) {
            if (folder.name == name)
                return folder;
        }
        ADD_FAILURE() << "no folder " << name.toStdString();
        return {};
    }
    static QStringList namesOf(const QList<Folder> &folders) {
        QStringList names;
        for (const Folder &folder : folders)
            names.append(folder.name);
        return names;
    }
};

TEST_F(LibraryManagerFoldersTagsTest, new_folders_are_appended_numbered_by_count_written_and_announced) {
    manager->createFolder(QStringLiteral("Icons"));
    manager->createFolder(QStringLiteral("Icons")); // names are taken as they come, twice included
    manager->createFolder(QString());
    // Checked before settle(): the notifications do not wait for the database.
    EXPECT_EQ(posted, QStringList(3, LibraryNotification::libraryFoldersDidChange));
    const QList<Folder> created = manager->folders.get();
    ASSERT_EQ(created.size(), 3);
    for (qsizetype index = 0; index < created.size(); ++index) {
        EXPECT_EQ(created[index].sortOrder, index);
        EXPECT_EQ(created[index].parentID, std::nullopt);
        EXPECT_EQ(created[index].dateCreated, clock.now());
    }
    settle();
    EXPECT_EQ(storedFolders().size(), 3);
    EXPECT_EQ(linesStartingWith(QStringLiteral("📁 Created folder: Icons")).size(), 2);

    // Taking out the middle one leaves the orders 0 and 2. The count is then 2, so "Fourth" gets 2
    // as well and shares it with the nameless folder; sort orders are therefore not unique, and
    // code that sorts by them must cope with ties.
    manager->deleteFolder(created[1].id);
    manager->createFolder(QStringLiteral("Fourth"));
    EXPECT_EQ(folderNamed(QStringLiteral("Fourth")).sortOrder, 2) << "the count, not one past the highest";
    EXPECT_EQ(namesOf(manager->folders.get()),
              (QStringList{QStringLiteral("Icons"), QString(), QStringLiteral("Fourth")}));
}

TEST_F(LibraryManagerFoldersTagsTest, renaming_a_folder_writes_it_and_a_missing_folder_is_left_alone) {
    manager->createFolder(QStringLiteral("Icons"));
    settle();
    const Folder folder = folderNamed(QStringLiteral("Icons"));
    // Drops the notification of the creation, so the single one expected below is the rename's.
    posted.clear();

    manager->renameFolder(folder.id, QStringLiteral("Glyphs"));
    // An unknown id changes nothing, posts nothing and prints nothing, which the counts of one
    // below confirm.
    manager->renameFolder(Uuid::create(), QStringLiteral("Nobody"));
    settle();

    EXPECT_EQ(namesOf(manager->folders.get()), QStringList{QStringLiteral("Glyphs")});
    EXPECT_EQ(namesOf(storedFolders()), QStringList{QStringLiteral("Glyphs")});
    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryFoldersDidChange});
    EXPECT_TRUE(console.contains(QStringLiteral("📁 Renamed folder to: Glyphs")));
    EXPECT_EQ(linesStartingWith(QStringLiteral("📁 Renamed")).size(), 1);
}

TEST_F(LibraryManagerFoldersTagsTest, a_rename_whose_folder_is_deleted_before_the_write_writes_nothing) {
    manager->createFolder(QStringLiteral("Icons"));
    settle();
    const Folder folder = folderNamed(QStringLiteral("Icons"));

    // No settle() between the two calls: the rename's write is still to come when the folder goes.
    // With a wait here the write would succeed and print its line, and the test would no longer
    // cover the overlap.
    manager->renameFolder(folder.id, QStringLiteral("Glyphs"));
    manager->deleteFolder(folder.id);
    settle();

    EXPECT_TRUE(storedFolders().isEmpty());
    EXPECT_TRUE(linesStartingWith(QStringLiteral("📁 Renamed")).isEmpty());
    // The write that finds its folder gone is dropped quietly, not reported as a failure.
    EXPECT_TRUE(linesStartingWith(QStringLiteral("⚠️")).isEmpty());
}

TEST_F(LibraryManagerFoldersTagsTest,
       deleting_a_folder_takes_it_out_of_every_asset_and_keeps_its_subfolders) {
    manager->createFolder(QStringLiteral("Icons"));
    manager->createFolder(QStringLiteral("Other"));
    settle();
    const Folder icons = folderNamed(QStringLiteral("Icons"));
    const Folder other = folderNamed(QStringLiteral("Other"));
    // A sub-folder as an older database may hold one.
    Folder child{Uuid::create(), QStringLiteral("Child"), icons.id, 2, clock.now()};
    // Added to the list alone and never written, which is why the database holds only "Other" at
    // the end.
    manager->folders.mutate([&child](QList<Folder> &folders) { folders.append(child); });

    const Asset member = addAsset(QStringLiteral("Member"), QStringLiteral("2024/03/Member.png"));
    const Asset trashed = addAsset(QStringLiteral("Trashed"), QStringLiteral("2024/03/Trashed.png"));
    const Asset outsider = addAsset(QStringLiteral("Outsider"), QStringLiteral("2024/03/Outsider.png"));
    manager->addAssetsToFolder({member.id, trashed.id}, icons.id);
    manager->addAssetToFolder(member.id, other.id);
    manager->addAssetToFolder(outsider.id, other.id);
    // An asset in the trash must lose the folder too, or restoring it would bring back a link to a
    // folder that is gone.
    manager->moveAssetToTrash(trashed.id);
    settle();
    // A second copy of the id, in memory only: every copy goes.
    manager->assets.mutate([&icons](AssetList &assets) { assets[0].folderIDs.append(icons.id); });
    // Kept whole, date included, to show that an asset outside the folder is not touched at all.
    const Asset outsiderBefore = inMemory(outsider.id);
    // Moves the time on, so that a date stamped by the deletion differs from those of the setup.
    clock.advance(std::chrono::minutes(1));
    posted.clear();
    console.clear();

    manager->deleteFolder(icons.id);

    EXPECT_EQ(posted, QStringList{LibraryNotification::libraryFoldersDidChange});
    EXPECT_EQ(namesOf(manager->folders.get()),
              (QStringList{QStringLiteral("Other"), QStringLiteral("Child")}));
    // The sub-folder is neither deleted nor moved up: it still names the deleted folder as its
    // parent, so code that walks parents must expect an id without a folder.
    EXPECT_EQ(folderNamed(QStringLiteral("Child")).parentID, icons.id);
    // The member held icons, other and icons again; both copies go and the other folder stays.
    EXPECT_EQ(inMemory(member.id).folderIDs, QList<Uuid>{other.id});
    EXPECT_EQ(inMemory(member.id).dateModified, clock.now());
    EXPECT_TRUE(inMemory(trashed.id).folderIDs.isEmpty());
    EXPECT_EQ(inMemory(trashed.id).dateModified, clock.now());
    EXPECT_EQ(inMemory(outsider.id), outsiderBefore);
    settle();
    EXPECT_EQ(inDatabase(member.id)->folderIDs, QList<Uuid>{other.id});
    EXPECT_TRUE(inDatabase(trashed.id)->folderIDs.isEmpty());
    EXPECT_EQ(namesOf(storedFolders()), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("🗑️ Deleted folder")});
    passDebounce();
    // The folder notification came at once; the one for the assets follows only when the debounce
    // time has passed.
    EXPECT_EQ(posted, (QStringList{LibraryNotification::libraryFoldersDidChange,
                                   LibraryNotification::libraryAssetsDidChange}));
}

TEST_F(LibraryManagerFoldersTagsTest, new_tags_go_first_and_are_written) {
    const Tag first = manager->createTag(QStringLiteral("Dark"), TagColor::gray);
    const Tag second = manager->createTag(QStringLiteral("Light"), TagColor::yellow);

    // The newer tag stands first, the reverse of folders, which are appended.
    EXPECT_EQ(manager->tags.get(), (QList<Tag>{second, first}));
    EXPECT_EQ(second.color, TagColor::yellow);
    EXPECT_EQ(second.dateCreated, clock.now());
    EXPECT_EQ(posted, QStringList(2, LibraryNotification::libraryTagsDidChange));
    settle();
    EXPECT_EQ(storedTags().size(), 2);
    EXPECT_TRUE(console.contains(QStringLiteral("🏷️ Created tag: Light")));
}

TEST_F(LibraryManagerFoldersTagsTest,
       renaming_and_recolouring_a_tag_write_it_and_a_missing_tag_posts_nothing) {
    const Tag tag = manager->createTag(QStringLiteral("Dark"), TagColor::gray);
    settle();
    posted.clear();
    console.clear();

    manager->renameTag(tag.id, QStringLiteral("Night"));
    manager->updateTagColor(tag.id, TagColor::blue);
    manager->renameTag(Uuid::create(), QStringLiteral("Nobody"));
    manager->updateTagColor(Uuid::create(), TagColor::red);
    settle();

    // A rename and a new colour keep the id and the creation date, so the whole tag can be
    // compared, in memory and as stored.
    const Tag expected{tag.id, QStringLiteral("Night"), TagColor::blue, tag.dateCreated};
    EXPECT_EQ(manager->tags.get(), QList<Tag>{expected});
    EXPECT_EQ(storedTags(), QList<Tag>{expected});
    // Four calls, two notifications: those for unknown ids post none.
    EXPECT_EQ(posted, QStringList(2, LibraryNotification::libraryTagsDidChange));
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("🏷️ Renamed tag to: Night"),
                                            QStringLiteral("🏷️ Updated tag color: blue")}));
}

TEST_F(LibraryManagerFoldersTagsTest, deleting_a_tag_removes_every_copy_of_it_and_keeps_the_dates) {
    const Tag tag = manager->createTag(QStringLiteral("Dark"), TagColor::gray);
    const Tag kept = manager->createTag(QStringLiteral("Light"), TagColor::gray);
    const Asset carrier = addAsset(QStringLiteral("Carrier"), QStringLiteral("2024/03/Carrier.png"));
    manager->addTagToAssets({carrier.id}, tag.id);
    manager->addTagToAssets({carrier.id}, kept.id);
    settle();
    // The same tag twice is possible in memory only; none of it may survive.
    manager->assets.mutate([&tag](AssetList &assets) { assets[0].tagIDs.append(tag.id); });
    // Read before the clock moves. Deleting a tag must leave this date as it is, whereas deleting
    // a folder stamps its assets with the current time.
    const QDateTime stamped = inMemory(carrier.id).dateModified;
    clock.advance(std::chrono::minutes(1));
    posted.clear();
    console.clear();

    manager->deleteTag(tag.id);
    settle();
    // Without this the assets notification would still be pending and the list below would hold
    // only the one for tags.
    passDebounce();

    EXPECT_EQ(inMemory(carrier.id).tagIDs, QList<Uuid>{kept.id});
    EXPECT_EQ(inMemory(carrier.id).dateModified, stamped);
    EXPECT_EQ(inDatabase(carrier.id)->tagIDs, QList<Uuid>{kept.id});
    EXPECT_EQ(manager->tags.get(), QList<Tag>{kept});
    EXPECT_EQ(storedTags(), QList<Tag>{kept});
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("🗑️ Deleted tag")});
    EXPECT_EQ(posted, (QStringList{LibraryNotification::libraryTagsDidChange,
                                   LibraryNotification::libraryAssetsDidChange}));
}

TEST_F(LibraryManagerFoldersTagsTest, deleting_an_unknown_folder_or_tag_still_posts_and_reports) {
    // Unlike a rename, a deletion does not depend on finding its id: it posts and prints all the
    // same.
    manager->deleteFolder(Uuid::create());
    manager->deleteTag(Uuid::create());
    settle();
    passDebounce();

    // Both deletions report changed assets, but within one debounce time these merge into a single
    // notification, after the two immediate ones.
    EXPECT_EQ(posted, (QStringList{LibraryNotification::libraryFoldersDidChange,
                                   LibraryNotification::libraryTagsDidChange,
                                   LibraryNotification::libraryAssetsDidChange}));
    EXPECT_EQ(console.lines(),
              (QStringList{QStringLiteral("🗑️ Deleted folder"), QStringLiteral("🗑️ Deleted tag")}));
}

TEST_F(LibraryManagerFoldersTagsTest, without_a_library_folders_and_tags_live_in_memory_and_report_success) {
    // Closed first, then cleared, so that whatever the closing posts or prints stays out of the
    // comparisons.
    blockingWait(manager->closeLibrary());
    posted.clear();
    console.clear();

    manager->createFolder(QStringLiteral("Icons"));
    const Tag tag = manager->createTag(QStringLiteral("Dark"), TagColor::gray);
    settle();

    EXPECT_EQ(namesOf(manager->folders.get()), QStringList{QStringLiteral("Icons")});
    EXPECT_EQ(manager->tags.get(), QList<Tag>{tag});
    EXPECT_EQ(posted, (QStringList{LibraryNotification::libraryFoldersDidChange,
                                   LibraryNotification::libraryTagsDidChange}));
    // The lines are the same as with an open library, and no warning tells that nothing was
    // stored; the exact comparison would catch one.
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("📁 Created folder: Icons"),
                                            QStringLiteral("🏷️ Created tag: Dark")}));
}

} // namespace
} // namespace tarvel::test
