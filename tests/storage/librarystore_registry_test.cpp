/*
 * Exercises the library store's recent list and current library, in memory and in the files
 * libraries.json and current_library.json. Most tests build a store over temporary folders, change
 * it through its public calls, then compare its lists with the bytes on disk or with a second
 * store over the same folders, which plays the part of the next start. Files that a store is meant
 * to load must be written before makeStore(), since loading happens there. Change signals arrive
 * through the event loop, so tests process events before they count them.
 */
#include "librarystorefixture.h"

#include <QSignalSpy>

#include <chrono>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

using RecentLibraries = tarvel::storagetest::LibraryStoreTest;
using CurrentLibrary = tarvel::storagetest::LibraryStoreTest;
using LegacyRegistryFiles = tarvel::storagetest::LibraryStoreTest;
using UnreadableRegistryFile = tarvel::storagetest::LibraryStoreTest;

TEST_F(RecentLibraries, a_first_start_creates_the_support_folder_and_knows_no_library) {
    const auto store = makeStore();
    EXPECT_TRUE(QFileInfo(supportFolder()).isDir());
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    EXPECT_FALSE(store->currentLibrary());
    EXPECT_EQ(store->supportDirectory(), folderURL(supportFolder()));
    EXPECT_EQ(store->legacySupportDirectory(), folderURL(legacyFolder()));
    // Missing registry files are normal at a first start, so they must not be reported, unlike
    // files that exist but cannot be read.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

TEST_F(RecentLibraries, keep_the_ten_most_recently_added_newest_first_and_persist_them) {
    const auto store = makeStore();
    // Twelve additions run against a limit of ten, so numbers 1 and 2 fall off the end and 12 down
    // to 3 remain.
    for (int number = 1; number <= 12; ++number) {
        store->addToRecentLibraries(libraryOnDisk(QStringLiteral("Library %1").arg(number)));
        // Gives each entry its own lastOpened time, so the comparisons with the file and the
        // reloaded store cover different times too.
        clock.advance(1s);
    }
    QStringList expected;
    for (int number = 12; number >= 3; --number)
        expected.append(QStringLiteral("Library %1").arg(number));
    EXPECT_EQ(namesOf(store->recentLibraries()), expected);
    EXPECT_EQ(store->recentLibraries(), librariesInFile());

    // Drops the lines collected so far, so that the load message looked for below can only come
    // from the second store.
    console.clear();
    const auto reloaded = makeStore();
    EXPECT_EQ(reloaded->recentLibraries(), store->recentLibraries());
    EXPECT_TRUE(console.contains(QStringLiteral("📚 Loaded 10 recent libraries")));
}

TEST_F(RecentLibraries, an_added_library_is_recorded_as_opened_now) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Moodboards"));
    store->addToRecentLibraries(library);
    // The fixture dates a library 30 days back, so only lastOpened may move to the clock's time;
    // every other compared field must come through the addition as it was.
    Library expected = library;
    expected.lastOpened = clock.now();
    EXPECT_EQ(store->recentLibraries(), QList<Library>{expected});
}

// The limit of ten belongs to the addition and not to the load: a longer file is taken as it is
// until something is added.
TEST_F(RecentLibraries, a_file_with_more_than_ten_loads_whole_and_is_cut_at_the_next_addition) {
    QList<Library> twelve;
    for (int number = 1; number <= 12; ++number)
        twelve.append(libraryOnDisk(QStringLiteral("Library %1").arg(number)));
    writeFile(supportFile(QStringLiteral("libraries.json")), encodeList(twelve));

    const auto store = makeStore();
    EXPECT_EQ(store->recentLibraries(), twelve);
    // This is "Library 6", which is already listed. Taking out its old entry and putting in the
    // new one leaves 12, so the drop to 10 is the work of the cut alone.
    store->addToRecentLibraries(twelve.at(5));
    EXPECT_EQ(store->recentLibraries().size(), 10);
    EXPECT_EQ(store->recentLibraries().constFirst().id, twelve.at(5).id);
    EXPECT_EQ(librariesInFile().size(), 10);
}

