#include "storage/librarydatabase.h"

#include "storage/legacyfolderlinks.h"

#include <QStringList>

namespace tarvel {

namespace {

// Runs each statement in order and stops at the first failure.
VoidResult executeAll(SqliteConnection &writer, const QStringList &statements) {
    for (const QString &statement : statements) {
        if (const VoidResult done = writer.execute(statement); !done)
            return done;
    }
    return success();
}

const QString createFolders = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS folders (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    parentID TEXT,
    sortOrder INTEGER NOT NULL DEFAULT 0,
    dateCreated DATETIME NOT NULL
))");

const QString createTags = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS tags (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color TEXT NOT NULL,
    dateCreated DATETIME NOT NULL
))");

// The first layout of the folders table carried a colour; folders have none any more.
const QStringList rebuildFoldersWithoutColor{
    QStringLiteral("    CREATE TABLE folders_new (\n"
                   "        id TEXT PRIMARY KEY,\n"
                   "        name TEXT NOT NULL,\n"
                   "        parentID TEXT,\n"
                   "        sortOrder INTEGER NOT NULL DEFAULT 0,\n"
                   "        dateCreated DATETIME NOT NULL\n"
                   "    )"),
    QStringLiteral("    INSERT INTO folders_new (id, name, parentID, sortOrder, dateCreated)\n"
                   "    SELECT id, name, parentID, sortOrder, dateCreated FROM folders"),
    QStringLiteral("DROP TABLE folders"),
    QStringLiteral("ALTER TABLE folders_new RENAME TO folders"),
};

// The 19 columns of the first assets layout; later columns are added by `assetColumnUpgrades`.
const QString createAssets = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS assets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    fileType TEXT NOT NULL,
    filePath TEXT NOT NULL,
    fileHash TEXT NOT NULL DEFAULT '',
    fileSize INTEGER NOT NULL DEFAULT 0,
    width INTEGER NOT NULL DEFAULT 0,
    height INTEGER NOT NULL DEFAULT 0,
    duration DOUBLE,
    folderID TEXT,
    isFavorite BOOLEAN NOT NULL DEFAULT 0,
    isInTrash BOOLEAN NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '',
    rating INTEGER NOT NULL DEFAULT 0,
    colorPalette TEXT NOT NULL DEFAULT '[]',
    sourceURL TEXT,
    sourceTitle TEXT,
    dateAdded DATETIME NOT NULL,
    dateModified DATETIME NOT NULL
))");

const QString createAssetFolders = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS assetFolders (
    assetID TEXT NOT NULL,
    folderID TEXT NOT NULL,
    PRIMARY KEY (assetID, folderID)
))");

const QString createAssetTags = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS assetTags (
    assetID TEXT NOT NULL,
    tagID TEXT NOT NULL,
    PRIMARY KEY (assetID, tagID)
))");

const QString createSmartCollections = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS smartCollections (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    icon TEXT NOT NULL DEFAULT 'folder.badge.gearshape.fill',
    color TEXT NOT NULL DEFAULT 'blue',
    rules TEXT NOT NULL,
    matchAll BOOLEAN NOT NULL DEFAULT 1,
    isBuiltIn BOOLEAN NOT NULL DEFAULT 0,
    dateCreated DATETIME NOT NULL,
    dateModified DATETIME NOT NULL
))");

// The files of assets whose rows are being added or removed. An import notes the file it is about to
// copy, and with it the thumbnails named by the new asset's id, before it copies anything; the insert of
// the asset's row clears the note. A permanent deletion notes the files in the transaction that deletes
// the rows, and clears the note once the files are removed. A note that outlives its process (killed
// between the two steps) names files that no row may claim; the next open removes them. A rename notes its
// file's former path in the transaction that stores its renamed row, and clears the note once the file has
// moved: a note whose row holds another path names where the file may still lie, and the next open moves
// it to the row's path.
const QString createAssetFileJournal = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS assetFileJournal (
    assetID TEXT PRIMARY KEY,
    filePath TEXT NOT NULL
))");

