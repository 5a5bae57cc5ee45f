#include "databasefixture.h"

#include "platform/consolecapture.h"

#include <QDir>

using namespace tarvel;

namespace {

// Adds no SetUp that opens the database, so each test decides what is on disk before the first
// open.
class DatabaseSchema : public storagetest::DatabaseFixture {
protected:
    // "name|type|notnull|default|pk" per column, in table order.
    QStringList columnsOf(const QString &table) {
        return queryRows(
            QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"),
            {table});
    }

    // The schema as SQLite records it, for comparing two opens.
    QStringList schemaText() {
        // Sorted by type and name, so creation order plays no part. The root page is left out, so
        // only definitions are compared, not where the tables lie in the file.
        return queryRows(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    }

    // Returns the names of the assets whose indexed text contains the word. The index knows rows
    // by rowid only, so the join fetches the names; an index entry counts only while its asset row
    // exists.
    QStringList ftsMatches(const QString &word) {
        return queryRows(QStringLiteral("SELECT a.name FROM assets_fts f JOIN assets a ON a.rowid = f.rowid "
                                        "WHERE assets_fts MATCH ? ORDER BY a.name"),
                         {word});
    }
};

// The 19 columns of the first assets layout, without the later colorPalette: the oldest libraries.
const QString oldestAssetsTable = QStringLiteral(
    "CREATE TABLE assets (id TEXT PRIMARY KEY, name TEXT NOT NULL, fileType TEXT NOT NULL, filePath TEXT NOT "
    "NULL, "
    "fileHash TEXT NOT NULL DEFAULT '', fileSize INTEGER NOT NULL DEFAULT 0, width INTEGER NOT NULL DEFAULT "
    "0, "
    "height INTEGER NOT NULL DEFAULT 0, duration DOUBLE, folderID TEXT, isFavorite BOOLEAN NOT NULL DEFAULT "
    "0, "
    "isInTrash BOOLEAN NOT NULL DEFAULT 0, notes TEXT NOT NULL DEFAULT '', rating INTEGER NOT NULL DEFAULT "
    "0, "
    "sourceURL TEXT, sourceTitle TEXT, dateAdded DATETIME NOT NULL, dateModified DATETIME NOT NULL)");

// Builds the insert for one asset of the old layout. The name is used twice: "first" also gives
// the path 2024/01/first.png. A null folderID becomes a bare NULL, because with quotes it would be
// stored as the text 'NULL'. Values go in as they are, so an id or name must not contain a single
// quote. Every row gets the notes 'old notes', which the full-text tests search for.
QString oldAssetRow(const char *id, const char *name, const char *folderID) {
    return QStringLiteral(
               "INSERT INTO assets (id, name, fileType, filePath, folderID, notes, dateAdded, dateModified) "
               "VALUES ('%1', '%2', 'image', '2024/01/%2.png', %3, 'old notes', "
               "'2024-01-02 03:04:05.678', '2024-01-02 03:04:05.678')")
        .arg(QLatin1String(id), QLatin1String(name),
             folderID ? QStringLiteral("'%1'").arg(QLatin1String(folderID)) : QStringLiteral("NULL"));
}

const char *const assetA = "AAAAAAAA-0000-4000-8000-000000000001";
const char *const assetB = "BBBBBBBB-0000-4000-8000-000000000002";
const char *const folderX = "CCCCCCCC-0000-4000-8000-000000000003";

} // namespace

TEST_F(DatabaseSchema, fresh_database_in_a_missing_folder_has_exactly_the_listed_tables) {
    // Neither a nor a/b exists yet, so the open has to create both folders.
    const QString nested = m_folder.filePath(QStringLiteral("a/b/tarvel.sqlite"));
    const VoidResult opened = database.openDatabase(QUrl::fromLocalFile(nested));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_TRUE(QDir(m_folder.filePath(QStringLiteral("a/b"))).exists());
    // Closing has to come before the rename. In WAL mode, committed tables may still sit in the
    // -wal file next to the database; closing the last connection moves them into the main file,
    // which is the only one renamed here. The new name is the path that queryRows reads.
    ASSERT_TRUE(database.closeDatabase());
    ASSERT_TRUE(QFile::rename(nested, databasePath()));

    // The id shows 0 for not-null although it is the primary key: in SQLite a TEXT primary key
    // does not imply NOT NULL.
    EXPECT_EQ(columnsOf(QStringLiteral("folders")), (QStringList{
                                                        "id|TEXT|0|NULL|1",
                                                        "name|TEXT|1|NULL|0",
                                                        "parentID|TEXT|0|NULL|0",
                                                        "sortOrder|INTEGER|1|0|0",
                                                        "dateCreated|DATETIME|1|NULL|0",
                                                    }));
    EXPECT_EQ(columnsOf(QStringLiteral("tags")), (QStringList{
                                                     "id|TEXT|0|NULL|1",
                                                     "name|TEXT|1|NULL|0",
                                                     "color|TEXT|1|NULL|0",
                                                     "dateCreated|DATETIME|1|NULL|0",
                                                 }));
    // A fresh table has colorPalette between rating and sourceURL, while an upgraded one has it
    // after dateModified. Column positions therefore differ between libraries, and only column
    // names can be relied on.
    EXPECT_EQ(columnsOf(QStringLiteral("assets")), (QStringList{
                                                       "id|TEXT|0|NULL|1",
                                                       "name|TEXT|1|NULL|0",
                                                       "fileType|TEXT|1|NULL|0",
                                                       "filePath|TEXT|1|NULL|0",
                                                       "fileHash|TEXT|1|''|0",
                                                       "fileSize|INTEGER|1|0|0",
                                                       "width|INTEGER|1|0|0",
                                                       "height|INTEGER|1|0|0",
                                                       "duration|DOUBLE|0|NULL|0",
                                                       "folderID|TEXT|0|NULL|0",
                                                       "isFavorite|BOOLEAN|1|0|0",
                                                       "isInTrash|BOOLEAN|1|0|0",
                                                       "notes|TEXT|1|''|0",
                                                       "rating|INTEGER|1|0|0",
                                                       "colorPalette|TEXT|1|'[]'|0",
                                                       "sourceURL|TEXT|0|NULL|0",
                                                       "sourceTitle|TEXT|0|NULL|0",
                                                       "dateAdded|DATETIME|1|NULL|0",
                                                       "dateModified|DATETIME|1|NULL|0",
                                                       "aiLabels|TEXT|1|''|0",
                                                       "ocrText|TEXT|1|''|0",
                                                       "aiSummary|TEXT|1|''|0",
                                                       "aiProcessedAt|DATETIME|0|NULL|0",
                                                       "embedding|BLOB|0|NULL|0",
                                                       "uiElementTagsJSON|TEXT|1|'[]'|0",
                                                       "highLevelTagsJSON|TEXT|1|'[]'|0",
                                                       "aiPlatform|TEXT|0|NULL|0",
                                                       "aiSurface|TEXT|0|NULL|0",
                                                       "aiScreenType|TEXT|0|NULL|0",
                                                       "aiContentSubtype|TEXT|0|NULL|0",
                                                       "aiColorScheme|TEXT|0|NULL|0",
                                                       "aiNavPattern|TEXT|0|NULL|0",
                                                       "aiComponentsCoreJSON|TEXT|1|'[]'|0",
                                                       "aiComponentsFreeJSON|TEXT|1|'[]'|0",
                                                       "aiCaption|TEXT|0|NULL|0",
                                                       "aiConfidence|TEXT|0|NULL|0",
                                                       "aiModelId|TEXT|0|NULL|0",
                                                       "analysisFailureJSON|TEXT|0|NULL|0",
                                                   }));
    // The positions 1 and 2 in the last field show one key over both columns: an asset can be in
    // many folders, but each pair is stored at most once. assetTags below follows the same
    // pattern.
    EXPECT_EQ(columnsOf(QStringLiteral("assetFolders")),
              (QStringList{"assetID|TEXT|1|NULL|1", "folderID|TEXT|1|NULL|2"}));
    EXPECT_EQ(columnsOf(QStringLiteral("assetTags")),
              (QStringList{"assetID|TEXT|1|NULL|1", "tagID|TEXT|1|NULL|2"}));
    EXPECT_EQ(columnsOf(QStringLiteral("smartCollections")),
              (QStringList{
                  "id|TEXT|0|NULL|1",
                  "name|TEXT|1|NULL|0",
                  "icon|TEXT|1|'folder.badge.gearshape.fill'|0",
                  "color|TEXT|1|'blue'|0",
                  "rules|TEXT|1|NULL|0",
                  "matchAll|BOOLEAN|1|1|0",
                  "isBuiltIn|BOOLEAN|1|0|0",
                  "dateCreated|DATETIME|1|NULL|0",
                  "dateModified|DATETIME|1|NULL|0",
              }));
    // assetID alone is the key here, so an asset has at most one journal row. The same holds for
    // assetCaptures, where captureID is an ordinary column that may repeat.
    EXPECT_EQ(columnsOf(QStringLiteral("assetFileJournal")),
              (QStringList{"assetID|TEXT|0|NULL|1", "filePath|TEXT|1|NULL|0"}));
    EXPECT_EQ(columnsOf(QStringLiteral("assetCaptures")),
              (QStringList{"assetID|TEXT|0|NULL|1", "captureID|TEXT|1|NULL|0"}));
    // FTS5 columns carry no type, hence the empty second field. These ten names are the text that
    // a search covers.
    EXPECT_EQ(
        columnsOf(QStringLiteral("assets_fts")),
        (QStringList{"name||0|NULL|0", "notes||0|NULL|0", "sourceTitle||0|NULL|0", "aiLabels||0|NULL|0",
                     "ocrText||0|NULL|0", "aiSummary||0|NULL|0", "aiCaption||0|NULL|0",
                     "aiScreenType||0|NULL|0", "aiComponentsCoreJSON||0|NULL|0", "aiColorScheme||0|NULL|0"}));

    // Plain indexes in creation order (rowid order of sqlite_master), one row per indexed column.
    EXPECT_EQ(
        queryRows(QStringLiteral("SELECT m.name, m.tbl_name, i.name, il.\"unique\" FROM sqlite_master m "
                                 "JOIN pragma_index_info(m.name) i "
                                 "JOIN pragma_index_list(m.tbl_name) il ON il.name = m.name "
                                 "WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.rowid")),
        (QStringList{
            "assets_folderID|assets|folderID|0",
            "assets_isInTrash|assets|isInTrash|0",
            "assets_dateAdded|assets|dateAdded|0",
            "assetFolders_assetID|assetFolders|assetID|0",
            "assetFolders_folderID|assetFolders|folderID|0",
            "assetTags_tagID|assetTags|tagID|0",
            "assets_fileType|assets|fileType|0",
            "assets_folderLinks|assets|folderID|0",
            "assets_folderLinks|assets|id|0",
            "assetCaptures_captureID|assetCaptures|captureID|0",
        }));
    // The triggers belong to assets, not to assets_fts: a change to an asset row is what has to
    // update the index.
    EXPECT_EQ(queryRows(QStringLiteral(
                  "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid")),
              (QStringList{"assets_ai|assets", "assets_ad|assets", "assets_au|assets"}));
    // The pattern hides the helper tables that FTS5 creates for itself, such as assets_fts_data.
    // An underscore in LIKE stands for exactly one character, so assets_fts itself is too short to
    // match and stays in the list.
    EXPECT_EQ(
        queryRows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                 "'assets_fts_%' ORDER BY rowid")),
        (QStringList{"folders", "tags", "assets", "assetFolders", "assetTags", "smartCollections",
                     "assetFileJournal", "assetCaptures", "assets_fts"}));
    // WAL mode is recorded in the database file, so it can be seen here after `database` has been
    // closed.
    EXPECT_EQ(queryRows(QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
}

TEST_F(DatabaseSchema, opening_again_changes_nothing) {
    runSql({oldestAssetsTable, oldAssetRow(assetA, "first", folderX)});
    openDatabase(); // upgrades, copying the legacy link
    // Taken after the first open, because that open changes the schema; only the second one must
    // leave it alone.
    const QStringList schema = schemaText();
    const QStringList links = queryRows(QStringLiteral("SELECT assetID, folderID FROM assetFolders"));
    // Guards the comparison below, which would also hold between two empty lists if no link had
    // been copied.
    ASSERT_EQ(links.size(), 1);

    openDatabase(); // while open: closes and opens again
    EXPECT_EQ(schemaText(), schema);
    EXPECT_EQ(queryRows(QStringLiteral("SELECT assetID, folderID FROM assetFolders")), links);
}

TEST_F(DatabaseSchema, oldest_assets_table_gains_every_later_column_with_its_default) {
    runSql({oldestAssetsTable, oldAssetRow(assetA, "first", nullptr)});
    openDatabase();

    const QStringList columns = queryRows(QStringLiteral("SELECT name FROM pragma_table_info('assets')"));
    // The old table has 18 columns and the upgrade adds 20. The check stops the test on a wrong
    // count, before the tail of the list is compared.
    ASSERT_EQ(columns.size(), 38);
    // Added columns follow the old ones in the order they were added.
    EXPECT_EQ(columns.mid(16), (QStringList{"dateAdded",
                                            "dateModified",
                                            "colorPalette",
                                            "aiLabels",
                                            "ocrText",
                                            "aiSummary",
                                            "aiProcessedAt",
                                            "embedding",
                                            "uiElementTagsJSON",
                                            "highLevelTagsJSON",
                                            "aiPlatform",
                                            "aiSurface",
                                            "aiScreenType",
                                            "aiContentSubtype",
                                            "aiColorScheme",
                                            "aiNavPattern",
                                            "aiComponentsCoreJSON",
                                            "aiComponentsFreeJSON",
                                            "aiCaption",
                                            "aiConfidence",
                                            "aiModelId",
                                            "analysisFailureJSON"}));
    // SQLite adds a NOT NULL column to an existing table only with a default that is not NULL, so
    // the old row gets '[]' or an empty string there, and NULL in the nullable columns. In the
    // expected text, "[]||||[]" is colorPalette, three empty strings and then uiElementTagsJSON.
    EXPECT_EQ(
        queryRows(QStringLiteral(
            "SELECT colorPalette, aiLabels, ocrText, aiSummary, uiElementTagsJSON, highLevelTagsJSON, "
            "aiComponentsCoreJSON, aiComponentsFreeJSON, aiProcessedAt, embedding, aiPlatform, aiCaption, "
            "aiConfidence, aiModelId, analysisFailureJSON FROM assets")),
        QStringList{"[]||||[]|[]|[]|[]|NULL|NULL|NULL|NULL|NULL|NULL|NULL"});
    // The tables of later versions arrive empty beside the rows: nothing is taken for a leftover.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT (SELECT count(*) FROM assetFileJournal), "
                                       "(SELECT count(*) FROM assetCaptures), (SELECT count(*) FROM assets)")),
              QStringList{"0|0|1"});
    EXPECT_TRUE(database.takeUnclaimedAssetFiles().unclaimed.isEmpty());
}

