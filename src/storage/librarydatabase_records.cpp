/*
 * Turns the library's folder, tag and smart collection operations into single-table SQL. Writes
 * convert a model object into column values through its record class, then run inside writeIfOpen;
 * reads run inside readIfOpen and convert each row back through the same class. The record class
 * thus owns both the column list and the value order, and the two must be kept in step. Failures
 * travel back as results.
 */
#include "storage/folderrecord.h"
#include "storage/librarydatabase.h"
#include "storage/recordsql.h"
#include "storage/smartcollectionrecord.h"
#include "storage/tagrecord.h"

namespace tarvel {

// The values arrive already converted, since the argument is evaluated before the call. A failed
// conversion is reported from inside the callback, so its error takes the same way out as an SQL
// error and no statement is run for it.
VoidResult LibraryDatabase::writeRecord(RecordWrite kind, const QString &table, const QStringList &columns,
                                        const Result<QList<SqliteValue>> &values) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        if (!values)
            return VoidResult::failure(values.error());
        // Every kind other than Insert is treated as an update by id.
        return kind == RecordWrite::Insert ? recordsql::insert(db, table, columns, *values)
                                           : recordsql::updateById(db, table, columns, *values);
    });
}

VoidResult LibraryDatabase::deleteRecord(const QString &table, const Uuid &id) {
    return writeIfOpen([&](SqliteConnection &db) {
        // SQL cannot bind a table name, so it is spliced in and must be a constant from a record
        // class, while the id is bound. A table named tags gives "DELETE FROM tags WHERE id = ?".
        // An id that matches no row is no error to SQLite.
        return db.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id.toString()});
    });
}

VoidResult LibraryDatabase::insertFolder(const Folder &folder) {
    return writeRecord(RecordWrite::Insert, FolderRecord::table, FolderRecord::columns(),
                       FolderRecord::fromFolder(folder));
}

VoidResult LibraryDatabase::updateFolder(const Folder &folder) {
    return writeRecord(RecordWrite::Update, FolderRecord::table, FolderRecord::columns(),
                       FolderRecord::fromFolder(folder));
}

VoidResult LibraryDatabase::deleteFolder(const Uuid &id) {
    return deleteRecord(FolderRecord::table, id);
}

VoidResult LibraryDatabase::insertTag(const Tag &tag) {
    return writeRecord(RecordWrite::Insert, TagRecord::table, TagRecord::columns(), TagRecord::fromTag(tag));
}

VoidResult LibraryDatabase::updateTag(const Tag &tag) {
    return writeRecord(RecordWrite::Update, TagRecord::table, TagRecord::columns(), TagRecord::fromTag(tag));
}

VoidResult LibraryDatabase::deleteTag(const Uuid &id) {
    return deleteRecord(TagRecord::table, id);
}

VoidResult LibraryDatabase::insertSmartCollection(const SmartCollection &collection) {
    return insertSmartCollections({collection});
}

// Writes the whole list in one writeIfOpen callback, converting each collection just before its
// insert. The first failed conversion or insert ends the loop and becomes the result, so later
// collections are not tried. An empty list succeeds without a statement.
VoidResult LibraryDatabase::insertSmartCollections(const QList<SmartCollection> &collections) {
    return writeIfOpen([&](SqliteConnection &db) -> VoidResult {
        for (const SmartCollection &collection : collections) {
            const Result<QList<SqliteValue>> values = SmartCollectionRecord::fromCollection(collection);
            if (!values)
                return VoidResult::failure(values.error());
            if (const VoidResult inserted = recordsql::insert(db, SmartCollectionRecord::table,
                                                              SmartCollectionRecord::columns(), *values);
                !inserted)
                return inserted;
        }
        return success();
    });
}

VoidResult LibraryDatabase::updateSmartCollection(const SmartCollection &collection) {
    return writeRecord(RecordWrite::Update, SmartCollectionRecord::table, SmartCollectionRecord::columns(),
                       SmartCollectionRecord::fromCollection(collection));
}

VoidResult LibraryDatabase::deleteSmartCollection(const Uuid &id) {
    return deleteRecord(SmartCollectionRecord::table, id);
}

Result<QList<Folder>> LibraryDatabase::fetchAllFolders() {
    return readIfOpen<Folder>([](SqliteConnection &db) {
        return recordsql::selectRecords(db, FolderRecord::table,
                                        recordsql::selectAll(FolderRecord::table, FolderRecord::columns()),
                                        &FolderRecord::toFolder);
    });
}

Result<QList<Tag>> LibraryDatabase::fetchAllTags() {
    return readIfOpen<Tag>([](SqliteConnection &db) {
        // Newest tags come first, sorted by SQLite; the folder and smart collection reads pass no
        // order clause of their own.
        return recordsql::selectRecords(db, TagRecord::table,
                                        recordsql::selectAll(TagRecord::table, TagRecord::columns(),
                                                             QStringLiteral("ORDER BY dateCreated DESC")),
                                        &TagRecord::toTag);
    });
}

Result<QList<SmartCollection>> LibraryDatabase::fetchAllSmartCollections() {
    return readIfOpen<SmartCollection>([](SqliteConnection &db) {
        return recordsql::selectRecords(
            db, SmartCollectionRecord::table,
            recordsql::selectAll(SmartCollectionRecord::table, SmartCollectionRecord::columns()),
            &SmartCollectionRecord::toCollection);
    });
}

} // namespace tarvel