TEST_F(RecentLibraries, load_drops_vanished_folders_from_memory_but_not_from_the_file) {
    const Library kept = libraryOnDisk(QStringLiteral("Kept"));
    const Library vanished = libraryOnDisk(QStringLiteral("Vanished"));
    // The vanished library comes first, so a load that gave up at the first missing folder would
    // lose the kept one as well.
    const QByteArray file = encodeList({vanished, kept});
    writeFile(supportFile(QStringLiteral("libraries.json")), file);
    ASSERT_TRUE(QDir(vanished.path.toLocalFile()).removeRecursively());

    const auto store = makeStore();
    EXPECT_EQ(store->recentLibraries(), QList<Library>{kept});
    // The reported count is taken after the filter: the file holds two entries, but the message
    // says 1.
    EXPECT_TRUE(console.contains(QStringLiteral("📚 Loaded 1 recent libraries")));
    // Loading must not write the shortened list back. The file keeps both entries until something
    // saves the list.
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("libraries.json"))), file);
}

// Each case adds a variant of the second of three registered libraries.
struct DuplicateCase {
    // Ends up in the generated test name, so it is limited to letters, digits and underscores.
    const char *name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    Library (*variant)(const Library &registered);
};

class RecentLibraryDuplicates : public tarvel::storagetest::LibraryStoreTest,
                                public ::testing::WithParamInterface<DuplicateCase> {};

// Whichever way the variant matches, the list goes from third, second, first to added, third,
// first. A missed match would show up as a fourth entry.
TEST_P(RecentLibraryDuplicates, replace_the_entry_of_the_same_id_or_folder_and_move_to_the_front) {
    const auto store = makeStore();
    const Library first = libraryOnDisk(QStringLiteral("First"));
    const Library second = libraryOnDisk(QStringLiteral("Second"));
    const Library third = libraryOnDisk(QStringLiteral("Third"));
    // Each addition goes to the front, which leaves the second library in the middle. Its move to
    // the front can then be told from an entry that stayed put.
    for (const Library &library : {first, second, third})
        store->addToRecentLibraries(library);
    // Separates the time of the new addition from that of the first three, so a stale lastOpened
    // would fail below.
    clock.advance(1min);

    const Library added = GetParam().variant(second);
    store->addToRecentLibraries(added);

    const QList<Library> recent = store->recentLibraries();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent.at(0).id, added.id);
    EXPECT_EQ(recent.at(0).name, added.name);
    EXPECT_EQ(recent.at(0).lastOpened, clock.now());
    EXPECT_EQ(recent.at(1).id, third.id);
    EXPECT_EQ(recent.at(2).id, first.id);
    EXPECT_EQ(librariesInFile(), recent);
}

// The cases take the two ways of matching apart: id and folder together, the id alone, the folder
// alone, and the folder alone in another spelling.
INSTANTIATE_TEST_SUITE_P(Cases, RecentLibraryDuplicates,
                         ::testing::Values(DuplicateCase{"same_library_again",
                                                         [](const Library &registered) {
                                                             return registered;
                                                         }},
                                           DuplicateCase{"same_id_renamed_elsewhere",
                                                         [](const Library &registered) {
                                                             Library moved = registered;
                                                             moved.name = QStringLiteral("Moved");
                                                             // The test does not create this folder, so an
                                                             // addition must not depend on the library's folder
                                                             // being there.
                                                             moved.path = QUrl::fromLocalFile(
                                                                 QStringLiteral("/elsewhere/Moved/"));
                                                             return moved;
                                                         }},
                                           DuplicateCase{"same_folder_under_another_id",
                                                         [](const Library &registered) {
                                                             Library recreated = registered;
                                                             // With a fresh id only the path is left to match, so
                                                             // the old entry has to be found by its folder.
                                                             recreated.id = Uuid::create();
                                                             recreated.name = QStringLiteral("Recreated");
                                                             return recreated;
                                                         }},
                                           DuplicateCase{"same_folder_written_without_the_final_slash",
                                                         [](const Library &registered) {
                                                             Library recreated = registered;
                                                             recreated.id = Uuid::create();
                                                             // The same folder with a different URL text.
                                                             // Comparing the URLs as they stand would miss the
                                                             // match and leave two entries for one folder.
                                                             recreated.path = QUrl::fromLocalFile(
                                                                 folderPath(registered.path));
                                                             return recreated;
                                                         }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecentLibraries, remove_matches_the_id_only_and_leaves_the_current_library) {
    const auto store = makeStore();
    const Library kept = libraryOnDisk(QStringLiteral("Kept"));
    const Library removed = libraryOnDisk(QStringLiteral("Removed"));
    store->addToRecentLibraries(kept);
    // Recording a current library also enters it in the recent list, which is why two entries are
    // expected below after a single explicit addition.
    store->recordCurrentLibrary(removed);
    const QByteArray currentFile = contentOf(supportFile(QStringLiteral("current_library.json")));

    // An addition would treat this as the same library because of its folder. A removal must not,
    // so both entries have to survive the call.
    Library samePathOtherId = kept;
    samePathOtherId.id = Uuid::create();
    store->removeFromRecentLibraries(samePathOtherId);
    EXPECT_EQ(store->recentLibraries().size(), 2);

    store->removeFromRecentLibraries(removed);
    EXPECT_EQ(namesOf(store->recentLibraries()), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(namesOf(librariesInFile()), QStringList{QStringLiteral("Kept")});
    // Taking a library off the recent list does not close it: the current library stays in memory
    // and its file keeps the same bytes.
    EXPECT_EQ(store->currentLibrary(), removed);
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("current_library.json"))), currentFile);
}