// The web capture an asset was imported from, by its normalised capture id: an import that ended before
// the capture inbox could note it is recognised by that id at the next launch.
const QString createAssetCaptures = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS assetCaptures (
    assetID TEXT PRIMARY KEY,
    captureID TEXT NOT NULL
))");

struct ColumnUpgrade {
    const char *column;
    const char *statement;
};

// Columns added to assets over time, in the order they were added.
const ColumnUpgrade assetColumnUpgrades[] = {
    {"colorPalette", "ALTER TABLE assets ADD COLUMN colorPalette TEXT NOT NULL DEFAULT '[]'"},
    {"aiLabels", "ALTER TABLE assets ADD COLUMN aiLabels TEXT NOT NULL DEFAULT ''"},
    {"ocrText", "ALTER TABLE assets ADD COLUMN ocrText TEXT NOT NULL DEFAULT ''"},
    {"aiSummary", "ALTER TABLE assets ADD COLUMN aiSummary TEXT NOT NULL DEFAULT ''"},
    {"aiProcessedAt", "ALTER TABLE assets ADD COLUMN aiProcessedAt DATETIME"},
    {"embedding", "ALTER TABLE assets ADD COLUMN embedding BLOB"},
    {"uiElementTagsJSON", "ALTER TABLE assets ADD COLUMN uiElementTagsJSON TEXT NOT NULL DEFAULT '[]'"},
    {"highLevelTagsJSON", "ALTER TABLE assets ADD COLUMN highLevelTagsJSON TEXT NOT NULL DEFAULT '[]'"},
    {"aiPlatform", "ALTER TABLE assets ADD COLUMN aiPlatform TEXT"},
    {"aiSurface", "ALTER TABLE assets ADD COLUMN aiSurface TEXT"},
    {"aiScreenType", "ALTER TABLE assets ADD COLUMN aiScreenType TEXT"},
    {"aiContentSubtype", "ALTER TABLE assets ADD COLUMN aiContentSubtype TEXT"},
    {"aiColorScheme", "ALTER TABLE assets ADD COLUMN aiColorScheme TEXT"},
    {"aiNavPattern", "ALTER TABLE assets ADD COLUMN aiNavPattern TEXT"},
    {"aiComponentsCoreJSON", "ALTER TABLE assets ADD COLUMN aiComponentsCoreJSON TEXT NOT NULL DEFAULT '[]'"},
    {"aiComponentsFreeJSON", "ALTER TABLE assets ADD COLUMN aiComponentsFreeJSON TEXT NOT NULL DEFAULT '[]'"},
    {"aiCaption", "ALTER TABLE assets ADD COLUMN aiCaption TEXT"},
    {"aiConfidence", "ALTER TABLE assets ADD COLUMN aiConfidence TEXT"},
    {"aiModelId", "ALTER TABLE assets ADD COLUMN aiModelId TEXT"},
    {"analysisFailureJSON", "ALTER TABLE assets ADD COLUMN analysisFailureJSON TEXT"},
};

const QStringList createIndexes{
    QStringLiteral("CREATE INDEX IF NOT EXISTS assets_folderID ON assets (folderID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assets_isInTrash ON assets (isInTrash)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assets_dateAdded ON assets (dateAdded)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assetFolders_assetID ON assetFolders (assetID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assetFolders_folderID ON assetFolders (folderID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assetTags_tagID ON assetTags (tagID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assets_fileType ON assets (fileType)"),
    // Covers the legacy folder-link copy that runs on every open: with the id in the index, the copy
    // never reads an asset row (each holds its embedding), which cut it from seconds to a quarter of a
    // second on a 100,000-asset library.
    QStringLiteral("CREATE INDEX IF NOT EXISTS assets_folderLinks ON assets (folderID, id)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS assetCaptures_captureID ON assetCaptures (captureID)"),
};

// Columns whose presence marks the current full-text layout.
const QStringList currentFullTextColumns{"aiCaption", "aiScreenType", "aiComponentsCoreJSON",
                                         "aiColorScheme"};

