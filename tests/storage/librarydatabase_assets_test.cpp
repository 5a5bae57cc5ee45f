/*
 * Runs the asset part of the library database against a real file: storing, reading, updating and
 * deleting assets, their folder and tag links, embeddings, the full-text index and the journal of
 * asset files. Tests write through the database object and then look twice, at the assets it reads
 * back and at the raw columns through SQL, so that an encoder and a decoder that are wrong in the
 * same way do not cancel out. Unusual rows are planted with SQL. The journal tests open the
 * library again, since noted files are handed out after an open. Lists are sorted before
 * comparison where several assets come back.
 */
#include "databasefixture.h"

#include "platform/consolecapture.h"
#include "support/sampleasset.h"

#include <QTimeZone>

#include <algorithm>

using namespace tarvel;

namespace {

// Dereferences the parse result unchecked, so the text has to be a valid UUID.
Uuid fixedId(const char *text) {
    return *Uuid::parse(QString::fromLatin1(text));
}

// Sets an id, a name, a path and the two dates and leaves the rest at its defaults. The id is new
// on each call, but the path follows from the name: "Logo" gives 2025/03/Logo.png, so two assets
// of one name share a path.
Asset sparseAsset(const QString &name) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.filePath = QStringLiteral("2025/03/") + name + QStringLiteral(".png");
    asset.dateAdded = storagetest::sampleDateAdded;
    asset.dateModified = storagetest::sampleDateAdded;
    return asset;
}

// Every stored field set to something other than its default. The processing time is held in memory
// only, so it is left out; a space in the source URL shows how the column encodes it.
Asset fullAsset() {
    Asset asset = test::sampleAsset();
    asset.aiProcessingTime.reset();
    asset.sourceURL = QUrl(QStringLiteral("https://example.com/a path?q=1"));
    asset.analysisFailure =
        AnalysisFailure{QStringLiteral("Analysis failed: HTTP 400: refused"), AnalysisFailure::Cause::file,
                        QStringLiteral("qwen3-vl-2b-q4"), 4096, 1740000000123};
    return asset;
}

// Links are sets; the database returns them in id order.
Asset withSortedLinks(Asset asset) {
    // Works on its own copy, so the caller's asset keeps its order. Both sides of a comparison go
    // through here when they may differ in link order.
    std::sort(asset.folderIDs.begin(), asset.folderIDs.end());
    std::sort(asset.tagIDs.begin(), asset.tagIDs.end());
    return asset;
}

class AssetStorage : public storagetest::DatabaseFixture {
protected:
    // Each test starts with an open library. Tests that need it closed or opened again do so
    // themselves.
    void SetUp() override { openDatabase(); }

    // A failed read is recorded as a test failure and gives an empty list. The test goes on after
    // that, which is why callers check the size before they touch an element, or use value(0).
    QList<Asset> fetchAll() {
        Result<AssetList> assets = database.fetchAllAssets();
        EXPECT_TRUE(assets) << assets.error().toStdString();
        return assets ? assets->toList() : QList<Asset>();
    }

    void insert(const Asset &asset) {
        const VoidResult inserted = database.insertAsset(asset);
        // ASSERT leaves this helper only. The calling test continues, with the failure recorded.
        ASSERT_TRUE(inserted) << inserted.error().toStdString();
    }

    QStringList ftsMatches(const QString &word) {
        // The index is joined to its asset by rowid, and the word is bound as a parameter, so it
        // needs no SQL quoting, though MATCH still reads it as a query.
        return queryRows(QStringLiteral("SELECT a.name FROM assets_fts f JOIN assets a ON a.rowid = f.rowid "
                                        "WHERE assets_fts MATCH ? ORDER BY a.name"),
                         {word});
    }
};

} // namespace

TEST_F(AssetStorage, asset_with_every_field_set_reads_back_equal) {
    Asset asset = fullAsset();
    asset.aiProcessingTime = 12.5; // memory only
    insert(asset);

    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    Asset expected = withSortedLinks(asset);
    // The asset written still carries 12.5, so equality here shows that the value was dropped on
    // the way to the file.
    expected.aiProcessingTime.reset();
    EXPECT_EQ(withSortedLinks(back.first()), expected);
    // Besides the link table, the older folderID column is filled with the first folder of the
    // list.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT folderID FROM assets")),
              QStringList{asset.folderIDs.first().toString()});
}

TEST_F(AssetStorage, sparse_asset_reads_back_equal_with_its_absent_fields_absent) {
    const Asset asset = sparseAsset(QStringLiteral("Logo"));
    insert(asset);
    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first(), asset);
    // Absent scalar values are NULL, while empty lists are written as the text [], so a reader has
    // to accept both kinds of empty.
    EXPECT_EQ(
        queryRows(QStringLiteral("SELECT folderID, embedding, colorPalette, uiElementTagsJSON FROM assets")),
        QStringList{"NULL|NULL|[]|[]"});
}

TEST_F(AssetStorage, columns_hold_the_documented_text_forms) {
    Asset asset = fullAsset();
    // A time given in another zone is stored as UTC, to the millisecond.
    asset.dateAdded = QDateTime(QDate(2025, 3, 1), QTime(14, 34, 56, 7), QTimeZone(2 * 3600));
    insert(asset);
    // 14:34:56.007 two hours ahead of UTC has to appear as 12:34:56.007. The space in the URL is
    // stored as %20, the slash in "a/b" is escaped as the JSON encoder does it, and the confidence
    // is kept as text although the embedding is a blob.
    EXPECT_EQ(
        queryRows(
            QStringLiteral("SELECT dateAdded, fileType, isFavorite, colorPalette, aiComponentsCoreJSON, "
                           "sourceURL, typeof(embedding), typeof(aiConfidence), id FROM assets")),
        QStringList{QStringLiteral("2025-03-01 12:34:56.007|video|1|[\"#FF0000\",\"#00FF00\"]|"
                                   "[\"button\",\"a\\/b\"]|https://example.com/a%20path?q=1|blob|text|") +
                    asset.id.toString()});
    // Looked at in fragments, so the order of the keys inside an object is left open.
    const QString tags = queryRows(QStringLiteral("SELECT uiElementTagsJSON FROM assets")).value(0);
    EXPECT_TRUE(tags.contains(QStringLiteral("\"confidence\":\"high\""))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("\"score\":0.625"))) << tags.toStdString();
}