TEST_F(RecentLibraries, clear_writes_an_empty_list_and_keeps_the_current_library) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Current"));
    store->recordCurrentLibrary(library);
    store->clearRecentLibraries();
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    // A cleared list is stored as an empty array and not as a missing file. For the current
    // library it is the other way round: recording none deletes its file.
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("libraries.json"))), QByteArray("[]"));
    EXPECT_EQ(store->currentLibrary(), library);
}

TEST_F(RecentLibraries, clear_keeps_the_library_named_to_stay) {
    const auto store = makeStore();
    const Library open = libraryOnDisk(QStringLiteral("Open"));
    store->addToRecentLibraries(libraryOnDisk(QStringLiteral("Older")));
    store->recordCurrentLibrary(open);
    // Puts the open library in the middle, as Newer, Open, Older, so the entry to keep must be
    // found by its id and not by its place.
    store->addToRecentLibraries(libraryOnDisk(QStringLiteral("Newer")));

    store->clearRecentLibraries(open.id);

    EXPECT_EQ(namesOf(store->recentLibraries()), QStringList{QStringLiteral("Open")});
    EXPECT_EQ(librariesInFile(), store->recentLibraries());
    EXPECT_EQ(store->recentLibrary(open.id)->name, QStringLiteral("Open"));
}

TEST_F(RecentLibraries, are_written_compact_with_escaped_slashes_and_plain_dates) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    store->addToRecentLibraries(library);
    const QByteArray file = contentOf(supportFile(QStringLiteral("libraries.json")));
    // The library's name is a single word, so it adds no space of its own to this check on the
    // compact form.
    EXPECT_FALSE(file.contains(' ')) << file.toStdString();
    // Each slash is stored as a backslash and a slash, which JSON reads as a plain slash. The
    // doubled backslashes here are C++ escapes for single ones.
    EXPECT_TRUE(file.contains("\"path\":\"file:\\/\\/\\/")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"id\":\"" + library.id.toString().toUtf8() + '"')) << file.toStdString();
    // The cast keeps only the whole part of the date number. As contains() looks for a piece of
    // text, a fraction after it would still match.
    EXPECT_TRUE(file.contains(QByteArray("\"lastOpened\":") +
                              QByteArray::number(qint64(json::toPlainDate(clock.now())))))
        << file.toStdString();
}

TEST_F(RecentLibraries, a_failed_save_is_reported_and_the_change_stays_in_memory) {
    // A file where the support folder belongs makes every registry write fail, even for root.
    writeFile(supportFolder(), "not a folder");
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    store->addToRecentLibraries(library);
    // The save fails but the addition is not undone. updateLibrary() behaves differently: when its
    // write fails, memory stays as it was.
    EXPECT_EQ(store->recentLibraries().size(), 1);
    // Counts the save message alone, so other lines printed in this setup, where no support folder
    // can be made, do not matter.
    const QStringList failures =
        console.lines().filter(QStringLiteral("⚠️ Failed to save recent libraries: "));
    EXPECT_EQ(failures.size(), 1) << console.lines().join('\n').toStdString();
}