const QStringList dropFullText{
    QStringLiteral("DROP TRIGGER IF EXISTS assets_ai"),
    QStringLiteral("DROP TRIGGER IF EXISTS assets_ad"),
    QStringLiteral("DROP TRIGGER IF EXISTS assets_au"),
    QStringLiteral("DROP TABLE IF EXISTS assets_fts"),
};

const QStringList createFullText{
    QStringLiteral("    CREATE VIRTUAL TABLE IF NOT EXISTS assets_fts USING fts5(\n"
                   "        name,\n"
                   "        notes,\n"
                   "        sourceTitle,\n"
                   "        aiLabels,\n"
                   "        ocrText,\n"
                   "        aiSummary,\n"
                   "        aiCaption,\n"
                   "        aiScreenType,\n"
                   "        aiComponentsCoreJSON,\n"
                   "        aiColorScheme,\n"
                   "        content='assets',\n"
                   "        content_rowid='rowid'\n"
                   "    )"),
    QStringLiteral(
        "    CREATE TRIGGER IF NOT EXISTS assets_ai AFTER INSERT ON assets BEGIN\n"
        "        INSERT INTO assets_fts(rowid, name, notes, sourceTitle, aiLabels, ocrText, aiSummary, "
        "aiCaption, aiScreenType, aiComponentsCoreJSON, aiColorScheme)\n"
        "        VALUES (NEW.rowid, NEW.name, NEW.notes, NEW.sourceTitle, NEW.aiLabels, NEW.ocrText, "
        "NEW.aiSummary, NEW.aiCaption, NEW.aiScreenType, NEW.aiComponentsCoreJSON, NEW.aiColorScheme);\n"
        "    END"),
    QStringLiteral(
        "    CREATE TRIGGER IF NOT EXISTS assets_ad AFTER DELETE ON assets BEGIN\n"
        "        INSERT INTO assets_fts(assets_fts, rowid, name, notes, sourceTitle, aiLabels, ocrText, "
        "aiSummary, aiCaption, aiScreenType, aiComponentsCoreJSON, aiColorScheme)\n"
        "        VALUES ('delete', OLD.rowid, OLD.name, OLD.notes, OLD.sourceTitle, OLD.aiLabels, "
        "OLD.ocrText, OLD.aiSummary, OLD.aiCaption, OLD.aiScreenType, OLD.aiComponentsCoreJSON, "
        "OLD.aiColorScheme);\n"
        "    END"),
    QStringLiteral(
        "    CREATE TRIGGER IF NOT EXISTS assets_au AFTER UPDATE ON assets BEGIN\n"
        "        INSERT INTO assets_fts(assets_fts, rowid, name, notes, sourceTitle, aiLabels, ocrText, "
        "aiSummary, aiCaption, aiScreenType, aiComponentsCoreJSON, aiColorScheme)\n"
        "        VALUES ('delete', OLD.rowid, OLD.name, OLD.notes, OLD.sourceTitle, OLD.aiLabels, "
        "OLD.ocrText, OLD.aiSummary, OLD.aiCaption, OLD.aiScreenType, OLD.aiComponentsCoreJSON, "
        "OLD.aiColorScheme);\n"
        "        INSERT INTO assets_fts(rowid, name, notes, sourceTitle, aiLabels, ocrText, aiSummary, "
        "aiCaption, aiScreenType, aiComponentsCoreJSON, aiColorScheme)\n"
        "        VALUES (NEW.rowid, NEW.name, NEW.notes, NEW.sourceTitle, NEW.aiLabels, NEW.ocrText, "
        "NEW.aiSummary, NEW.aiCaption, NEW.aiScreenType, NEW.aiComponentsCoreJSON, NEW.aiColorScheme);\n"
        "    END"),
};

VoidResult removeFolderColor(SqliteConnection &writer) {
    const Result<QStringList> columns = writer.columnNames(QStringLiteral("folders"));
    if (!columns)
        return VoidResult::failure(columns.error());
    if (!columns->contains(QStringLiteral("color")))
        return success();
    return executeAll(writer, rebuildFoldersWithoutColor);
}

