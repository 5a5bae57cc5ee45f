/*
 * Checks that folders, tags and smart collections written through `database` come back equal, and
 * what the fetches make of damaged rows. SetUp opens the database for each test, the make helpers
 * build values around one fixed time, the insert, update and delete calls store them, and valueOf
 * unwraps a fetch for comparison. runSql and queryRows work on the stored rows themselves, so a
 * test can plant raw text and see what was stored apart from how it is read. A bad id, or a bad
 * date on a tag, drops the row; a bad parent, colour or rule list only falls back to a default.
 */
#include "databasefixture.h"

#include "platform/consolecapture.h"

#include <algorithm>
#include <cmath>

using namespace tarvel;

namespace {

// This is 2025-03-03 11:06:40.123 UTC. Its milliseconds are not zero, so storage that kept whole
// seconds only would break the equality checks.
const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'741'000'000'123, Qt::UTC);

Folder makeFolder(const QString &name, std::optional<Uuid> parent = std::nullopt) {
    return Folder{Uuid::create(), name, parent, 3, created};
}

// The age is subtracted, so a larger number means an older tag: 300 gives 11:01:40.123, five
// minutes before `created`.
Tag makeTag(const QString &name, TagColor color, qint64 ageInSeconds) {
    return Tag{Uuid::create(), name, color, created.addSecs(-ageInSeconds)};
}

// Starts from a copy of the first built-in collection, so its icon stays and any rules it has stay
// in front of the appended one. The fresh id keeps two such collections from clashing on the
// primary key.
SmartCollection makeCollection(const QString &name) {
    SmartCollection collection = SmartCollection::builtInCollections().first();
    collection.id = Uuid::create();
    collection.name = name;
    collection.color = SmartCollectionColor::emerald;
    // The column default is 1, so an insert that left matchAll out would show up in the
    // comparison.
    collection.matchAll = false;
    collection.isBuiltIn = false;
    collection.rules.append(FilterRule{Uuid::create(), FilterField::fileType, FilterOperator::equals,
                                       FilterValue::fileType("gif")});
    collection.dateCreated = created;
    // One millisecond after dateCreated, so swapped date columns or rounding to seconds would not
    // go unnoticed.
    collection.dateModified = created.addMSecs(1);
    return collection;
}

class RecordStorage : public storagetest::DatabaseFixture {
protected:
    void SetUp() override { openDatabase(); }

    // EXPECT is used because a gtest ASSERT returns without a value, which only a void function
    // allows. After a failed fetch the caller gets an empty list, but the test is already marked
    // as failed, so a check for an empty result cannot hide the error.
    template <typename T> QList<T> valueOf(Result<QList<T>> fetched) {
        EXPECT_TRUE(fetched) << fetched.error().toStdString();
        return fetched ? *fetched : QList<T>();
    }
};

} // namespace

TEST_F(RecordStorage, folders_round_trip_with_and_without_a_parent) {
    const Folder top = makeFolder(QStringLiteral("Top"));
    const Folder child = makeFolder(QStringLiteral("Child"), top.id);
    ASSERT_TRUE(database.insertFolder(top));
    ASSERT_TRUE(database.insertFolder(child));
    EXPECT_EQ(valueOf(database.fetchAllFolders()), (QList<Folder>{top, child}));
    // A missing parent is stored as SQL NULL and the date as text with three digits of
    // milliseconds. queryRows joins columns with a bar and writes NULL as a word.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT parentID, dateCreated FROM folders ORDER BY rowid")),
              (QStringList{"NULL|2025-03-03 11:06:40.123", top.id.toString() + "|2025-03-03 11:06:40.123"}));
}

TEST_F(RecordStorage, folder_update_and_delete_touch_only_their_row) {
    Folder renamed = makeFolder(QStringLiteral("Before"));
    // The second folder is the control: an update or delete not limited to one id would change it
    // too.
    const Folder other = makeFolder(QStringLiteral("Other"));
    ASSERT_TRUE(database.insertFolder(renamed));
    ASSERT_TRUE(database.insertFolder(other));
    renamed.name = QStringLiteral("After");
    ASSERT_TRUE(database.updateFolder(renamed));
    EXPECT_EQ(valueOf(database.fetchAllFolders()), (QList<Folder>{renamed, other}));

    ASSERT_TRUE(database.deleteFolder(renamed.id));
    EXPECT_TRUE(database.deleteFolder(renamed.id)); // already gone: no error
    EXPECT_EQ(valueOf(database.fetchAllFolders()), QList<Folder>{other});
}

// The fetch is compared with the folder as inserted, which had no parent, so the bad text must
// turn into "no parent" and not into an error or a skipped row.
TEST_F(RecordStorage, folder_parent_that_is_no_uuid_reads_as_top_level) {
    const Folder folder = makeFolder(QStringLiteral("Orphan"));
    ASSERT_TRUE(database.insertFolder(folder));
    runSql({QStringLiteral("UPDATE folders SET parentID = 'parent?'")});
    EXPECT_EQ(valueOf(database.fetchAllFolders()), QList<Folder>{folder});
}

