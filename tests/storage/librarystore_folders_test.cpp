/*
 * Checks what the library store does on disk when it creates a library, adopts an existing folder,
 * refuses a place inside another library, finds a library in the former support folder, or reads
 * and writes settings.json. Tests prepare files through the fixture, call the store, then compare
 * the returned value or error with the folders, the recent-libraries registry and the captured
 * console. Creating a library leaves the registry alone, so tests that need an entry add it
 * afterwards, while openExistingLibrary registers a newly adopted folder itself. Settings and
 * folder-name calls are static and need no store. The parameterised suites take one row per
 * situation, and the row's name becomes the test name.
 */
#include "librarystorefixture.h"
#include "storage/pathcomponent.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvel;

namespace {

using CreateLibrary = tarvel::storagetest::LibraryStoreTest;
using OpenExistingLibrary = tarvel::storagetest::LibraryStoreTest;
using LegacyLibrary = tarvel::storagetest::LibraryStoreTest;
using LibrarySettingsFile = tarvel::storagetest::LibraryStoreTest;

// Paths are relative to the library's own folder, so callers join them to it with QDir::filePath.
QStringList libraryLayout() {
    return {QStringLiteral("Library"), QStringLiteral("Library/Assets"),
            QStringLiteral("Library/Thumbnails")};
}

TEST_F(CreateLibrary, makes_the_folder_layout_with_default_settings_and_registers_nothing) {
    const auto store = makeStore();
    // Neither "Pictures" nor "New refs" is made by the test, so creation has to make missing
    // parents too.
    const QString folder = path(QStringLiteral("Pictures/New refs"));
    const Result<Library> created =
        store->createLibrary(QStringLiteral("New refs"), QUrl::fromLocalFile(folder), LibraryColor::amber);
    ASSERT_TRUE(created) << created.error().toStdString();

    EXPECT_EQ(created->name, QStringLiteral("New refs"));
    EXPECT_EQ(created->color, LibraryColor::amber);
    // The URL passed in has no final slash, but the stored path has one. Registry entries are
    // recorded in that form.
    EXPECT_EQ(created->path, folderURL(folder));
    EXPECT_TRUE(created->path.toString().endsWith(QLatin1Char('/')));
    // Exact equality holds because the dates come from the fixture's clock and not from the system
    // time.
    EXPECT_EQ(created->dateCreated, clock.now());
    EXPECT_EQ(created->lastOpened, clock.now());
    EXPECT_FALSE(created->id.isNull());
    for (const QString &item : libraryLayout())
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(item)).isDir()) << item.toStdString();
    const QByteArray settings = contentOf(QDir(folder).filePath(QStringLiteral("settings.json")));
    // Creation writes the defaults out as a real file. Comparing parsed objects keeps key order
    // and spacing out of the check.
    EXPECT_EQ(QJsonDocument::fromJson(settings).object(), LibrarySettings{}.toJson());
    // Creation makes no database. Until one exists, settings.json beside the "Library" folder is
    // what marks the place as a library, as the "library_not_yet_opened" row further down relies
    // on.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("tarvel.sqlite"))));
    EXPECT_TRUE(console.contains(QStringLiteral("📚 Created new library: New refs at ") + folder));
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

TEST_F(CreateLibrary, over_an_existing_library_resets_its_settings_and_replaces_its_entry_once_added) {
    const auto store = makeStore();
    const QString folder = path(QStringLiteral("Refs"));
    const Result<Library> first =
        store->createLibrary(QStringLiteral("Refs"), folderURL(folder), LibraryColor::red);
    ASSERT_TRUE(first);
    store->addToRecentLibraries(*first);
    LibrarySettings changed;
    changed.thumbnailSize = 320;
    ASSERT_TRUE(LibraryStore::saveSettings(*first, changed));
    // The content only has to be recognisable: if creating over the folder touched the database,
    // these bytes would change.
    writeFile(QDir(folder).filePath(QStringLiteral("tarvel.sqlite")), "database");

    const Result<Library> second =
        store->createLibrary(QStringLiteral("Refs again"), folderURL(folder), LibraryColor::green);
    ASSERT_TRUE(second) << second.error().toStdString();
    // Creating again in the same folder gives a new identity instead of reusing the old one, so
    // anything still holding the first id no longer refers to the current library.
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(LibraryStore::loadSettings(*second), LibrarySettings{});
    EXPECT_EQ(contentOf(QDir(folder).filePath(QStringLiteral("tarvel.sqlite"))), QByteArray("database"));

    // The id, name and color all differ from the first entry, yet the list stays at one. The
    // shared folder is what makes the new entry replace the old one.
    store->addToRecentLibraries(*second);
    ASSERT_EQ(store->recentLibraries().size(), 1);
    EXPECT_EQ(store->recentLibraries().constFirst().id, second->id);
}

