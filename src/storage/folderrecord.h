#pragma once

#include "model/folder.h"
#include "platform/result.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// A folder as one row of the `folders` table.
class FolderRecord final {
public:
    static const QString table;
    static const QStringList &columns(); // "id" first

    static Result<QList<SqliteValue>> fromFolder(const Folder &folder);
    // Maps a row of `recordsql::selectAll(table, columns())`. A parent that is no UUID reads as none.
    static Result<Folder> toFolder(const SqliteStatement &row);
};

} // namespace tarvel