TEST_F(RecordStorage, tags_come_back_newest_first_with_their_colours) {
    const Tag oldest = makeTag(QStringLiteral("old"), TagColor::gray, 300);
    const Tag newest = makeTag(QStringLiteral("new"), TagColor::pink, 0);
    const Tag middle = makeTag(QStringLiteral("mid"), TagColor::fuchsia, 60);
    // Inserted with ages 300, 0 and 60 seconds, so neither insertion order nor its reverse gives
    // the expected newest, middle, oldest. The later query by rowid confirms the order in which
    // they went in.
    for (const Tag &tag : {oldest, newest, middle})
        ASSERT_TRUE(database.insertTag(tag));
    EXPECT_EQ(valueOf(database.fetchAllTags()), (QList<Tag>{newest, middle, oldest}));
    EXPECT_EQ(queryRows(QStringLiteral("SELECT color FROM tags ORDER BY rowid")),
              (QStringList{"gray", "pink", "fuchsia"}));
}

// Colour names are matched with their case: the tag was red, and reading 'Red' as red would fail
// here. 'mauve' covers a name that matches no colour in any case.
TEST_F(RecordStorage, unknown_colour_names_read_as_blue) {
    Tag tag = makeTag(QStringLiteral("shouting"), TagColor::red, 0);
    SmartCollection collection = makeCollection(QStringLiteral("Odd"));
    ASSERT_TRUE(database.insertTag(tag));
    ASSERT_TRUE(database.insertSmartCollection(collection));
    runSql({QStringLiteral("UPDATE tags SET color = 'Red'"),
            QStringLiteral("UPDATE smartCollections SET color = 'mauve'")});
    tag.color = TagColor::blue;
    collection.color = SmartCollectionColor::blue;
    EXPECT_EQ(valueOf(database.fetchAllTags()), QList<Tag>{tag});
    EXPECT_EQ(valueOf(database.fetchAllSmartCollections()), QList<SmartCollection>{collection});
}

// Updating a missing row is an error, while deleting one is not. The order of steps matters: the
// update runs before the insert so that the row is missing, and the second insert runs after it so
// that the id is taken.
TEST_F(RecordStorage, tag_update_of_a_missing_row_fails_and_insert_of_an_existing_id_fails) {
    const Tag tag = makeTag(QStringLiteral("t"), TagColor::lime, 0);
    const VoidResult updated = database.updateTag(tag);
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().startsWith(QStringLiteral("Key not found in table tags")))
        << updated.error().toStdString();
    ASSERT_TRUE(database.insertTag(tag));
    const VoidResult again = database.insertTag(tag);
    ASSERT_FALSE(again);
    // This is SQLite's own wording, so the database's error text has to reach the caller.
    EXPECT_TRUE(again.error().contains(QStringLiteral("UNIQUE constraint failed: tags.id")));
    Tag renamed = tag;
    renamed.name = QStringLiteral("renamed");
    ASSERT_TRUE(database.updateTag(renamed));
    // A random id matches no row; the call succeeds and the fetch below still finds the renamed
    // tag.
    ASSERT_TRUE(database.deleteTag(Uuid::create()));
    EXPECT_EQ(valueOf(database.fetchAllTags()), QList<Tag>{renamed});
    ASSERT_TRUE(database.deleteTag(tag.id));
    EXPECT_TRUE(valueOf(database.fetchAllTags()).isEmpty());
}

TEST_F(RecordStorage, smart_collections_round_trip_with_their_rules) {
    const SmartCollection builtIn = SmartCollection::builtInCollections().at(1);
    const SmartCollection custom = makeCollection(QStringLiteral("GIFs"));
    ASSERT_TRUE(database.insertSmartCollection(builtIn));
    ASSERT_TRUE(database.insertSmartCollection(custom));
    // Built-in dates are the moment they were made; stored dates keep milliseconds only.
    SmartCollection expectedBuiltIn = builtIn;
    // Drops whatever lies below a millisecond, because the value read back cannot hold it and
    // would compare unequal to the original.
    expectedBuiltIn.dateCreated =
        QDateTime::fromMSecsSinceEpoch(builtIn.dateCreated.toMSecsSinceEpoch(), Qt::UTC);
    expectedBuiltIn.dateModified = expectedBuiltIn.dateCreated;
    EXPECT_EQ(valueOf(database.fetchAllSmartCollections()),
              (QList<SmartCollection>{expectedBuiltIn, custom}));

    // Clearing the rules and changing the icon leaves the id alone, so the update finds the same
    // row. An empty rule list is stored as the text "[]", not as NULL or an empty string.
    SmartCollection edited = custom;
    edited.rules.clear();
    edited.icon = QStringLiteral("star");
    ASSERT_TRUE(database.updateSmartCollection(edited));
    ASSERT_TRUE(database.deleteSmartCollection(builtIn.id));
    EXPECT_EQ(valueOf(database.fetchAllSmartCollections()), QList<SmartCollection>{edited});
    EXPECT_EQ(queryRows(QStringLiteral("SELECT rules, matchAll, isBuiltIn FROM smartCollections")),
              QStringList{"[]|0|0"});
}