TEST_F(CreateLibrary, fails_with_the_reason_when_a_folder_cannot_be_made) {
    const auto store = makeStore();
    // A plain file where a parent folder is needed makes folder creation fail without relying on
    // permissions.
    writeFile(path(QStringLiteral("occupied")), "a file, not a folder");
    const Result<Library> created =
        store->createLibrary(QStringLiteral("Refs"),
                             QUrl::fromLocalFile(path(QStringLiteral("occupied/Refs"))), LibraryColor::blue);
    ASSERT_FALSE(created);
    // The error has to name the folder that could not be made, so that the user can tell which
    // location is at fault.
    EXPECT_TRUE(created.error().contains(path(QStringLiteral("occupied/Refs"))))
        << created.error().toStdString();
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    EXPECT_TRUE(console.lines().filter(QStringLiteral("📚 Created new library")).isEmpty());
}

TEST_F(CreateLibrary, fails_when_the_settings_cannot_be_written_and_keeps_the_folders) {
    const auto store = makeStore();
    const QString folder = path(QStringLiteral("Refs"));
    // A folder named settings.json blocks writing a file of that name, while the "Library" folders
    // beside it can still be made. This separates a settings failure from a folder failure.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("settings.json"))));
    const Result<Library> created =
        store->createLibrary(QStringLiteral("Refs"), QUrl::fromLocalFile(folder), LibraryColor::blue);
    ASSERT_FALSE(created);
    // The test did not make this folder, so the store did, and it does not roll its folders back
    // when the settings write fails.
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Library/Thumbnails"))).isDir());
}

TEST_F(CreateLibrary, refuses_a_location_that_is_not_a_local_folder) {
    const auto store = makeStore();
    const Result<Library> created = store->createLibrary(
        QStringLiteral("Refs"), QUrl(QStringLiteral("https://example.com/Refs/")), LibraryColor::blue);
    EXPECT_FALSE(created);
}

// One folder to adopt: what it holds beforehand, and whether adoption should add the asset and
// thumbnail folders.
struct AdoptCase {
    const char *name;
    QStringList existingFiles;
    QStringList existingFolders;
    bool createsLayout;
};

class AdoptedFolders : public tarvel::storagetest::LibraryStoreTest,
                       public ::testing::WithParamInterface<AdoptCase> {};