TEST_F(AssetStorage, update_rewrites_row_and_links_and_removing_the_last_folder_clears_the_legacy_column) {
    Asset asset = fullAsset();
    insert(asset);
    asset.name = QStringLiteral("Renamed");
    asset.folderIDs.clear();
    // Keeps the second tag alone, so the update has to remove links as well as write them.
    asset.tagIDs = {asset.tagIDs.at(1)};
    asset.embedding.reset();
    asset.aiCaption.reset();
    ASSERT_TRUE(database.updateAsset(asset));

    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    // Compared without sorting: there is no folder link left and a single tag link, so order
    // cannot differ.
    EXPECT_EQ(back.first(), asset);
    EXPECT_EQ(queryRows(QStringLiteral("SELECT folderID FROM assets")), QStringList{"NULL"});
    EXPECT_TRUE(queryRows(QStringLiteral("SELECT * FROM assetFolders")).isEmpty());
}

TEST_F(AssetStorage, update_of_an_asset_never_stored_fails_and_touches_no_links) {
    const Asset stranger = fullAsset();
    // Plants a link under an id that has no row. An update that replaced the links before noticing
    // the missing row would delete this one and write the links of the stranger, which the count
    // at the end would reveal unless all of it was undone.
    const QString strayLink = QStringLiteral("INSERT INTO assetTags (assetID, tagID) VALUES ('%1', '%2')")
                                  .arg(stranger.id.toString(), Uuid::create().toString());
    runSql({strayLink});
    const VoidResult updated = database.updateAsset(stranger);
    ASSERT_FALSE(updated);
    // The prefix is enough, since the rest of the message is not fixed here.
    EXPECT_TRUE(updated.error().startsWith(QStringLiteral("Key not found in table assets")))
        << updated.error().toStdString();
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assetTags")), QStringList{"1"});
}

TEST_F(AssetStorage, inserting_an_existing_id_fails_and_stores_nothing_of_the_second_write) {
    const Asset first = sparseAsset(QStringLiteral("First"));
    insert(first);
    Asset second = fullAsset();
    // The second asset shares nothing but the id with the first and brings tags of its own. A
    // count of zero tag links at the end therefore shows that no part of it was stored.
    second.id = first.id;
    const VoidResult inserted = database.insertAsset(second);
    ASSERT_FALSE(inserted);
    EXPECT_TRUE(inserted.error().contains(QStringLiteral("UNIQUE constraint failed: assets.id")));
    EXPECT_EQ(fetchAll(), QList<Asset>{first});
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assetTags")), QStringList{"0"});
}

TEST_F(AssetStorage, an_id_listed_twice_is_linked_once) {
    Asset asset = sparseAsset(QStringLiteral("Twice"));
    const Uuid folder = Uuid::create();
    const Uuid tag = Uuid::create();
    asset.folderIDs = {folder, folder};
    asset.tagIDs = {tag, tag};
    insert(asset);
    // Insert and update both receive the doubled lists, so both ways of writing links have to cope
    // with the repeated id.
    ASSERT_TRUE(database.updateAsset(asset));
    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().folderIDs, QList<Uuid>{folder});
    EXPECT_EQ(back.first().tagIDs, QList<Uuid>{tag});
}

TEST_F(AssetStorage, asset_filed_before_the_join_table_reads_back_with_its_legacy_folder) {
    Asset asset = sparseAsset(QStringLiteral("Old"));
    const Uuid folder = Uuid::create();
    insert(asset);
    // A sparse asset has no folder links, so after this statement the old column alone says where
    // it is filed. The library is not opened again before the read, so the folder has to come from
    // the read itself and not from the copying done at an open.
    runSql({QStringLiteral("UPDATE assets SET folderID = '%1'").arg(folder.toString())});
    EXPECT_EQ(fetchAll().value(0).folderIDs, QList<Uuid>{folder});
}

TEST_F(AssetStorage, source_url_stored_in_another_form_reads_as_the_url_and_is_written_back_encoded) {
    Asset asset = fullAsset();
    insert(asset);
    // Differs from the form the database writes in the case of scheme and host. QUrl puts both in
    // lower case, so the two addresses compare equal.
    runSql({QStringLiteral("UPDATE assets SET sourceURL = 'HTTPS://Example.COM/a%20path?q=1'")});
    const Asset read = fetchAll().value(0);
    EXPECT_EQ(read.sourceURL, QUrl(QStringLiteral("https://example.com/a path?q=1")));
    EXPECT_EQ(read.sourceURL, asset.sourceURL);
    // Writing back the asset just read is what replaces the odd spelling in the column. Reading
    // alone is not asked to change it.
    ASSERT_TRUE(database.updateAsset(read));
    EXPECT_EQ(queryRows(QStringLiteral("SELECT sourceURL FROM assets")),
              QStringList{QStringLiteral("https://example.com/a%20path?q=1")});
}