TEST_F(RecentLibraries, publish_changes_but_not_an_equal_list) {
    const auto store = makeStore();
    QObject owner;
    QList<QList<Library>> published;
    // Registering must not call the observer by itself: after one addition the count is 1, where a
    // call at registration would make it 2.
    store->observeRecentLibraries(&owner,
                                  [&](const QList<Library> &libraries) { published.append(libraries); });

    store->addToRecentLibraries(libraryOnDisk(QStringLiteral("Refs")));
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.constLast(), store->recentLibraries());

    // Sets the list the store already holds, so the count has to stay at 1.
    store->setRecentLibraries(store->recentLibraries());
    EXPECT_EQ(published.size(), 1);
}

TEST_F(RecentLibraries, update_renames_and_recolours_the_entry_and_saves_it) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Old name"));
    store->addToRecentLibraries(library);
    QSignalSpy refreshes(store.get(), &LibraryStore::currentLibraryInfoChanged);

    // An empty optional leaves that field alone: this call changes only the name, and the next one
    // only the colour.
    EXPECT_TRUE(store->updateLibrary(library.id, QStringLiteral("New name"), std::nullopt));
    EXPECT_EQ(store->recentLibraries().constFirst().name, QStringLiteral("New name"));
    // Blue is the fixture's default colour, so this shows that the renaming did not touch it.
    EXPECT_EQ(store->recentLibraries().constFirst().color, LibraryColor::blue);
    EXPECT_TRUE(store->updateLibrary(library.id, std::nullopt, LibraryColor::violet));
    EXPECT_EQ(store->recentLibraries().constFirst().name, QStringLiteral("New name"));
    EXPECT_EQ(store->recentLibraries().constFirst().color, LibraryColor::violet);
    EXPECT_EQ(librariesInFile(), store->recentLibraries());

    // The signal is delivered from the event loop. Without this call a count of zero would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 0); // not the current library
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
}

TEST_F(RecentLibraries, update_of_the_current_library_saves_it_and_signals_after_returning) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Old name"));
    store->recordCurrentLibrary(library);
    QSignalSpy refreshes(store.get(), &LibraryStore::currentLibraryInfoChanged);
    std::optional<Library> seenByRefresh;
    // Reads the store at the moment the signal arrives, to show that a receiver already finds the
    // new name and colour there.
    QObject::connect(store.get(), &LibraryStore::currentLibraryInfoChanged,
                     [&] { seenByRefresh = store->currentLibrary(); });

    EXPECT_TRUE(store->updateLibrary(library.id, QStringLiteral("New name"), LibraryColor::teal));
    // The update is complete when the call returns, but the signal is still waiting, so no
    // receiver runs in the middle of updateLibrary().
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_EQ(store->currentLibrary()->name, QStringLiteral("New name"));
    EXPECT_EQ(store->currentLibrary()->color, LibraryColor::teal);

    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(seenByRefresh, store->currentLibrary());
    const auto reloaded = makeStore();
    EXPECT_EQ(reloaded->currentLibrary(), store->currentLibrary());
}

TEST_F(RecentLibraries, update_without_changes_still_saves_publishes_and_signals) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    store->recordCurrentLibrary(library);
    // Both files were written by the recording above. Removing them makes their presence at the
    // end proof of a new write.
    ASSERT_TRUE(QFile::remove(supportFile(QStringLiteral("libraries.json"))));
    ASSERT_TRUE(QFile::remove(supportFile(QStringLiteral("current_library.json"))));
    QObject owner;
    int recentPublications = 0;
    int currentPublications = 0;
    // The observers are added after the recording, so they count only what the update publishes.
    store->observeRecentLibraries(&owner, [&](const auto &) { ++recentPublications; });
    store->observeCurrentLibrary(&owner, [&](const auto &) { ++currentPublications; });
    QSignalSpy refreshes(store.get(), &LibraryStore::currentLibraryInfoChanged);

    EXPECT_TRUE(store->updateLibrary(library.id, std::nullopt, std::nullopt));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("libraries.json"))));
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
    // An update publishes once even when the value is equal, whereas setRecentLibraries() and
    // setCurrentLibrary() stay silent for an equal value.
    EXPECT_EQ(recentPublications, 1);
    EXPECT_EQ(currentPublications, 1);
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(RecentLibraries, update_of_an_unregistered_id_changes_nothing_even_for_the_current_library) {
    const auto store = makeStore();
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    // Sets the current library in memory only. Unlike recordCurrentLibrary(), it writes no file
    // and makes no entry in the recent list, so the id below is current but not registered.
    store->setCurrentLibrary(library);
    QSignalSpy refreshes(store.get(), &LibraryStore::currentLibraryInfoChanged);

    // True means that no write failed, not that anything changed: an id missing from the recent
    // list is no error.
    EXPECT_TRUE(store->updateLibrary(library.id, QStringLiteral("Renamed"), LibraryColor::red));
    QCoreApplication::processEvents();
    EXPECT_EQ(store->currentLibrary(), library);
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("libraries.json"))));
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
    EXPECT_EQ(refreshes.count(), 0);
}