TEST_F(DatabaseSchema, folders_with_a_color_column_are_rebuilt_without_it_keeping_every_folder) {
    // The inserts name no columns, so their values follow the table order: id, name, color,
    // parentID, sortOrder, dateCreated. The child uses the assetA id as a folder id; any distinct
    // UUID would do.
    runSql(
        {QStringLiteral(
             "CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT, parentID TEXT, "
             "sortOrder INTEGER NOT NULL DEFAULT 0, dateCreated DATETIME NOT NULL)"),
         QStringLiteral("INSERT INTO folders VALUES ('%1', 'Top', 'red', NULL, 3, '2023-05-06 07:08:09.010')")
             .arg(QLatin1String(folderX)),
         QStringLiteral(
             "INSERT INTO folders VALUES ('%1', 'Child', 'blue', '%2', 0, '2023-05-06 07:08:10.000')")
             .arg(QLatin1String(assetA), QLatin1String(folderX))});
    openDatabase();

    EXPECT_EQ(queryRows(QStringLiteral("SELECT name FROM pragma_table_info('folders')")),
              (QStringList{"id", "name", "parentID", "sortOrder", "dateCreated"}));
    // The star returns the columns in their new order, so the row ('Top', 'red', NULL, 3) must
    // read Top, NULL, 3: the colour is gone and the other values have not shifted. Sorting by name
    // downwards puts Top before Child.
    EXPECT_EQ(
        queryRows(QStringLiteral("SELECT * FROM folders ORDER BY name DESC")),
        (QStringList{QStringLiteral("%1|Top|NULL|3|2023-05-06 07:08:09.010").arg(QLatin1String(folderX)),
                     QStringLiteral("%1|Child|%2|0|2023-05-06 07:08:10.000")
                         .arg(QLatin1String(assetA), QLatin1String(folderX))}));
    // The working table of the rebuild must be gone, or it would remain in the library as an extra
    // table.
    EXPECT_TRUE(
        queryRows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'folders_new'")).isEmpty());
}

TEST_F(DatabaseSchema, failed_upgrade_rolls_back_and_leaves_nothing_open) {
    // A colour column but no sortOrder: the copy into the rebuilt table cannot work.
    runSql({QStringLiteral("CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT, "
                           "parentID TEXT, dateCreated DATETIME NOT NULL)")});
    // Taken before the failing open. The same text afterwards shows that no table, index or
    // trigger from the part of the upgrade that had already run was left in the file.
    const QStringList before = schemaText();

    ConsoleCapture console;
    const VoidResult opened = database.openDatabase(databaseURL());
    ASSERT_FALSE(opened);
    // The message has to name the column that is missing, so the cause can be found from the error
    // alone.
    EXPECT_TRUE(opened.error().contains(QStringLiteral("sortOrder"))) << opened.error().toStdString();
    EXPECT_TRUE(console.lines().isEmpty()); // the caller reports the failure
    EXPECT_FALSE(database.isOpen());
    // A failed open must not leave the URL set, or a caller could take the file for the current
    // library.
    EXPECT_FALSE(database.currentDatabaseURL());
    EXPECT_EQ(schemaText(), before);
}

TEST_F(DatabaseSchema, legacy_folder_links_are_copied_when_the_link_table_arrives) {
    // This file has no assetFolders table, so the links exist only in the folderID column. The
    // loose asset has NULL there and must produce no link, which is why one row is expected for
    // two assets.
    runSql({oldestAssetsTable, oldAssetRow(assetA, "filed", folderX), oldAssetRow(assetB, "loose", nullptr)});
    openDatabase();
    const QStringList expected{QStringLiteral("%1|%2").arg(QLatin1String(assetA), QLatin1String(folderX))};
    EXPECT_EQ(queryRows(QStringLiteral("SELECT assetID, folderID FROM assetFolders")), expected);

    // Reads the same links through the typed fetch: the copied row must arrive in folderIDs, and
    // the asset without one must get an empty list, not an invalid id.
    const Result<AssetList> assets = database.fetchAllAssets();
    ASSERT_TRUE(assets);
    ASSERT_EQ(assets->size(), 2);
    for (const Asset &asset : *assets) {
        const QList<Uuid> folders =
            asset.name == u"filed" ? QList<Uuid>{*Uuid::parse(QString::fromLatin1(folderX))} : QList<Uuid>{};
        EXPECT_EQ(asset.folderIDs, folders) << asset.name.toStdString();
    }
}

// A library whose link table exists while an older version filed an asset in `folderID` alone.
TEST_F(DatabaseSchema, legacy_folder_links_are_copied_on_every_open_through_the_indexes) {
    // The link table is already there and empty, so a copy tied to the creation of that table
    // would miss the filed asset.
    runSql({oldestAssetsTable,
            QStringLiteral("CREATE TABLE assetFolders (assetID TEXT NOT NULL, folderID TEXT NOT NULL, "
                           "PRIMARY KEY (assetID, folderID))"),
            oldAssetRow(assetA, "filed", folderX), oldAssetRow(assetB, "loose", nullptr)});
    openDatabase();
    const QStringList expected{QStringLiteral("%1|%2").arg(QLatin1String(assetA), QLatin1String(folderX))};
    EXPECT_EQ(queryRows(QStringLiteral("SELECT assetID, folderID FROM assetFolders")), expected);

    // The copy reads only the filed assets, from the index alone, and looks each link up by its key.
    const QStringList plan = queryRows(QStringLiteral("EXPLAIN QUERY PLAN ") + LibraryDatabase::copyLegacyFolderLinks);
    // The index holds folderID and id, the two values a link is made of, so SQLite can answer from
    // the index without reading the wide asset rows. EXPLAIN QUERY PLAN only describes the
    // statement and does not run it.
    EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QStringLiteral("USING COVERING INDEX assets_folderLinks")))
        << plan.join(QLatin1Char('\n')).toStdString();
    // A scan of assetFolders would read the whole link table on an open, so its cost would grow
    // with the number of links. The loop checks each step of the plan and prints the one that
    // fails.
    for (const QString &step : plan)
        EXPECT_FALSE(step.contains(QStringLiteral("SCAN assetFolders"))) << step.toStdString();
}