VoidResult addMissingAssetColumns(SqliteConnection &writer) {
    // Read once: each statement below adds a column that was tested missing in this list.
    const Result<QStringList> columns = writer.columnNames(QStringLiteral("assets"));
    if (!columns)
        return VoidResult::failure(columns.error());
    for (const ColumnUpgrade &upgrade : assetColumnUpgrades) {
        if (columns->contains(QLatin1String(upgrade.column)))
            continue;
        if (const VoidResult added = writer.execute(QString::fromLatin1(upgrade.statement)); !added)
            return added;
    }
    return success();
}

VoidResult copyMissingLegacyFolderLinks(SqliteConnection &writer) {
    const Result<bool> present = legacyfolderlinks::allPresent(writer);
    if (!present)
        return VoidResult::failure(present.error());
    if (*present)
        return success();
    return writer.execute(LibraryDatabase::copyLegacyFolderLinks);
}

VoidResult bringFullTextUpToDate(SqliteConnection &writer) {
    const Result<bool> exists = writer.tableExists(QStringLiteral("assets_fts"));
    if (!exists)
        return VoidResult::failure(exists.error());
    bool createdNow = !*exists;
    if (*exists) {
        const Result<QStringList> columns = writer.columnNames(QStringLiteral("assets_fts"));
        if (!columns)
            return VoidResult::failure(columns.error());
        const bool current = std::all_of(currentFullTextColumns.begin(), currentFullTextColumns.end(),
                                         [&](const QString &column) { return columns->contains(column); });
        if (!current) {
            if (const VoidResult dropped = executeAll(writer, dropFullText); !dropped)
                return dropped;
            createdNow = true;
        }
    }
    if (const VoidResult created = executeAll(writer, createFullText); !created)
        return created;
    // A new index over a table that already holds rows (a library made before full-text search)
    // starts empty; the first update or delete of such a row would then hand the index a 'delete'
    // for a row it never held and corrupt it ("database disk image is malformed"). Filling the
    // index from the table keeps it in step. On an empty table this costs nothing.
    if (createdNow)
        return writer.execute(QStringLiteral("INSERT INTO assets_fts(assets_fts) VALUES('rebuild')"));
    return success();
}

} // namespace

// Libraries made before the join table kept one folder per asset in assets.folderID, and an older version
// may still have written only that column into a library that has the table. Every open checks for such
// assets (legacyfolderlinks::allPresent) and runs the copy when it finds one or cannot tell. The copy
// visits only the filed assets (through their index) and looks each link up by its key. The filed
// assets are put in id order first: the lookups then walk the link table's key in order instead of
// jumping about it, which more than halves the copy on a 100,000-asset library.
const QString LibraryDatabase::copyLegacyFolderLinks =
    QStringLiteral("    WITH filed AS MATERIALIZED (\n"
                   "        SELECT id, folderID FROM assets INDEXED BY assets_folderLinks\n"
                   "        WHERE folderID IS NOT NULL ORDER BY id)\n"
                   "    INSERT OR IGNORE INTO assetFolders (assetID, folderID)\n"
                   "    SELECT id, folderID FROM filed\n"
                   "    WHERE NOT EXISTS (\n"
                   "        SELECT 1 FROM assetFolders\n"
                   "        WHERE assetFolders.assetID = filed.id AND assetFolders.folderID = filed.folderID)");

VoidResult LibraryDatabase::createTables(SqliteConnection &writer) {
    if (const VoidResult done = executeAll(writer, {createFolders, createTags}); !done)
        return done;
    if (const VoidResult done = removeFolderColor(writer); !done)
        return done;
    if (const VoidResult done =
            executeAll(writer, {createAssets, createAssetFolders, createAssetTags, createSmartCollections,
                                createAssetFileJournal, createAssetCaptures});
        !done)
        return done;
    if (const VoidResult done = addMissingAssetColumns(writer); !done)
        return done;
    if (const VoidResult done = executeAll(writer, createIndexes); !done)
        return done;
    if (const VoidResult done = copyMissingLegacyFolderLinks(writer); !done)
        return done;
    return bringFullTextUpToDate(writer);
}

} // namespace tarvel