// A stored address reads back as QUrl reads it strictly: its fully encoded form, or none when invalid.
class StoredSourceUrls : public AssetStorage, public ::testing::WithParamInterface<const char *> {};

TEST_P(StoredSourceUrls, read_back_as_qurl_reads_them) {
    insert(sparseAsset(QStringLiteral("Captured")));
    const QString stored = QString::fromUtf8(GetParam());
    // Doubles single quotes for the SQL literal, so it's becomes it''s. The replacement runs on a
    // copy because QString::replace changes its object and the original text is needed below.
    runSql({QStringLiteral("UPDATE assets SET sourceURL = '%1'")
                .arg(QString(stored).replace(QStringLiteral("'"), QStringLiteral("''")))});
    const QUrl url(stored, QUrl::StrictMode);
    // An empty text counts as no address, just like one that QUrl finds invalid. The expectation
    // is computed, so the table below lists inputs alone.
    const OptionalUrl expected = url.isValid() && !url.isEmpty() ? OptionalUrl(url) : OptionalUrl();
    const OptionalUrl read = fetchAll().value(0).sourceURL;
    EXPECT_EQ(read, expected);
    // The encoded text is compared as well, so the spelling kept beside the value has to agree
    // too.
    EXPECT_EQ(read.encodedText(), expected.encodedText());
}

// The literal with "cher" is split because a hex escape in C++ takes as many hex digits as follow,
// and the c would become part of \xBC. The n in the literal before it is no hex digit, so that one
// needs no split. Port 99999 lies above 65535, the highest port, and makes its address invalid.
INSTANTIATE_TEST_SUITE_P(Texts, StoredSourceUrls,
                         ::testing::Values("https://shop.example.com/checkout?step=12",
                                           "http://localhost:8080/a/b;c=d?x=1&y=2#top",
                                           "https://example.com/a%20path?q=%22quoted%22",
                                           "https://example.com", "https://example.com/it's",
                                           "HTTPS://Example.COM/a%20path?q=1", "https://example.com/a path",
                                           "https://example.com/%7e%2f", "https://example.com:080/",
                                           "https://127.1/", "https://de.wikipedia.org/wiki/M\xC3\xBCnchen",
                                           "https://b\xC3\xBC" "cher.example/", "https://example.com/#a#b",
                                           "mailto:someone@example.com", "https://example.com:99999/",
                                           "not a url", ""));

// An optional text given in one state, and the column text quote() shows for it: NULL for none, '' for an
// empty text (a null QString put in counts as one), the quoted text otherwise.
struct StoredOptionalText {
    const char *name;
    // Two layers of nothing: std::nullopt means no text was given, while a null QString is a given
    // text that happens to be empty.
    std::optional<QString> given;
    const char *quoted;
};

void PrintTo(const StoredOptionalText &state, std::ostream *out) {
    *out << state.name;
}

class StoredOptionalTexts : public AssetStorage, public ::testing::WithParamInterface<StoredOptionalText> {};