TEST_F(DatabaseSchema, outdated_full_text_table_is_replaced_and_indexes_every_asset) {
    // Sets up a search table with two columns and its matching insert trigger. The rows go in
    // before the trigger exists, so it is the 'rebuild' command that fills the old index.
    runSql({oldestAssetsTable, oldAssetRow(assetA, "sunrise", nullptr),
            oldAssetRow(assetB, "sunset", nullptr),
            QStringLiteral("CREATE VIRTUAL TABLE assets_fts USING fts5(name, notes, content='assets', "
                           "content_rowid='rowid')"),
            QStringLiteral("INSERT INTO assets_fts(assets_fts) VALUES('rebuild')"),
            QStringLiteral(
                "CREATE TRIGGER assets_ai AFTER INSERT ON assets BEGIN INSERT INTO assets_fts(rowid, name, "
                "notes) VALUES (NEW.rowid, NEW.name, NEW.notes); END")});
    openDatabase();

    // The table keeps its name, so the column count tells the new one, with ten, from the old one,
    // with two.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM pragma_table_info('assets_fts')")),
              QStringList{"10"});
    EXPECT_EQ(ftsMatches(QStringLiteral("sunrise")), QStringList{"sunrise"});
    // The word comes from the text 'old notes' in both rows. Without a colon after it, MATCH takes
    // it as a search term and not as the column of that name. Finding both assets shows that
    // existing rows were indexed again.
    EXPECT_EQ(ftsMatches(QStringLiteral("notes")), (QStringList{"sunrise", "sunset"}));
    // The old trigger is gone: the new one writes all ten columns.
    EXPECT_TRUE(queryRows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'assets_ai'"))
                    .value(0)
                    .contains(QStringLiteral("aiColorScheme")));
}

