/*
 * Maps a folder to the values of its row and back. Both directions and the column list share one
 * column order, and both stop with the error of the first field that cannot be converted.
 */
#include "storage/folderrecord.h"

#include "storage/recordsql.h"

namespace tarvel {

namespace {
// Positions in `columns()`, in the value list of `fromFolder` and in the rows read by `toFolder`;
// a new column must take the same place in all of them.
struct FolderColumn {
    enum : int { Id, Name, ParentID, SortOrder, DateCreated };
};
} // namespace

const QString FolderRecord::table = QStringLiteral("folders");

const QStringList &FolderRecord::columns() {
    static const QStringList names{"id", "name", "parentID", "sortOrder", "dateCreated"};
    return names;
}

Result<QList<SqliteValue>> FolderRecord::fromFolder(const Folder &folder) {
    const Result<QString> dateCreated =
        recordsql::dateText(folder.dateCreated, columns().at(FolderColumn::DateCreated));
    if (!dateCreated)
        return Result<QList<SqliteValue>>::failure(dateCreated.error());
    // Stays empty for a folder without a parent.
    std::optional<QString> parentID;
    if (folder.parentID)
        parentID = folder.parentID->toString();
    return QList<SqliteValue>{folder.id.toString(), folder.name, parentID, folder.sortOrder, *dateCreated};
}

Result<Folder> FolderRecord::toFolder(const SqliteStatement &row) {
    const Result<Uuid> id = recordsql::readId(row, FolderColumn::Id, columns().at(FolderColumn::Id));
    if (!id)
        return Result<Folder>::failure(id.error());
    const Result<QDateTime> dateCreated =
        recordsql::readDate(row, FolderColumn::DateCreated, columns().at(FolderColumn::DateCreated));
    if (!dateCreated)
        return Result<Folder>::failure(dateCreated.error());
    Folder folder;
    folder.id = *id;
    folder.name = row.text(FolderColumn::Name);
    // Unlike a bad ID or date, an unreadable parent does not fail the row: the folder is kept,
    // without a parent.
    if (const std::optional<QString> parent = row.optionalText(FolderColumn::ParentID))
        folder.parentID = Uuid::parse(*parent);
    folder.sortOrder = row.integer(FolderColumn::SortOrder);
    folder.dateCreated = *dateCreated;
    return folder;
}

} // namespace tarvel