TEST_P(StoredOptionalTexts, keep_none_and_the_empty_text_apart_in_the_column_and_read_back) {
    Asset asset = sparseAsset(QStringLiteral("Captured"));
    // Goes through pointers to members, so all the listed fields take the same state and are
    // checked in one row.
    for (OptionalText Asset::*field : test::optionalTextFields)
        asset.*field = GetParam().given;
    insert(asset);

    QStringList quoted;
    // Builds one expected value for each listed field. The query below names its columns by hand,
    // so a field added to the shared list needs its column added there, or the two sides differ in
    // length.
    for (qsizetype i = 0; i < qsizetype(std::size(test::optionalTextFields)); ++i)
        quoted << QLatin1String(GetParam().quoted);
    // SQLite's quote() turns NULL into the word NULL and an empty text into two single quotes,
    // which keeps the two apart in a result made of text.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT quote(aiPlatform), quote(aiSurface), quote(aiScreenType), "
                                       "quote(aiContentSubtype), quote(aiColorScheme), quote(aiNavPattern), "
                                       "quote(aiCaption), quote(aiConfidence), quote(aiModelId), "
                                       "quote(sourceTitle) FROM assets")),
              QStringList{quoted.join(u'|')});
    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first(), asset);
    // Asks for the absence directly, so the check does not rest on how the equality of whole
    // assets treats an empty text.
    for (OptionalText Asset::*field : test::optionalTextFields)
        EXPECT_EQ(back.first().*field == std::nullopt, !GetParam().given);
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(States, StoredOptionalTexts,
                         ::testing::Values(StoredOptionalText{"absent", std::nullopt, "NULL"},
                                           StoredOptionalText{"present_null_text", QString(), "''"},
                                           StoredOptionalText{"present_empty_text", QStringLiteral(""), "''"},
                                           StoredOptionalText{"present_text", QStringLiteral("it's"),
                                                              "'it''s'"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A cause of a failed analysis and the word its column gives it.
struct StoredFailureCause {
    AnalysisFailure::Cause cause;
    const char *word;
};

void PrintTo(const StoredFailureCause &stored, std::ostream *out) {
    *out << stored.word;
}

class StoredFailureCauses : public AssetStorage, public ::testing::WithParamInterface<StoredFailureCause> {};

// What a failure is blamed on decides when the analysis is tried again by itself, after a relaunch too:
// each cause is written as its own word and reads back as itself.
TEST_P(StoredFailureCauses, each_cause_of_a_failed_analysis_is_written_as_its_word_and_reads_back) {
    Asset asset = sparseAsset(QStringLiteral("Failed"));
    asset.analysisFailure = AnalysisFailure{QStringLiteral("Analysis failed"), GetParam().cause,
                                            QStringLiteral("qwen3-vl-2b-q4"), 4096, 1740000000123};
    insert(asset);

    // Takes the word from the raw column with SQLite's JSON function. A round trip alone would
    // still pass if writer and reader had swapped two causes in the same way.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT json_extract(analysisFailureJSON, '$.cause') FROM assets")),
              QStringList{QLatin1String(GetParam().word)});
    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().analysisFailure, asset.analysisFailure);
}

// The stored word also serves as the test name, which works as long as it stays a plain word.
INSTANTIATE_TEST_SUITE_P(Causes, StoredFailureCauses,
                         ::testing::Values(StoredFailureCause{AnalysisFailure::Cause::model, "model"},
                                           StoredFailureCause{AnalysisFailure::Cause::file, "file"},
                                           StoredFailureCause{AnalysisFailure::Cause::server, "server"}),
                         [](const auto &info) { return std::string(info.param.word); });

struct UnreadableColumn {
    // Pasted behind "UPDATE assets SET" with no WHERE clause, so it has to be a complete
    // assignment and hits all rows. The test stores a single one.
    const char *assignment;
    const char *expectation; // which field reads empty or falls back
};

class AssetColumnFallbacks : public AssetStorage, public ::testing::WithParamInterface<UnreadableColumn> {};

TEST_P(AssetColumnFallbacks, bad_column_text_reads_as_the_fallback) {
    insert(fullAsset());
    // Starts from an asset with its fields filled, so an empty result shows that the bad text was
    // refused and not that there was nothing to read.
    runSql({QStringLiteral("UPDATE assets SET ") + QLatin1String(GetParam().assignment)});
    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    Asset expected = withSortedLinks(fullAsset());
    const Asset &read = back.first();
    const QString field = QLatin1String(GetParam().expectation);
    // The field is chosen by name at run time. A name missing from this chain ends in FAIL, so a
    // mistyped entry in the table cannot pass unnoticed.
    if (field == u"colorPalette")
        EXPECT_TRUE(read.colorPalette.isEmpty());
    else if (field == u"aiComponentsCore")
        EXPECT_TRUE(read.aiComponentsCore.isEmpty());
    else if (field == u"uiElementTags")
        EXPECT_TRUE(read.uiElementTags.isEmpty());
    else if (field == u"highLevelTags")
        EXPECT_TRUE(read.highLevelTags.isEmpty());
    else if (field == u"sourceURL")
        EXPECT_FALSE(read.sourceURL);
    else if (field == u"fileType")
        EXPECT_EQ(read.fileType, FileType::image);
    else if (field == u"analysisFailure")
        EXPECT_EQ(read.analysisFailure, std::nullopt);
    else
        FAIL() << "unknown field " << GetParam().expectation;
    // Everything else still reads.
    EXPECT_EQ(read.name, expected.name);
    EXPECT_EQ(read.dateAdded, expected.dateAdded);
}

// A list with one bad element is dropped whole: the palette with "#FF0000" and 7 reads as empty,
// not as one colour. An unknown cause, "weather", discards the entire failure record although its
// other values are well formed. The unknown type "webp" falls back to image, which is visible
// because the stored asset is a video.
INSTANTIATE_TEST_SUITE_P(
    Columns, AssetColumnFallbacks,
    ::testing::Values(
        UnreadableColumn{"colorPalette = 'not json'", "colorPalette"},
        UnreadableColumn{"colorPalette = '[\"#FF0000\", 7]'", "colorPalette"},
        UnreadableColumn{"colorPalette = '{\"a\":1}'", "colorPalette"},
        UnreadableColumn{"aiComponentsCoreJSON = '[\"a\"'", "aiComponentsCore"},
        UnreadableColumn{"uiElementTagsJSON = '[{\"tag\":\"a\",\"score\":1,\"confidence\":\"high\"},"
                         "{\"tag\":\"b\",\"score\":1}]'",
                         "uiElementTags"},
        UnreadableColumn{"highLevelTagsJSON = '[{\"tag\":\"a\",\"score\":1,\"confidence\":\"High\"}]'",
                         "highLevelTags"},
        UnreadableColumn{"sourceURL = 'not a url'", "sourceURL"},
        UnreadableColumn{"sourceURL = ''", "sourceURL"}, UnreadableColumn{"fileType = 'webp'", "fileType"},
        UnreadableColumn{"analysisFailureJSON = 'not json'", "analysisFailure"},
        UnreadableColumn{"analysisFailureJSON = '{\"reason\":\"x\",\"cause\":\"weather\",\"modelId\":\"\","
                         "\"fileSize\":1,\"fileModifiedAtMs\":2}'",
                         "analysisFailure"}));

TEST_F(AssetStorage, rows_that_cannot_be_assets_are_skipped_and_the_rest_load) {
    const Asset good = sparseAsset(QStringLiteral("Good"));
    insert(good);
    // Each of the two rows has one unreadable value, the id in the first and dateAdded in the
    // second, so the expected messages can be told apart.
    runSql(
        {QStringLiteral("INSERT INTO assets (id, name, fileType, filePath, dateAdded, dateModified) "
                        "VALUES ('not-a-uuid', 'Bad id', 'image', 'x.png', '2025-01-01 00:00:00.000', "
                        "'2025-01-01 00:00:00.000')"),
         QStringLiteral("INSERT INTO assets (id, name, fileType, filePath, dateAdded, dateModified) "
                        "VALUES ('%1', 'Bad date', 'image', 'y.png', 'yesterday', '2025-01-01 00:00:00.000')")
             .arg(Uuid::create().toString())});
    // Has to exist before the fetch, because the messages are written while the rows are read.
    ConsoleCapture console;
    EXPECT_EQ(fetchAll(), QList<Asset>{good});
    // The full list of lines is compared, so a further warning, for instance one about the good
    // row, would fail the test too.
    EXPECT_EQ(
        console.lines(),
        (QStringList{"⚠️ Skipped an unreadable row of assets: id \"not-a-uuid\" is not a UUID",
                     "⚠️ Skipped an unreadable row of assets: dateAdded \"yesterday\" is not a date"}));
}

TEST_F(AssetStorage, nothing_open_means_writes_succeed_without_effect_and_reads_are_empty) {
    ASSERT_TRUE(database.closeDatabase());
    EXPECT_TRUE(database.insertAsset(fullAsset()));
    EXPECT_TRUE(database.updateAsset(fullAsset()));
    EXPECT_TRUE(database.deleteAssets({Uuid::create()}));
    const Result<AssetList> assets = database.fetchAllAssets();
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->isEmpty());
    // Reads the file itself while the library is closed, and so shows that the writes reported as
    // successful stored nothing.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assets")), QStringList{"0"});
}

