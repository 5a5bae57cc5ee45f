#pragma once

#include "model/smartcollection.h"
#include "platform/result.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// A smart collection as one row of the `smartCollections` table; its rules are one JSON text.
class SmartCollectionRecord final {
public:
    static const QString table;
    static const QStringList &columns(); // "id" first

    // Rules that cannot be encoded are stored as "[]".
    static Result<QList<SqliteValue>> fromCollection(const SmartCollection &collection);
    // Maps a row of `recordsql::selectAll(table, columns())`. Rules that cannot be decoded read as
    // none; a colour name that matches no colour reads as blue.
    static Result<SmartCollection> toCollection(const SqliteStatement &row);
};

} // namespace tarvel