// A registry file that cannot be replaced (here a folder stands in its place) fails the edit: the other
// file and both lists stay as they were, so memory never claims what the disk does not hold.
TEST_F(RecentLibraries, update_whose_write_fails_changes_neither_the_files_nor_memory) {
    // An update writes two files. Blocking each in turn covers a failure at the first write as
    // well as one at the second, whichever order the store uses.
    for (const char *blocked : {"libraries.json", "current_library.json"}) {
        SCOPED_TRACE(blocked);
        const auto store = makeStore();
        const Library library = libraryOnDisk(QStringLiteral("Refs"));
        store->recordCurrentLibrary(library);
        const QString blockedFile = supportFile(QString::fromLatin1(blocked));
        const QString otherFile = supportFile(QString::fromLatin1(
            QByteArray(blocked) == "libraries.json" ? "current_library.json" : "libraries.json"));
        const QByteArray otherBefore = contentOf(otherFile);
        ASSERT_TRUE(QFile::remove(blockedFile));
        // The inner folder keeps the blocking folder from being empty, so it cannot be removed the
        // way an empty one could.
        ASSERT_TRUE(QDir().mkpath(blockedFile + QStringLiteral("/occupied")));
        QSignalSpy refreshes(store.get(), &LibraryStore::currentLibraryInfoChanged);

        EXPECT_FALSE(store->updateLibrary(library.id, QStringLiteral("Renamed"), LibraryColor::red));
        QCoreApplication::processEvents();
        EXPECT_EQ(store->currentLibrary()->name, QStringLiteral("Refs"));
        EXPECT_EQ(store->recentLibraries().first().name, QStringLiteral("Refs"));
        // A failed update must not announce a change either, even once the event loop has run.
        EXPECT_EQ(refreshes.count(), 0);
        EXPECT_EQ(contentOf(otherFile), otherBefore);
        // Both rounds share the same support folder. Removing what this one left lets the next
        // store start with no registry files.
        ASSERT_TRUE(QDir(blockedFile).removeRecursively());
        ASSERT_TRUE(QFile::remove(otherFile));
    }
}

TEST_F(CurrentLibrary, is_recorded_in_its_file_put_first_in_the_recent_list_and_loaded_at_the_next_start) {
    const auto store = makeStore();
    const Library other = libraryOnDisk(QStringLiteral("Other"));
    const Library library = libraryOnDisk(QStringLiteral("Moodboards"));
    store->addToRecentLibraries(other);
    store->recordCurrentLibrary(library);
    EXPECT_EQ(store->currentLibrary(), library);
    // Recording was enough to put Moodboards ahead of Other; it was never added by itself. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(namesOf(store->recentLibraries()),
              (QStringList{QStringLiteral("Moodboards"), QStringLiteral("Other")}));

    console.clear();
    const auto reloaded = makeStore();
    EXPECT_EQ(reloaded->currentLibrary(), library);
    EXPECT_TRUE(console.contains(QStringLiteral("📚 Loaded current library: Moodboards")));
}

TEST_F(CurrentLibrary, recording_none_removes_the_file) {
    const auto store = makeStore();
    store->recordCurrentLibrary(libraryOnDisk(QStringLiteral("Refs")));
    ASSERT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
    store->recordCurrentLibrary(std::nullopt);
    EXPECT_FALSE(store->currentLibrary());
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
    // Having no current library does not take the former one off the recent list.
    EXPECT_EQ(store->recentLibraries().size(), 1);
}