// Without a rebuild the index would start empty, and the first update or delete of an old row would
// corrupt it.
TEST_F(DatabaseSchema, full_text_table_created_over_existing_rows_stays_in_step_with_edits) {
    // There is no search table in this file at all, so the open has to create one and also index
    // the two rows that are already there.
    runSql(
        {oldestAssetsTable, oldAssetRow(assetA, "harbour", nullptr), oldAssetRow(assetB, "meadow", nullptr)});
    openDatabase();
    EXPECT_EQ(ftsMatches(QStringLiteral("harbour")), QStringList{"harbour"});

    // Triggers are part of the file's schema, so they fire for these direct edits too. The last
    // statement stores no row: FTS5 takes text written to the column named after the table as a
    // command, and this one checks the index. It has to come last to see the result of both edits.
    runSql(
        {QStringLiteral("UPDATE assets SET name = 'lighthouse' WHERE id = '%1'").arg(QLatin1String(assetA)),
         QStringLiteral("DELETE FROM assets WHERE id = '%1'").arg(QLatin1String(assetB)),
         QStringLiteral("INSERT INTO assets_fts(assets_fts) VALUES('integrity-check')")});
    // The renamed asset still exists, so a leftover entry for its old name would pass the join in
    // ftsMatches and show up here.
    EXPECT_TRUE(ftsMatches(QStringLiteral("harbour")).isEmpty());
    EXPECT_TRUE(ftsMatches(QStringLiteral("meadow")).isEmpty());
    EXPECT_EQ(ftsMatches(QStringLiteral("lighthouse")), QStringList{"lighthouse"});
}

