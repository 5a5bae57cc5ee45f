#pragma once

#include "platform/result.h"
#include "storage/sqliteconnection.h"
#include "storage/sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel::recordsql {

// Statements for whole records. Table and column names come from the record types' own constant
// lists, never from data; every value is bound.

// Inserts one row (plain conflict rule: a duplicate key is an error).
VoidResult insert(SqliteConnection &connection, const QString &table, const QStringList &columns,
                  const QList<SqliteValue> &values);

// Writes every column but the first (the primary key "id") of the row whose id is values[0]. A row
// that does not exist is an error ("Key not found in table ...").
VoidResult updateById(SqliteConnection &connection, const QString &table, const QStringList &columns,
                      const QList<SqliteValue> &values);

} // namespace tarvel::recordsql
