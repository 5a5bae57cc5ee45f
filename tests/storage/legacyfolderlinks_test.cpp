/*
 * Checks what opening a library does to its link table when assets still name a folder in their
 * own folderID column. A case writes rows into a closed library, runs the copy statement by itself
 * inside a transaction that is rolled back, and keeps the resulting links as the expectation. The
 * library is then opened and must end with the same links in the same order. The order of the
 * steps matters, because the expectation has to be taken from the file as it was before that open.
 */
#include "databasefixture.h"

using namespace tarvel;

namespace {

// The single quotes are part of the text, so these constants go into a statement as they are and
// can be swapped for NULL or a CAST expression.
const char *const quotedAssetA = "'AAAAAAAA-0000-4000-8000-000000000001'";
const char *const quotedAssetB = "'BBBBBBBB-0000-4000-8000-000000000002'";
const char *const quotedFolderX = "'CCCCCCCC-0000-4000-8000-000000000003'";
const char *const quotedFolderY = "'DDDDDDDD-0000-4000-8000-000000000004'";

// An asset row with `id` and `folderID` given as SQL literals.
QString assetRow(const QString &id, const QString &folderID) {
    return QStringLiteral(
               "INSERT INTO assets (id, name, fileType, filePath, folderID, dateAdded, dateModified) "
               "VALUES (%1, 'asset', 'image', '2024/01/asset.png', %2, '2024-01-02 03:04:05.678', "
               "'2024-01-02 03:04:05.678')")
        .arg(id, folderID);
}

QString linkRow(const QString &assetID, const QString &folderID) {
    return QStringLiteral("INSERT INTO assetFolders (assetID, folderID) VALUES (%1, %2)")
        .arg(assetID, folderID);
}

QString lower(const char *literal) {
    return QString::fromLatin1(literal).toLower();
}

// Same bytes, other storage class: SQLite never treats a blob as equal to a text, so such an id
// does not match its twin written as text.
QString blob(const char *literal) {
    return QStringLiteral("CAST(%1 AS BLOB)").arg(QLatin1String(literal));
}

struct LegacyLinksCase {
    const char *name;
    QStringList rows; // written into a library of the current layout before it is opened again
};

// GoogleTest finds this overload by argument lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const LegacyLinksCase &c, std::ostream *out) {
    *out << c.name;
}

class LegacyFolderLinks : public storagetest::DatabaseFixture,
                          public ::testing::WithParamInterface<LegacyLinksCase> {
protected:
    // The link table, in the order its rows were written.
    static const inline QString linksQuery =
        QStringLiteral("SELECT assetID || '|' || folderID FROM assetFolders ORDER BY rowid");

    QStringList links() { return queryRows(linksQuery); }

    // The link table as the copy statement alone leaves it, run on the file as it is and rolled back.
    QStringList linksAfterTheCopyStatement() {
        // Opens a connection of its own, so the library has to be closed by the caller first.
        Result<SqliteConnection> db =
            SqliteConnection::open(databasePath(), SqliteConnection::Access::ReadWrite);
        EXPECT_TRUE(db) << db.error().toStdString();
        if (!db)
            return {};
        EXPECT_TRUE(db->execute(QStringLiteral("BEGIN")));
        const VoidResult copied = db->execute(LibraryDatabase::copyLegacyFolderLinks);
        EXPECT_TRUE(copied) << copied.error().toStdString();
        // Read before the rollback, on the same connection, which sees its own uncommitted rows.
        const Result<QStringList> rows = db->selectTexts(linksQuery);
        EXPECT_TRUE(rows) << rows.error().toStdString();
        EXPECT_TRUE(db->execute(QStringLiteral("ROLLBACK")));
        return rows ? *rows : QStringList();
    }
};

// The expected links come from the statement itself, not from a list written by hand, so the cases
// hold input rows alone. Rows are compared in rowid order, which makes the place of an added link
// count too.
TEST_P(LegacyFolderLinks, an_open_leaves_the_link_table_as_the_copy_statement_would) {
    // This first open creates the file and its tables, which the rows of the case need.
    openDatabase();
    ASSERT_TRUE(database.closeDatabase());
    runSql(GetParam().rows);
    const QStringList before = links();
    const QStringList expected = linksAfterTheCopyStatement();
    // Shows that the rollback took hold. Had the copied links stayed in the file, the open below
    // would find nothing to add and the final comparison would prove nothing.
    ASSERT_EQ(links(), before);

    openDatabase();
    EXPECT_EQ(links(), expected);
}

// In "one_legacy_link_missing" the folderID columns name A in X and B in Y while the link table
// holds B in Y alone. The later cases vary spelling, storage class and validity of the ids.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyFolderLinks,
    ::testing::Values(
        LegacyLinksCase{"no_asset_filed",
                        {assetRow(quotedAssetA, "NULL"), linkRow(quotedAssetA, quotedFolderX)}},
        LegacyLinksCase{"every_legacy_link_present",
                        {assetRow(quotedAssetA, quotedFolderX), assetRow(quotedAssetB, quotedFolderY),
                         linkRow(quotedAssetB, quotedFolderX), linkRow(quotedAssetA, quotedFolderX),
                         linkRow(quotedAssetB, quotedFolderY)}},
        LegacyLinksCase{"one_legacy_link_missing",
                        {assetRow(quotedAssetA, quotedFolderX), assetRow(quotedAssetB, quotedFolderY),
                         linkRow(quotedAssetB, quotedFolderY)}},
        LegacyLinksCase{"the_last_legacy_link_missing",
                        {assetRow(quotedAssetA, quotedFolderX), assetRow(quotedAssetB, quotedFolderY),
                         linkRow(quotedAssetA, quotedFolderX), linkRow(quotedAssetB, quotedFolderX)}},
        LegacyLinksCase{"link_to_the_folder_in_lower_case",
                        {assetRow(quotedAssetA, quotedFolderX), linkRow(quotedAssetA, lower(quotedFolderX))}},
        LegacyLinksCase{
            "asset_id_in_lower_case_on_both_sides",
            {assetRow(lower(quotedAssetA), quotedFolderX), linkRow(lower(quotedAssetA), quotedFolderX)}},
        LegacyLinksCase{"asset_id_stored_as_a_blob",
                        {assetRow(blob(quotedAssetA), quotedFolderX), linkRow(quotedAssetA, quotedFolderX)}},
        LegacyLinksCase{"link_stored_as_a_blob",
                        {assetRow(quotedAssetA, quotedFolderX), linkRow(blob(quotedAssetA), quotedFolderX)}},
        LegacyLinksCase{"folder_id_that_is_no_uuid",
                        {assetRow(quotedAssetA, "'garbage'"), linkRow(quotedAssetA, quotedFolderX)}},
        LegacyLinksCase{"asset_without_an_id",
                        {assetRow("NULL", quotedFolderX), linkRow(quotedAssetA, quotedFolderX)}}),
    [](const ::testing::TestParamInfo<LegacyLinksCase> &info) { return std::string(info.param.name); });

} // namespace