TEST_F(DatabaseSchema, opening_another_file_closes_the_first_and_closing_clears_both_fields) {
    // Created before the first open, so that its message is captured as well.
    ConsoleCapture console;
    openDatabase();
    const QUrl second = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("other/quarn.sqlite")));
    // The first file is still open, and the folder named other does not exist yet; the call has to
    // deal with both.
    ASSERT_TRUE(database.openDatabase(second));
    EXPECT_EQ(database.currentDatabaseURL(), second);
    EXPECT_EQ(database.dbPool()->path(), second.toLocalFile());

    ASSERT_TRUE(database.closeDatabase());
    EXPECT_FALSE(database.isOpen());
    EXPECT_FALSE(database.currentDatabaseURL());
    EXPECT_TRUE(database.closeDatabase()); // nothing open: nothing happens, nothing printed
    // The closing message names no file, so its position is what matters: the first database is
    // closed before the second reports that it is open. The second close adds no line.
    EXPECT_EQ(
        console.lines(),
        (QStringList{"📀 Database initialized at: " + databasePath(), "📀 Database connection closed",
                     "📀 Database initialized at: " + second.toLocalFile(), "📀 Database connection closed"}));
}

TEST_F(DatabaseSchema, a_database_file_that_cannot_be_written_fails_to_open_naming_the_file) {
    // Opening and closing once leaves a complete database at the path, so the later failure can
    // come only from the permissions and not from a missing file.
    openDatabase();
    ASSERT_TRUE(database.closeDatabase());
    ASSERT_TRUE(QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The folder stays writable: only the file is read-only.
    ASSERT_TRUE(QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::WriteGroup |
                                                           QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::WriteOther | QFile::ExeOther));
    // Declared outside the block so the result outlives ordinaryUser. It starts as a success, so
    // the check for failure below passes only if the open really returned an error.
    VoidResult opened = success();
    {
        // Permission bits do not stop root, which could write to the file regardless. The extra
        // block limits this object to the one call that needs it.
        const storagetest::AsOrdinaryUser ordinaryUser;
        opened = database.openDatabase(databaseURL());
    }
    ASSERT_FALSE(opened);
    // SQLite's own text for this error names no file, so the path has to be added to the message
    // for the user to know which file is meant.
    EXPECT_TRUE(opened.error().contains(databasePath())) << opened.error().toStdString();
    EXPECT_TRUE(opened.error().contains(QStringLiteral("read-only"))) << opened.error().toStdString();
    EXPECT_FALSE(database.isOpen());
}

TEST_F(DatabaseSchema, file_that_is_no_database_fails_to_open) {
    QFile garbage(databasePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The file must have content, since SQLite treats an empty one as a new database. 4096 bytes
    // is more than its 100-byte header, so the wrong header text is what gives the file away.
    garbage.write(QByteArray(4096, 'x'));
    // QFile buffers writes; closing puts the bytes on disk before SQLite reads them.
    garbage.close();
    const VoidResult opened = database.openDatabase(databaseURL());
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().contains(QStringLiteral("not a database"))) << opened.error().toStdString();
    EXPECT_FALSE(database.isOpen());
}
