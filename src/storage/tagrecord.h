#pragma once

#include "model/tag.h"
#include "platform/result.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// A tag as one row of the `tags` table; the colour is stored as its name.
class TagRecord final {
public:
    static const QString table;
    static const QStringList &columns(); // "id" first

    static Result<QList<SqliteValue>> fromTag(const Tag &tag);
    // Maps a row of `recordsql::selectAll(table, columns())`. A colour name that matches no colour
    // reads as blue.
    static Result<Tag> toTag(const SqliteStatement &row);
};

} // namespace tarvel