TEST_F(AssetStorage, asset_with_an_invalid_date_is_refused) {
    Asset asset = sparseAsset(QStringLiteral("Undated"));
    // A default QDateTime is invalid, so there is no text that could be stored for it.
    asset.dateModified = QDateTime();
    const VoidResult inserted = database.insertAsset(asset);
    ASSERT_FALSE(inserted);
    // The message has to name the column at fault. dateAdded is valid here, which makes
    // dateModified the one to report.
    EXPECT_TRUE(inserted.error().contains(QStringLiteral("dateModified")));
    EXPECT_TRUE(fetchAll().isEmpty());
}

// Two assets are stored, one is changed by the narrow update calls and the other deleted. The
// changes are then repeated on the copy in memory, and comparing whole assets shows that no other
// field moved.
TEST_F(AssetStorage, hash_embedding_and_delete_change_only_what_they_name) {
    Asset kept = sparseAsset(QStringLiteral("Kept"));
    Asset dropped = fullAsset();
    insert(kept);
    insert(dropped);
    const QByteArray vector(16, '\x01');
    ASSERT_TRUE(database.updateFileHash(kept.id, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")));
    ASSERT_TRUE(database.updateEmbedding(kept.id, vector));
    ASSERT_TRUE(database.deleteAssets({dropped.id}));
    // Unknown ids are no error.
    EXPECT_TRUE(database.updateFileHash(Uuid::create(), QStringLiteral("x")));
    EXPECT_TRUE(database.deleteAssets({Uuid::create()}));

    kept.fileHash = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    kept.embedding = vector;
    EXPECT_EQ(fetchAll(), QList<Asset>{kept});
    // The sparse asset has no tags, so any link left here would belong to the deleted one.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assetTags")), QStringList{"0"});
}

TEST_F(AssetStorage, digests_of_several_assets_are_stored_in_one_write) {
    Asset first = sparseAsset(QStringLiteral("First"));
    Asset second = sparseAsset(QStringLiteral("Second"));
    Asset untouched = sparseAsset(QStringLiteral("Untouched"));
    for (const Asset &asset : {first, second, untouched})
        insert(asset);

    // The unknown id stands between the two known ones, so the second digest is stored only if the
    // write carries on past it.
    ASSERT_TRUE(database.updateFileHashes({{first.id, QStringLiteral("11111111111111111111111111111111")},
                                           {Uuid::create(), QStringLiteral("unknown ids are passed over")},
                                           {second.id, QStringLiteral("22222222222222222222222222222222")}}));

    first.fileHash = QStringLiteral("11111111111111111111111111111111");
    second.fileHash = QStringLiteral("22222222222222222222222222222222");
    QList<Asset> stored = fetchAll();
    // Sorted by name because the ids are random and no order of the fetched rows is assumed.
    std::sort(stored.begin(), stored.end(), [](const Asset &a, const Asset &b) { return a.name < b.name; });
    EXPECT_EQ(stored, (QList<Asset>{first, second, untouched}));
}

TEST_F(AssetStorage, embeddings_come_only_from_assets_outside_the_trash_that_have_one) {
    Asset withVector = sparseAsset(QStringLiteral("A"));
    withVector.embedding = QByteArray(12, '\x02');
    // Copied from the first asset, embedding included, so that apart from the new id the trash
    // flag is the one difference that can keep it out of the result.
    Asset trashed = withVector;
    trashed.id = Uuid::create();
    trashed.isInTrash = true;
    Asset without = sparseAsset(QStringLiteral("C"));
    Asset emptyVector = sparseAsset(QStringLiteral("D"));
    // A present but empty embedding, which is not the same as none: this asset is expected in the
    // result with zero bytes, the one named "C" is not.
    emptyVector.embedding = QByteArray();
    for (const Asset &asset : {withVector, trashed, without, emptyVector})
        insert(asset);

    const Result<QList<std::pair<Uuid, QByteArray>>> pairs = database.fetchEmbeddings();
    ASSERT_TRUE(pairs);
    QList<std::pair<Uuid, QByteArray>> sorted = *pairs;
    // Pairs sort by id first. The ids are random, so both lists are put in the same order before
    // they are compared.
    std::sort(sorted.begin(), sorted.end());
    QList<std::pair<Uuid, QByteArray>> expected{{withVector.id, *withVector.embedding}, {emptyVector.id, {}}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(AssetStorage, full_text_index_follows_inserts_updates_and_deletes) {
    Asset asset = sparseAsset(QStringLiteral("harbour"));
    asset.aiCaption = QStringLiteral("fishing boats");
    insert(asset);
    // The word occurs in the caption and not in the name, so a match shows that captions are
    // indexed as well.
    EXPECT_EQ(ftsMatches(QStringLiteral("boats")), QStringList{"harbour"});

    asset.name = QStringLiteral("lighthouse");
    ASSERT_TRUE(database.updateAsset(asset));
    // Changes a column that holds no searchable text. The index has to be right after such a write
    // too, which the queries below check.
    ASSERT_TRUE(database.updateEmbedding(asset.id, QByteArray(8, '\0')));
    EXPECT_TRUE(ftsMatches(QStringLiteral("harbour")).isEmpty());
    EXPECT_EQ(ftsMatches(QStringLiteral("lighthouse")), QStringList{"lighthouse"});

    ASSERT_TRUE(database.deleteAssets({asset.id}));
    EXPECT_TRUE(ftsMatches(QStringLiteral("boats")).isEmpty());
    // SQLite takes this as a command to its full-text table, not as a row to store. It verifies
    // the index and reports an error if it finds damage.
    runSql({QStringLiteral("INSERT INTO assets_fts(assets_fts) VALUES('integrity-check')")});
}

TEST_F(AssetStorage, links_of_other_and_deleted_assets_stay_apart) {
    Asset first = sparseAsset(QStringLiteral("First"));
    Asset second = sparseAsset(QStringLiteral("Second"));
    // The higher id comes first on purpose, so that a read sorted by id would give a different
    // list from one in the order of writing.
    first.tagIDs = {fixedId("00000000-0000-4000-8000-000000000002"),
                    fixedId("00000000-0000-4000-8000-000000000001")};
    second.tagIDs = {fixedId("00000000-0000-4000-8000-000000000001")};
    insert(first);
    insert(second);
    // A link to an asset that is gone, and a link whose tag id is no UUID.
    runSql({QStringLiteral("INSERT INTO assetTags VALUES ('%1', '%2')")
                .arg(Uuid::create().toString(), Uuid::create().toString()),
            QStringLiteral("INSERT INTO assetTags VALUES ('%1', 'garbage')").arg(second.id.toString())});

    QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 2);
    std::sort(back.begin(), back.end(), [](const Asset &a, const Asset &b) { return a.name < b.name; });
    // In the order they were written, not in the order of their ids.
    EXPECT_EQ(back.at(0).tagIDs, (QList<Uuid>{fixedId("00000000-0000-4000-8000-000000000002"),
                                              fixedId("00000000-0000-4000-8000-000000000001")}));
    // The link with the unreadable tag id is left out, and the asset keeps its other tag.
    EXPECT_EQ(back.at(1).tagIDs, QList<Uuid>{fixedId("00000000-0000-4000-8000-000000000001")});
}

TEST_F(AssetStorage, several_assets_are_stored_together_or_not_at_all) {
    const Asset first = fullAsset();
    const Asset second = sparseAsset(QStringLiteral("Second"));
    Asset clash = sparseAsset(QStringLiteral("Clash"));
    // The clash comes last in the list, so the first two assets are already written when it fails
    // and have to be undone with it.
    clash.id = first.id;
    EXPECT_FALSE(database.insertAssets({first, second, clash}));
    EXPECT_TRUE(fetchAll().isEmpty());
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assetTags")), QStringList{"0"});

    // Storing the same two assets again would meet a duplicate id if the failed attempt had left
    // either of them behind.
    ASSERT_TRUE(database.insertAssets({first, second}));
    EXPECT_EQ(fetchAll().size(), 2);
}

TEST_F(AssetStorage, rows_and_links_that_spell_an_id_in_lower_case_are_refused_never_taken_for_its_asset) {
    // Rows written by another hand: one asset's id in lower case, the same id again in upper case, with
    // links in both texts; another asset in the canonical text with a link in lower case. An asset is
    // deleted and linked by its id's exact text, so a row in another spelling would be deleted in the
    // name of the canonical one, or lend it its links.
    const QString lowerID = QStringLiteral("0000000a-0000-4000-8000-00000000000b");
    const QString upperID = QStringLiteral("0000000C-0000-4000-8000-00000000000D");
    const QString tagA = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const QString tagB = QStringLiteral("00000000-0000-4000-8000-000000000002");
    // The name fills two places, the name column and the path, so "Upper" is stored with the path
    // Upper.png.
    const QString values = QStringLiteral("INSERT INTO assets (id, name, fileType, filePath, fileHash, fileSize, "
                                          "width, height, isFavorite, isInTrash, notes, rating, dateAdded, "
                                          "dateModified) VALUES ('%1', '%2', 'image', '%2.png', '', 0, 0, 0, 0, 0, "
                                          "'', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000')");
    // The rows hold the first id in lower case alone and the second id in both spellings, and both
    // ids have a tag link in each spelling. Of all this, the row "Upper" with tagB is the one pair
    // written in canonical text throughout, so it alone may come back.
    runSql({values.arg(lowerID, QStringLiteral("Lower")), values.arg(upperID, QStringLiteral("Upper")),
            values.arg(upperID.toLower(), QStringLiteral("UpperInLowerCase")),
            QStringLiteral("INSERT INTO assetTags VALUES ('%1', '%2')").arg(lowerID, tagA),
            QStringLiteral("INSERT INTO assetTags VALUES ('%1', '%2')").arg(lowerID.toUpper(), tagB),
            QStringLiteral("INSERT INTO assetTags VALUES ('%1', '%2')").arg(upperID, tagB),
            QStringLiteral("INSERT INTO assetTags VALUES ('%1', '%2')").arg(upperID.toLower(), tagA),
            QStringLiteral("UPDATE assets SET embedding = x'0102' WHERE name = 'UpperInLowerCase'")});

    const QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.at(0).name, QStringLiteral("Upper"));
    EXPECT_EQ(back.at(0).tagIDs, QList<Uuid>{*Uuid::parse(tagB)});
    // The embedding was planted on the lower-case row, so a result here would mean that its bytes
    // were handed out under the id of "Upper".
    EXPECT_EQ(database.fetchEmbeddings().value().size(), 0) << "nor is its embedding another asset's";
}

TEST_F(AssetStorage, loaded_embeddings_hold_the_stored_bytes_in_one_shared_block) {
    Asset first = sparseAsset(QStringLiteral("First"));
    first.embedding = QByteArray(3072, 'a');
    Asset second = sparseAsset(QStringLiteral("Second"));
    // One byte shorter than the first and filled with another letter, so a wrong offset or length
    // within the shared block would show in the comparisons below.
    second.embedding = QByteArray(3071, 'b');
    Asset empty = sparseAsset(QStringLiteral("Third"));
    empty.embedding = QByteArray();
    ASSERT_TRUE(database.insertAssets({first, second, empty}));

    QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 3);
    std::sort(back.begin(), back.end(), [](const Asset &a, const Asset &b) { return a.name < b.name; });
    EXPECT_EQ(back.at(0), first);
    EXPECT_EQ(back.at(1), second);
    EXPECT_EQ(back.at(2), empty);
    // Compares the headers of the two allocations, not the addresses of the data, which differ
    // when two arrays are slices of one block. The same header means that both keep the same block
    // alive.
    EXPECT_EQ(back[0].embedding->data_ptr().d_ptr(), back[1].embedding->data_ptr().d_ptr());
}

// The labels are the classifier's, out of a fixed vocabulary, so that pictures of a kind carry the same
// text: a load holds it once for them all, and a text of its own still reads back as stored.
TEST_F(AssetStorage, assets_with_the_same_labels_share_one_text_once_loaded) {
    const QString shared = QStringLiteral("screenshot, user interface, text, web page, button");
    QList<Asset> assets;
    for (const QString &name : {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}) {
        Asset asset = sparseAsset(name);
        asset.aiLabels = shared;
        assets.append(asset);
    }
    Asset other = sparseAsset(QStringLiteral("Fourth"));
    other.aiLabels = QStringLiteral("photograph, outdoor");
    assets.append(other);
    ASSERT_TRUE(database.insertAssets(assets));

    QList<Asset> back = fetchAll();
    ASSERT_EQ(back.size(), 4);
    // By name the order is First, Fourth, Second, Third, so the asset with labels of its own sits
    // at index 1 and the three that share a text at 0, 2 and 3.
    std::sort(back.begin(), back.end(), [](const Asset &a, const Asset &b) { return a.name < b.name; });
    EXPECT_EQ(back.at(0), assets.at(0));
    EXPECT_EQ(back.at(1), other);
    EXPECT_EQ(back.at(2), assets.at(1));
    EXPECT_EQ(back.at(3), assets.at(2));
    // Equal addresses mean one buffer. Comparing the strings would pass for separate copies as
    // well.
    EXPECT_EQ(back[0].aiLabels.constData(), back[2].aiLabels.constData());
    EXPECT_EQ(back[0].aiLabels.constData(), back[3].aiLabels.constData());
    EXPECT_NE(back[0].aiLabels.constData(), back[1].aiLabels.constData());
}

// The journal of files on their way in or out: what the next open finds unclaimed is what a process that
// ended between a note and its row (an import) or between the rows and the files (a deletion) left.
TEST_F(AssetStorage, the_open_finds_the_noted_files_that_no_row_claims) {
    const Asset imported = sparseAsset(QStringLiteral("Imported"));
    const Asset cutShort = sparseAsset(QStringLiteral("Cut short"));
    const Asset deleted = sparseAsset(QStringLiteral("Deleted"));
    Asset sharing = sparseAsset(QStringLiteral("Sharing"));
    Asset deletedSharing = sparseAsset(QStringLiteral("Deleted sharing"));
    // Two rows now point at one file and the second of them gets deleted, which leaves a note for
    // a file that a living row still uses.
    deletedSharing.filePath = sharing.filePath;
    for (const Asset &asset : {imported, cutShort})
        ASSERT_TRUE(database.noteImportedAssetFiles(databaseURL(), asset.id, asset.filePath));
    // The row arrives after its note and settles it, so this import must not turn up later. "Cut
    // short" never gets a row and stands for an import that broke off in between.
    ASSERT_TRUE(database.insertAssetInto(databaseURL(), imported, QStringLiteral("cap-1")));
    for (const Asset &asset : {deleted, sharing, deletedSharing})
        insert(asset);
    // The random id belongs to no row and must leave no note behind. The list expected after the
    // next open has no entry for it.
    ASSERT_TRUE(database.deleteAssets({deleted.id, deletedSharing.id, Uuid::create()}));
    EXPECT_EQ(database.takeUnclaimedAssetFiles(), AssetFilesAtOpen()) << "found only by an open";

    openDatabase();
    AssetFilesAtOpen found = database.takeUnclaimedAssetFiles();
    // By path the order is Cut short, Deleted, Sharing. The last is the note of the deleted asset
    // that used the file of "Sharing".
    std::sort(found.unclaimed.begin(), found.unclaimed.end(),
              [](const UnclaimedAssetFile &a, const UnclaimedAssetFile &b) { return a.filePath < b.filePath; });
    const auto note = [](const Asset &asset, const QString &filePath) {
        return UnclaimedAssetFile{asset.id, asset.id.toString(), filePath};
    };
    EXPECT_EQ(found.unclaimed, (QList<UnclaimedAssetFile>{note(cutShort, cutShort.filePath),
                                                          note(deleted, deleted.filePath),
                                                          note(deletedSharing, sharing.filePath)}));
    // Which of the noted files a row keeps is for the sweep to tell by the files themselves: the file of
    // "Deleted sharing" is the file of "Sharing".
    found.liveFilePaths.sort();
    // The paths of the rows that remain: the finished import and the asset that shared its file.
    // Paths of deleted rows are not among them.
    QStringList live{imported.filePath, sharing.filePath};
    live.sort();
    EXPECT_EQ(found.liveFilePaths, live);
    EXPECT_EQ(database.takeUnclaimedAssetFiles(), AssetFilesAtOpen()) << "handed out once";

    // Once the notes are dropped, the next open hands out a default value. That has no live paths
    // either, although two rows remain: they come along when there is something to settle.
    ASSERT_TRUE(database.forgetAssetFiles({cutShort.id, deleted.id, deletedSharing.id}));
    openDatabase();
    EXPECT_EQ(database.takeUnclaimedAssetFiles(), AssetFilesAtOpen());
}

// A rename stores its row with a note of where its file lies until it moves: the next open hands out a note
// whose row holds another path as a move to settle, and none once the move has cleared it or the row was
// written back.
TEST_F(AssetStorage, a_renamed_row_and_the_note_of_its_file_reach_the_next_open_together) {
    const Asset moved = sparseAsset(QStringLiteral("Moved"));
    const Asset unmoved = sparseAsset(QStringLiteral("Unmoved"));
    const Asset writtenBack = sparseAsset(QStringLiteral("Written back"));
    for (const Asset &asset : {moved, unmoved, writtenBack})
        insert(asset);
    // Makes the renamed copy: name and path change together, the id stays, so "Moved" goes to
    // 2025/03/Moved renamed.png.
    const auto renamed = [](Asset asset) {
        asset.name += QStringLiteral(" renamed");
        asset.filePath = QStringLiteral("2025/03/") + asset.name + QStringLiteral(".png");
        return asset;
    };
    // The last argument is the path before the rename, where the file still lies.
    for (const Asset &asset : {moved, unmoved, writtenBack})
        ASSERT_TRUE(database.renameAssetInto(databaseURL(), renamed(asset), asset.filePath));
    // The three assets now part ways: one has its move reported as done, one gets its old row
    // back, and "Unmoved" is left with its note open.
    ASSERT_TRUE(database.forgetMovedAssetFile(databaseURL(), moved.id, moved.filePath));
    ASSERT_TRUE(database.updateAssetInto(databaseURL(), writtenBack));
    const QUrl other = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("other.sqlite")));
    // Refused because the address given is not that of the open library, so a rename meant for one
    // library cannot land in another.
    EXPECT_FALSE(database.renameAssetInto(other, renamed(moved), moved.filePath)) << "another database's";

    openDatabase();
    const AssetFilesAtOpen found = database.takeUnclaimedAssetFiles();
    EXPECT_TRUE(found.unclaimed.isEmpty());
    // The entry holds the id, its text, the old path and then the new one from the row, which is
    // what is needed to finish the move.
    EXPECT_EQ(found.moved, (QList<MovedAssetFile>{
                               {unmoved.id, unmoved.id.toString(), unmoved.filePath, renamed(unmoved).filePath}}));
    // All three rows are live, whatever became of their notes. The paths are handed out here
    // because one move is still open.
    EXPECT_EQ(found.liveFilePaths.size(), 3);
}