// The planted text is valid JSON, but its one object has only an id, and that is no UUID. The row
// survives with its other fields, and the rule list comes back empty.
TEST_F(RecordStorage, smart_collection_rules_that_cannot_be_read_give_no_rules) {
    SmartCollection collection = makeCollection(QStringLiteral("Broken"));
    ASSERT_TRUE(database.insertSmartCollection(collection));
    runSql({QStringLiteral("UPDATE smartCollections SET rules = '[{\"id\":\"x\"}]'")});
    collection.rules.clear();
    EXPECT_EQ(valueOf(database.fetchAllSmartCollections()), QList<SmartCollection>{collection});
}

// JSON has no number for NaN, so this rule cannot be written. The insert still succeeds, and "[]"
// is stored in place of the list.
TEST_F(RecordStorage, rules_that_cannot_be_written_are_stored_as_an_empty_list) {
    SmartCollection collection = makeCollection(QStringLiteral("Infinite"));
    collection.rules = {FilterRule{Uuid::create(), FilterField::width, FilterOperator::greaterThan,
                                   FilterValue::floatingPoint(std::nan(""))}};
    ASSERT_TRUE(database.insertSmartCollection(collection));
    EXPECT_EQ(queryRows(QStringLiteral("SELECT rules FROM smartCollections")), QStringList{"[]"});
}

TEST_F(RecordStorage, rows_whose_id_is_no_uuid_are_skipped_in_every_table) {
    const Folder folder = makeFolder(QStringLiteral("Kept"));
    const Tag tag = makeTag(QStringLiteral("kept"), TagColor::teal, 0);
    const SmartCollection collection = makeCollection(QStringLiteral("Kept"));
    ASSERT_TRUE(database.insertFolder(folder));
    ASSERT_TRUE(database.insertTag(tag));
    ASSERT_TRUE(database.insertSmartCollection(collection));
    // SQLite accepts NULL in a TEXT primary key that is not declared NOT NULL, so the row without
    // an id can be planted. The row with the empty date gets a valid UUID, which leaves the date
    // as its only defect.
    runSql(
        {QStringLiteral(
             "INSERT INTO folders (id, name, dateCreated) VALUES ('f1', 'Bad', '2025-01-01 00:00:00.000')"),
         QStringLiteral("INSERT INTO tags (id, name, color, dateCreated) VALUES (NULL, 'bad', 'red', "
                        "'2025-01-01 00:00:00.000')"),
         QStringLiteral(
             "INSERT INTO tags (id, name, color, dateCreated) VALUES ('%1', 'bad date', 'red', '')")
             .arg(Uuid::create().toString()),
         QStringLiteral(
             "INSERT INTO smartCollections (id, name, rules, dateCreated, dateModified) VALUES ('s1', "
             "'Bad', '[]', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')")});
    // Created after the open, so the message printed on opening is not among the captured lines.
    ConsoleCapture console;
    EXPECT_EQ(valueOf(database.fetchAllFolders()), QList<Folder>{folder});
    EXPECT_EQ(valueOf(database.fetchAllTags()), QList<Tag>{tag});
    EXPECT_EQ(valueOf(database.fetchAllSmartCollections()), QList<SmartCollection>{collection});
    // One line per skipped row, naming the table, the column and the value; the tables follow the
    // order of the three fetches above.
    EXPECT_EQ(console.lines(),
              (QStringList{"⚠️ Skipped an unreadable row of folders: id \"f1\" is not a UUID",
                           "⚠️ Skipped an unreadable row of tags: id NULL is not a UUID",
                           "⚠️ Skipped an unreadable row of tags: dateCreated \"\" is not a date",
                           "⚠️ Skipped an unreadable row of smartCollections: id \"s1\" is not a UUID"}));
}

// With the database closed, even an update of an unknown tag succeeds, though the same call fails
// on an open one.
TEST_F(RecordStorage, nothing_open_means_writes_succeed_without_effect_and_reads_are_empty) {
    ASSERT_TRUE(database.closeDatabase());
    EXPECT_TRUE(database.insertFolder(makeFolder(QStringLiteral("F"))));
    EXPECT_TRUE(database.updateTag(makeTag(QStringLiteral("t"), TagColor::red, 0)));
    EXPECT_TRUE(database.deleteSmartCollection(Uuid::create()));
    EXPECT_TRUE(valueOf(database.fetchAllFolders()).isEmpty());
    EXPECT_TRUE(valueOf(database.fetchAllTags()).isEmpty());
    EXPECT_TRUE(valueOf(database.fetchAllSmartCollections()).isEmpty());
    // queryRows reads the file without `database` being open, and shows that the insert above
    // stored nothing.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM folders")), QStringList{"0"});
}