TEST_F(CurrentLibrary, saving_without_one_neither_writes_nor_removes_the_file) {
    const auto store = makeStore();
    // Written after the store was built, so it was not loaded and the store has no current library
    // when the save is asked for.
    writeFile(supportFile(QStringLiteral("current_library.json")), "kept as it is");
    // Saving with no current library is not the same as recording none: this call leaves the file
    // alone, the other deletes it.
    store->saveCurrentLibrary();
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("current_library.json"))), QByteArray("kept as it is"));
}

TEST_F(CurrentLibrary, whose_folder_is_gone_is_not_loaded_and_its_file_stays_without_a_message) {
    const Library library = libraryOnDisk(QStringLiteral("Gone"));
    const QByteArray file = json::encodeCompact(library.toJson());
    writeFile(supportFile(QStringLiteral("current_library.json")), file);
    ASSERT_TRUE(QDir(library.path.toLocalFile()).removeRecursively());

    const auto store = makeStore();
    EXPECT_FALSE(store->currentLibrary());
    // A missing folder is not a load error. The library is passed over silently, while a damaged
    // file is reported.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("current_library.json"))), file);
}

TEST_F(CurrentLibrary, publishes_a_new_value_but_not_an_equal_one) {
    const auto store = makeStore();
    QObject owner;
    QList<std::optional<Library>> published;
    store->observeCurrentLibrary(&owner,
                                 [&](const std::optional<Library> &library) { published.append(library); });
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    store->setCurrentLibrary(library);
    store->setCurrentLibrary(library);
    store->setCurrentLibrary(std::nullopt);
    // Three calls give two publications: the repeated library is skipped, and the step back to
    // none counts as a change.
    EXPECT_EQ(published, (QList<std::optional<Library>>{library, std::nullopt}));
}

// One damaged registry file. The file name is relative to the support folder, and the message is
// the fixed text that comes before the error itself.
struct UnreadableCase {
    const char *name;
    const char *file;
    // Held as a byte array because one case builds its content at run time, in
    // listWithABadRecord().
    QByteArray content;
    const char *message;
};

class UnreadableRegistryFiles : public tarvel::storagetest::LibraryStoreTest,
                                public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableRegistryFiles, are_reported_and_left_untouched) {
    const UnreadableCase &c = GetParam();
    const QString file = supportFile(QString::fromLatin1(c.file));
    // Has to be in place before the store is made, because that is when the file is read.
    writeFile(file, c.content);

    const auto store = makeStore();
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    EXPECT_FALSE(store->currentLibrary());
    const QStringList reported = console.lines().filter(QString::fromUtf8(c.message));
    // Asserted rather than expected, since the next check reads the first line and needs it to
    // exist.
    ASSERT_EQ(reported.size(), 1) << console.lines().join('\n').toStdString();
    EXPECT_GT(reported.constFirst().size(), QString::fromUtf8(c.message).size()); // the error follows
    EXPECT_EQ(contentOf(file), c.content);
}

// A record whose colour is not a library colour, beside a valid one: one bad record fails the file.
QByteArray listWithABadRecord() {
    const QByteArray valid =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"A","path":"file:\/\/\/tmp\/",)"
        R"("dateCreated":700000000,"lastOpened":700000000,"color":"blue"})";
    QByteArray invalid = valid;
    // The two records differ in the colour alone, so nothing else can explain the refusal. The
    // store must end up with no libraries, not with the one valid record.
    invalid.replace("\"blue\"", "\"gray\"");
    return '[' + valid + ',' + invalid + ']';
}

// The damage goes from form to content: text cut off inside a record, valid JSON of the wrong
// kind, then a proper array with one bad record. The current library gets text that is not JSON
// and an object with a missing field.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableRegistryFiles,
    ::testing::Values(UnreadableCase{"recent_list_not_json", "libraries.json",
                                     "[{\"id\":", "⚠️ Failed to load recent libraries: "},
                      UnreadableCase{"recent_list_not_an_array", "libraries.json", "{}",
                                     "⚠️ Failed to load recent libraries: "},
                      UnreadableCase{"recent_list_with_one_bad_record", "libraries.json",
                                     listWithABadRecord(), "⚠️ Failed to load recent libraries: "},
                      UnreadableCase{"current_library_not_json", "current_library.json", "nonsense",
                                     "⚠️ Failed to load current library: "},
                      UnreadableCase{
                          "current_library_without_id", "current_library.json",
                          R"({"name":"A","path":"file:\/\/\/tmp\/","dateCreated":0,"lastOpened":0})",
                          "⚠️ Failed to load current library: "}),
    [](const auto &info) { return std::string(info.param.name); });