TEST_F(AssetStorage, an_asset_imported_from_a_capture_is_found_by_the_capture_until_it_is_deleted) {
    const Asset captured = sparseAsset(QStringLiteral("Captured"));
    const Asset plain = sparseAsset(QStringLiteral("Plain"));
    // The third argument ties the asset to its capture. The asset stored next goes without one and
    // must not show up under any capture asked for here.
    ASSERT_TRUE(database.insertAssetInto(databaseURL(), captured, QStringLiteral("cap-1")));
    ASSERT_TRUE(database.insertAssetInto(databaseURL(), plain));
    EXPECT_EQ(database.assetsOfCapture(QStringLiteral("cap-1")).value(), QList<Uuid>{captured.id});
    EXPECT_TRUE(database.assetsOfCapture(QStringLiteral("cap-2")).value().isEmpty());

    ASSERT_TRUE(database.deleteAssets({captured.id}));
    // The tie goes with the asset, so after a deletion the capture counts as not imported.
    EXPECT_TRUE(database.assetsOfCapture(QStringLiteral("cap-1")).value().isEmpty());
}

TEST_F(AssetStorage, a_closed_database_takes_no_note_no_row_and_no_deletion) {
    const Asset asset = sparseAsset(QStringLiteral("Late"));
    insert(asset);
    // An address other than that of the library that is open, as a late caller would hold after a
    // switch. The calls below name the library they mean and fail when it is not the open one.
    const QUrl other = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("other.sqlite")));
    EXPECT_FALSE(database.noteImportedAssetFiles(other, Uuid::create(), QStringLiteral("2025/03/x.png")));
    EXPECT_FALSE(database.insertAssetInto(other, sparseAsset(QStringLiteral("Elsewhere"))));
    EXPECT_FALSE(database.deleteAssetsFrom(other, {asset.id}));
    EXPECT_EQ(fetchAll().size(), 1);
    // A deletion notes the files of its assets, so a refused one must leave the journal empty as
    // well as the row in place.
    EXPECT_EQ(queryRows(QStringLiteral("SELECT count(*) FROM assetFileJournal")), QStringList{"0"});
}