// A database under either name, or a "Library" folder alone, counts as a library and is left as it
// is. A folder with none of these receives the layout, whatever unrelated files it holds.
TEST_P(AdoptedFolders, get_the_library_folders_only_when_they_hold_no_library) {
    const AdoptCase &c = GetParam();
    const auto store = makeStore();
    const QDir folder(path(QStringLiteral("Chosen folder")));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    for (const QString &file : c.existingFiles)
        writeFile(folder.filePath(file), "x");
    for (const QString &subfolder : c.existingFolders)
        ASSERT_TRUE(QDir().mkpath(folder.filePath(subfolder)));

    const Result<Library> adopted = store->openExistingLibrary(QUrl::fromLocalFile(folder.path()));
    ASSERT_TRUE(adopted) << adopted.error().toStdString();
    // "Library" itself is left out of this check because the "only_a_library_folder" row makes it
    // beforehand while expecting no layout, so testing for it would fail there.
    for (const QString &item : {QStringLiteral("Library/Assets"), QStringLiteral("Library/Thumbnails")})
        EXPECT_EQ(QFileInfo::exists(folder.filePath(item)), c.createsLayout) << item.toStdString();
    // Adoption writes no settings, even when it makes the layout. Loading settings from such a
    // folder gives the defaults.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("settings.json"))));
    // With no entry to consult, the name is the last part of the folder's path and the color falls
    // back to blue.
    EXPECT_EQ(adopted->name, QStringLiteral("Chosen folder"));
    EXPECT_EQ(adopted->color, LibraryColor::blue);
    EXPECT_EQ(adopted->path, folderURL(folder.path()));
    ASSERT_EQ(store->recentLibraries().size(), 1);
    EXPECT_EQ(store->recentLibraries().constFirst().id, adopted->id);
    // The registry on disk must agree with the list in memory straight after adoption.
    EXPECT_EQ(librariesInFile(), store->recentLibraries());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdoptedFolders,
    ::testing::Values(
        AdoptCase{"empty_folder", {}, {}, true},
        AdoptCase{"only_an_older_database", {QStringLiteral("quarn.sqlite")}, {}, false},
        AdoptCase{"only_a_database", {QStringLiteral("tarvel.sqlite")}, {}, false},
        AdoptCase{"only_a_library_folder", {}, {QStringLiteral("Library")}, false},
        AdoptCase{"unrelated_files", {QStringLiteral("notes.txt")}, {QStringLiteral("Photos")}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenExistingLibrary, returns_the_registered_entry_unchanged_and_unmoved) {
    const auto store = makeStore();
    const Library registered = libraryOnDisk(QStringLiteral("Folder name"), LibraryColor::fuchsia);
    const Library newer = libraryOnDisk(QStringLiteral("Newer"));
    store->addToRecentLibraries(registered);
    // Passing no color keeps fuchsia. The given name differs from the folder's name, so an entry
    // rebuilt from the folder instead of looked up would show.
    EXPECT_TRUE(store->updateLibrary(registered.id, QStringLiteral("Given name"), std::nullopt));
    // The newer library goes to the front and pushes the registered one to index 1. If opening
    // moved the entry to the front, the order would change and the comparisons below would fail.
    store->addToRecentLibraries(newer);
    const QList<Library> before = store->recentLibraries();
    const QByteArray fileBefore = contentOf(supportFile(QStringLiteral("libraries.json")));

    // The chosen folder comes without the final slash the registry records.
    const Result<Library> adopted =
        store->openExistingLibrary(QUrl::fromLocalFile(folderPath(registered.path)));
    ASSERT_TRUE(adopted) << adopted.error().toStdString();
    EXPECT_EQ(*adopted, before.at(1));
    EXPECT_EQ(adopted->name, QStringLiteral("Given name"));
    EXPECT_EQ(adopted->color, LibraryColor::fuchsia);
    EXPECT_EQ(store->recentLibraries(), before);
    // Comparing bytes shows that neither the order nor any field of an entry was changed in the
    // file.
    EXPECT_EQ(contentOf(supportFile(QStringLiteral("libraries.json"))), fileBefore);
}

TEST_F(OpenExistingLibrary, fails_when_the_library_folders_cannot_be_made_and_registers_nothing) {
    const auto store = makeStore();
    // The chosen path is itself a file, so no "Library" folder can be made beneath it.
    writeFile(path(QStringLiteral("a file")), "not a folder");
    const Result<Library> adopted =
        store->openExistingLibrary(QUrl::fromLocalFile(path(QStringLiteral("a file"))));
    EXPECT_FALSE(adopted);
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

// A folder chosen somewhere below "Outer", with the files and folders that do or do not make
// "Outer" a library.
struct EnclosedCase {
    const char *name;
    QStringList libraryFiles;   // what makes "Outer" a library
    QStringList libraryFolders;
    QString chosen;             // inside "Outer"
    bool refused;
};

class FoldersInsideALibrary : public tarvel::storagetest::LibraryStoreTest,
                              public ::testing::WithParamInterface<EnclosedCase> {};

TEST_P(FoldersInsideALibrary, are_refused_with_the_reason_and_left_untouched) {
    const EnclosedCase &c = GetParam();
    const auto store = makeStore();
    const QDir outer(path(QStringLiteral("Outer")));
    for (const QString &file : c.libraryFiles)
        writeFile(outer.filePath(file), "x");
    for (const QString &folder : c.libraryFolders)
        ASSERT_TRUE(QDir().mkpath(outer.filePath(folder)));
    const QString chosen = outer.filePath(c.chosen);
    // The chosen folder exists and is empty before the call, which is what lets the later
    // emptiness check reveal anything written by a refused adoption.
    ASSERT_TRUE(QDir().mkpath(chosen));

    const Result<Library> adopted = store->openExistingLibrary(QUrl::fromLocalFile(chosen));

    EXPECT_EQ(!adopted, c.refused);
    if (c.refused) {
        // The two-argument arg() fills both places in one pass, so a path that happens to contain
        // a percent sign and a digit is not expanded again. "%2" occurs twice and both are
        // replaced by the outer folder.
        EXPECT_EQ(adopted.error(),
                  QStringLiteral("\"%1\" is inside the library folder \"%2\", and a library cannot be kept inside "
                                 "another library. Choose \"%2\" to open that library, or a folder outside it.")
                      .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(outer.path())));
        EXPECT_TRUE(QDir(chosen).isEmpty()) << "nothing is written into the other library";
        EXPECT_TRUE(store->recentLibraries().isEmpty());
    }
}

// The search for an enclosing library covers more than the direct parent: for "deep_inside" the
// chosen folder is Outer/a/b/c and the database lies three levels up, in Outer. Either database
// name is enough by itself, whereas settings.json needs "Library" beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldersInsideALibrary,
    ::testing::Values(
        EnclosedCase{"asset_folder_of_a_library", {QStringLiteral("tarvel.sqlite")}, {QStringLiteral("Library")},
                     QStringLiteral("Library/Assets"), true},
        EnclosedCase{"below_an_older_database", {QStringLiteral("quarn.sqlite")}, {}, QStringLiteral("Moodboards"),
                     true},
        EnclosedCase{"library_not_yet_opened", {QStringLiteral("settings.json")}, {QStringLiteral("Library")},
                     QStringLiteral("Library/Thumbnails"), true},
        EnclosedCase{"deep_inside", {QStringLiteral("tarvel.sqlite")}, {}, QStringLiteral("a/b/c"), true},
        // Any program may keep a "settings.json"; only beside a "Library" folder is it a library's.
        EnclosedCase{"below_a_stray_settings_file", {QStringLiteral("settings.json")}, {}, QStringLiteral("Photos"),
                     false},
        EnclosedCase{"below_a_plain_folder", {QStringLiteral("notes.txt")}, {}, QStringLiteral("Photos"), false}),
    [](const auto &info) { return std::string(info.param.name); });

struct MadeInsideCase {
    const char *name;
    QString location; // where the new library's folder is made; "Outer" is a library
    bool refused;
};

class LibrariesMadeInsideALibrary : public tarvel::storagetest::LibraryStoreTest,
                                    public ::testing::WithParamInterface<MadeInsideCase> {};

TEST_P(LibrariesMadeInsideALibrary, are_refused_with_the_reason_and_nothing_is_made) {
    const MadeInsideCase &c = GetParam();
    const auto store = makeStore();
    const QDir outer(path(QStringLiteral("Outer")));
    writeFile(outer.filePath(QStringLiteral("tarvel.sqlite")), "x");
    ASSERT_TRUE(QDir().mkpath(outer.filePath(QStringLiteral("Library/Assets"))));
    const QString location = path(c.location);
    // Taken before the call, because one row names a location that does not exist yet. A refusal
    // must leave it missing, not half made.
    const bool locationExisted = QFileInfo::exists(location);
    // The store puts the library in a folder named after it inside the location, so this is the
    // path that gets judged and named in the error.
    const QString folder = QDir(location).filePath(QStringLiteral("New"));

    const Result<Library> made =
        store->createLibraryInLocation(QStringLiteral("New"), QUrl::fromLocalFile(location), LibraryColor::blue);

    // A mismatch has to stop the test here, since the checks after the branch read the error and
    // suit only a refusal.
    ASSERT_EQ(!made, c.refused);
    if (!c.refused) {
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Library/Assets"))).isDir());
        return;
    }
    EXPECT_EQ(made.error(),
              QStringLiteral("\"%1\" is inside the library folder \"%2\", and a library cannot be kept inside "
                             "another library. Choose \"%2\" to open that library, or a folder outside it.")
                  .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(outer.path())));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing is made inside the other library";
    EXPECT_EQ(QFileInfo::exists(location), locationExisted);
    // The asset folder starts empty in each row, so this also catches leftovers when the location
    // was elsewhere in "Outer".
    EXPECT_TRUE(QDir(outer.filePath(QStringLiteral("Library/Assets"))).isEmpty());
}