// The path exists but cannot be read as a file, so it must not pass for a missing file, which
// would go unreported.
TEST_F(UnreadableRegistryFile, a_folder_in_place_of_the_file_is_reported) {
    ASSERT_TRUE(QDir().mkpath(supportFile(QStringLiteral("libraries.json"))));
    const auto store = makeStore();
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Failed to load recent libraries: ")).size(), 1);
}

TEST_F(LegacyRegistryFiles, missing_files_are_copied_and_existing_ones_are_kept) {
    const Library legacyRecent = libraryOnDisk(QStringLiteral("From the old list"));
    const Library legacyCurrent = libraryOnDisk(QStringLiteral("Old current"));
    const Library ownRecent = libraryOnDisk(QStringLiteral("Own list"));
    const QByteArray legacyList = encodeList({legacyRecent});
    const QByteArray legacyCurrentFile = json::encodeCompact(legacyCurrent.toJson());
    writeFile(QDir(legacyFolder()).filePath(QStringLiteral("libraries.json")), legacyList);
    writeFile(QDir(legacyFolder()).filePath(QStringLiteral("current_library.json")), legacyCurrentFile);
    // Only one of the two files exists in the support folder, so the store has to decide for each
    // file separately: keep this one, copy the other.
    writeFile(supportFile(QStringLiteral("libraries.json")), encodeList({ownRecent}));

    const auto store = makeStore();
    EXPECT_EQ(store->recentLibraries(), QList<Library>{ownRecent});
    // The copy comes before the load, so the legacy current library is already in use at this very
    // start.
    EXPECT_EQ(store->currentLibrary(), legacyCurrent);
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("current_library.json"))), legacyCurrentFile);
    // The legacy files are copied and not moved: both must still hold the same bytes afterwards.
    EXPECT_EQ(contentOf(QDir(legacyFolder()).filePath(QStringLiteral("libraries.json"))), legacyList);
    EXPECT_EQ(contentOf(QDir(legacyFolder()).filePath(QStringLiteral("current_library.json"))),
              legacyCurrentFile);
}

TEST_F(LegacyRegistryFiles, are_copied_into_a_support_folder_made_at_start) {
    const Library legacyRecent = libraryOnDisk(QStringLiteral("From the old list"));
    writeFile(QDir(legacyFolder()).filePath(QStringLiteral("libraries.json")), encodeList({legacyRecent}));
    // Both folders share a parent, so this makes sure that writing the legacy file did not create
    // the support folder too.
    ASSERT_FALSE(QFileInfo::exists(supportFolder()));

    const auto store = makeStore();
    EXPECT_EQ(store->recentLibraries(), QList<Library>{legacyRecent});
    EXPECT_TRUE(QFileInfo::exists(supportFile(QStringLiteral("libraries.json"))));
    // A legacy file that does not exist is not replaced by an empty one.
    EXPECT_FALSE(QFileInfo::exists(supportFile(QStringLiteral("current_library.json"))));
}

TEST(LibraryStoreWithoutSupportFolder, keeps_its_lists_in_memory_and_reports_each_save) {
    ManualClock clock;
    ConsoleCapture console;
    QTemporaryDir folder;
    // Both folder paths are empty here, so there is nowhere to load from or save to. The store is
    // declared after the clock and the console capture and is therefore destroyed before them.
    LibraryStore store(LibraryStore::Folders{}, clock);
    const Library library{.id = Uuid::create(),
                          .name = QStringLiteral("Refs"),
                          .path = folderURL(folder.path()),
                          .dateCreated = clock.now(),
                          .lastOpened = clock.now()};
    store.recordCurrentLibrary(library);
    EXPECT_EQ(store.currentLibrary(), library);
    EXPECT_EQ(store.recentLibraries().size(), 1);
    // One recording tries to save both files. Each failure gives one message of its own, and the
    // values stay in memory.
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Failed to save current library: ")).size(), 1);
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Failed to save recent libraries: ")).size(), 1);
    EXPECT_FALSE(store.findLegacyLibraryToMigrate());
    EXPECT_TRUE(store.supportDirectory().isEmpty());
}

} // namespace