// Placing the library directly in "Outer" is refused too, because Outer/New would lie inside it.
// In "beside_it" the test does not make "Elsewhere", so success there also shows that a missing
// location is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrariesMadeInsideALibrary,
    ::testing::Values(MadeInsideCase{"in_the_library_folder_itself", QStringLiteral("Outer"), true},
                      MadeInsideCase{"in_its_asset_folder", QStringLiteral("Outer/Library/Assets"), true},
                      MadeInsideCase{"in_a_folder_not_made_yet_inside_it", QStringLiteral("Outer/Moodboards/2025"),
                                     true},
                      MadeInsideCase{"beside_it", QStringLiteral("Elsewhere"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenExistingLibrary, a_link_into_a_library_is_refused_like_the_folder_it_leads_to) {
    const auto store = makeStore();
    writeFile(path(QStringLiteral("Outer/tarvel.sqlite")), "x");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Outer/Library/Assets"))));
    // The target comes first and the link second. Nothing in the link's own path hints at a
    // library, so the store must follow the link before it looks at the folders above.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Outer/Library/Assets")), path(QStringLiteral("Shortcut"))));

    EXPECT_FALSE(store->openExistingLibrary(QUrl::fromLocalFile(path(QStringLiteral("Shortcut")))));
    // Here the new folder does not exist yet, so the link has to be resolved in the part of the
    // path that does.
    EXPECT_FALSE(store->createLibraryInLocation(QStringLiteral("Nested"),
                                                QUrl::fromLocalFile(path(QStringLiteral("Shortcut"))),
                                                LibraryColor::blue));
    EXPECT_TRUE(QDir(path(QStringLiteral("Outer/Library/Assets"))).isEmpty());
}

// Unlike openExistingLibrary, adoptLibraryFolder makes the layout and returns the library but
// leaves registration to a later step. A library that then fails to open would leave no entry
// behind.
TEST_F(OpenExistingLibrary, adopting_for_an_open_registers_nothing_until_the_library_opens) {
    const auto store = makeStore();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Fresh"))));
    const Result<Library> adopted = store->adoptLibraryFolder(QUrl::fromLocalFile(path(QStringLiteral("Fresh"))));
    ASSERT_TRUE(adopted) << adopted.error().toStdString();
    EXPECT_EQ(adopted->name, QStringLiteral("Fresh"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Fresh/Library/Assets"))).isDir());
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

// Contents of the former support folder, and whether they amount to a library worth migrating.
struct LegacyCase {
    const char *name;
    QStringList files;
    bool hasLibraryFolder;
    bool found;
};

class LegacyLibraries : public tarvel::storagetest::LibraryStoreTest,
                        public ::testing::WithParamInterface<LegacyCase> {};

// Both parts are required: a database without the "Library" folder, or the folder without a
// database, gives no result and no console message.
TEST_P(LegacyLibraries, need_a_library_folder_and_a_database_in_the_former_support_folder) {
    const LegacyCase &c = GetParam();
    const QDir legacy(legacyFolder());
    ASSERT_TRUE(QDir().mkpath(legacy.path()));
    for (const QString &file : c.files)
        writeFile(legacy.filePath(file), "x");
    if (c.hasLibraryFolder) {
        ASSERT_TRUE(QDir().mkpath(legacy.filePath(QStringLiteral("Library/Assets"))));
    }

    const auto store = makeStore();
    const std::optional<Library> found = store->findLegacyLibraryToMigrate();
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) {
        EXPECT_TRUE(console.lines().filter(QStringLiteral("📚 Found existing library")).isEmpty());
        return;
    }
    // The name is fixed here, not taken from the folder as adoption does.
    EXPECT_EQ(found->name, QStringLiteral("My Library"));
    EXPECT_EQ(found->color, LibraryColor::blue);
    EXPECT_EQ(found->path, store->legacySupportDirectory());
    EXPECT_EQ(found->dateCreated, clock.now());
    EXPECT_TRUE(console.contains(QStringLiteral("📚 Found existing library to migrate: ") + legacy.path()));
    // Finding the library only reports it; the caller has to record it before it appears in the
    // registry.
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyLibraries,
    ::testing::Values(
        LegacyCase{"nothing", {}, false, false},
        LegacyCase{"library_folder_without_database", {}, true, false},
        LegacyCase{"database_without_library_folder", {QStringLiteral("quarn.sqlite")}, false, false},
        LegacyCase{"older_database_and_library_folder", {QStringLiteral("quarn.sqlite")}, true, true},
        LegacyCase{"database_and_library_folder", {QStringLiteral("tarvel.sqlite")}, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LegacyLibrary, once_registered_is_found_as_its_entry) {
    const QDir legacy(legacyFolder());
    ASSERT_TRUE(QDir().mkpath(legacy.filePath(QStringLiteral("Library"))));
    writeFile(legacy.filePath(QStringLiteral("quarn.sqlite")), "x");
    const auto store = makeStore();
    const std::optional<Library> found = store->findLegacyLibraryToMigrate();
    ASSERT_TRUE(found);
    // The entry must be recorded first, because updateLibrary looks it up by id and finding alone
    // registered nothing.
    store->recordCurrentLibrary(*found);
    EXPECT_TRUE(store->updateLibrary(found->id, QStringLiteral("Studio"), LibraryColor::lime));

    // A second store has none of the first one's memory, so the renamed entry can reach it only
    // through what was saved. Equality with the registry entry covers the new color as well as the
    // name.
    const auto restarted = makeStore();
    const std::optional<Library> again = restarted->findLegacyLibraryToMigrate();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, restarted->recentLibraries().constFirst());
    EXPECT_EQ(again->name, QStringLiteral("Studio"));
}

TEST_F(LibrarySettingsFile, missing_gives_the_defaults_without_a_message) {
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    EXPECT_EQ(LibraryStore::loadSettings(library), LibrarySettings{});
    EXPECT_TRUE(console.lines().isEmpty());
}

// A partial file is not an error: the two members present are used, the rest keep their defaults,
// and nothing is reported.
TEST_F(LibrarySettingsFile, members_missing_from_the_file_take_their_defaults) {
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    writeFile(QDir(library.path.toLocalFile()).filePath(QStringLiteral("settings.json")),
              R"({"thumbnailQuality":"ultra","enableAITagging":false})");
    LibrarySettings expected;
    expected.thumbnailQuality = ThumbnailQuality::ultra;
    expected.enableAITagging = false;
    EXPECT_EQ(LibraryStore::loadSettings(library), expected);
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST_F(LibrarySettingsFile, saved_settings_load_back_equal) {
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    LibrarySettings settings;
    settings.thumbnailSize = 512;
    settings.preferredVisionModel = QStringLiteral("models/vision-8b");
    // 0.6 has no exact binary form, so it also exercises a number's round trip through text.
    settings.optimizationQuality = 0.6;
    ASSERT_TRUE(LibraryStore::saveSettings(library, settings));
    EXPECT_EQ(LibraryStore::loadSettings(library), settings);
    const QByteArray file =
        contentOf(QDir(library.path.toLocalFile()).filePath(QStringLiteral("settings.json")));
    // Loading would accept other spellings of the same JSON, so the raw bytes are checked as well:
    // no space after the colon, and the slash written with a backslash before it.
    EXPECT_TRUE(file.contains(R"("preferredVisionModel":"models\/vision-8b")")) << file.toStdString();
}

// Saving does not make the library's folder again. If it has gone, the caller gets a failure
// instead of a new folder holding nothing but settings.
TEST_F(LibrarySettingsFile, saving_into_a_missing_library_folder_fails) {
    Library library = libraryOnDisk(QStringLiteral("Refs"));
    ASSERT_TRUE(QDir(library.path.toLocalFile()).removeRecursively());
    EXPECT_FALSE(LibraryStore::saveSettings(library, LibrarySettings{}));
}

class UnreadableSettings : public tarvel::storagetest::LibraryStoreTest,
                           public ::testing::WithParamInterface<QByteArray> {};

// One bad member rejects the whole file, unlike a missing member, which only takes its own
// default. The file keeps its content, so loading does not overwrite what the user may still want
// to repair.
TEST_P(UnreadableSettings, give_the_defaults_with_a_message_and_stay_unchanged) {
    const Library library = libraryOnDisk(QStringLiteral("Refs"));
    const QString file = QDir(library.path.toLocalFile()).filePath(QStringLiteral("settings.json"));
    writeFile(file, GetParam());
    EXPECT_EQ(LibraryStore::loadSettings(library), LibrarySettings{});
    EXPECT_EQ(console.lines().filter(QStringLiteral("⚠️ Failed to load library settings: ")).size(), 1);
    EXPECT_EQ(contentOf(file), GetParam());
}

// The rows cover broken syntax, a member of the wrong type, an unknown quality name, and valid
// JSON whose root is not an object.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableSettings,
                         ::testing::Values(QByteArray("{not json"),
                                           QByteArray(R"({"thumbnailSize":"large"})"),
                                           QByteArray(R"({"thumbnailQuality":"best"})"), QByteArray("[]")));

struct FolderNameCase {
    const char *name;
    QString libraryName;
    std::optional<QString> folderName; // none: refused
};

// No fixture is needed because the folder's URL is worked out from strings, and the suite makes
// nothing on disk.
class LibraryFolderNames : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(LibraryFolderNames, become_exactly_one_folder_inside_the_location) {
    const FolderNameCase &c = GetParam();
    const QString location = QStringLiteral("/home/dana/Pictures");
    const Result<QUrl> folder = LibraryStore::libraryFolderURL(QUrl::fromLocalFile(location), c.libraryName);
    if (!c.folderName) {
        // The message is evaluated only when the expectation fails, which is when there is a URL
        // to dereference.
        EXPECT_FALSE(folder) << folder->toString().toStdString();
        return;
    }
    ASSERT_TRUE(folder) << folder.error().toStdString();
    EXPECT_EQ(*folder, folderURL(location + QLatin1Char('/') + *c.folderName));
    // The parent must be the location itself, which catches a separator left in the name or a name
    // that climbs out of it.
    EXPECT_EQ(QFileInfo(folderPath(*folder)).path(), location);
}

// Trimming comes before replacement: the newline ending "padded" disappears instead of turning
// into a dash. Each slash or control character left becomes one dash, so "../../etc" gives the
// single name "..-..-etc". The refusals apply to the trimmed name, which is why " .. " is rejected
// like "..", while ".refs" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryFolderNames,
    ::testing::Values(FolderNameCase{"plain", QStringLiteral("Brand refs"), QStringLiteral("Brand refs")},
                      FolderNameCase{"padded", QStringLiteral("  Brand refs \n"),
                                     QStringLiteral("Brand refs")},
                      FolderNameCase{"slash", QStringLiteral("Brand/2025"), QStringLiteral("Brand-2025")},
                      FolderNameCase{"climbing", QStringLiteral("../../etc"), QStringLiteral("..-..-etc")},
                      FolderNameCase{"control_character", QStringLiteral("a\tb"), QStringLiteral("a-b")},
                      FolderNameCase{"nul", QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
                                     QStringLiteral("a-b")},
                      FolderNameCase{"hidden_is_allowed", QStringLiteral(".refs"), QStringLiteral(".refs")},
                      FolderNameCase{"empty", QString(), std::nullopt},
                      FolderNameCase{"blank", QStringLiteral("   "), std::nullopt},
                      FolderNameCase{"dot", QStringLiteral("."), std::nullopt},
                      FolderNameCase{"dot_dot", QStringLiteral(" .. "), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A remote URL is refused even with a valid name, since the result has to be a folder on this
// machine.
TEST(LibraryFolderName, needs_a_local_location) {
    EXPECT_FALSE(
        LibraryStore::libraryFolderURL(QUrl(QStringLiteral("https://example.com/")), QStringLiteral("Refs")));
}

} // namespace
