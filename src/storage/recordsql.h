#pragma once

#include "platform/result.h"
#include "platform/uuid.h"
#include "storage/sqliteconnection.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <type_traits>

namespace tarvel::recordsql {

// Statements and column conversions shared by the record types. Table and column names come from
// the record types' own constant lists, never from data; every value is bound.

// Inserts one row (plain conflict rule: a duplicate key is an error).
VoidResult insert(SqliteConnection &connection, const QString &table, const QStringList &columns,
                  const QList<SqliteValue> &values);

// Writes every column but the first (the primary key "id") of the row whose id is values[0]. A row
// that does not exist is an error ("Key not found in table ...").
VoidResult updateById(SqliteConnection &connection, const QString &table, const QStringList &columns,
                      const QList<SqliteValue> &values);

// "SELECT <columns> FROM <table>" followed by `tail` (an ORDER BY, or nothing).
QString selectAll(const QString &table, const QStringList &columns, const QString &tail = {});

// A date as its stored text; fails, naming the field, for a date that cannot be stored.
Result<QString> dateText(const QDateTime &time, const QString &field);
// Required columns read from a row; failures name the column and quote what it holds.
Result<Uuid> readId(const SqliteStatement &row, int column, const QString &name);
Result<QDateTime> readDate(const SqliteStatement &row, int column, const QString &name);

void reportSkippedRow(const QString &table, const QString &reason);

template <typename R> struct ResultValue;
template <typename T> struct ResultValue<Result<T>> { using type = T; };

// Runs `query` and maps each row with `readRow(const SqliteStatement &) -> Result<T>`. A row that
// cannot be read is left out with a console line, so one damaged row never hides a whole library.
template <typename ReadRow>
auto selectRecords(SqliteConnection &connection, const QString &table, const QString &query,
                   ReadRow &&readRow)
    -> Result<QList<typename ResultValue<std::invoke_result_t<ReadRow, const SqliteStatement &>>::type>> {
    using T = typename ResultValue<std::invoke_result_t<ReadRow, const SqliteStatement &>>::type;
    using Outcome = Result<QList<T>>;
    Result<SqliteStatement> statement = connection.prepare(query);
    if (!statement)
        return Outcome::failure(statement.error());
    QList<T> records;
    for (;;) {
        const Result<bool> row = statement->step();
        if (!row)
            return Outcome::failure(row.error());
        if (!*row)
            return records;
        Result<T> record = readRow(*statement);
        if (record)
            records.append(std::move(record).value());
        else
            reportSkippedRow(table, record.error());
    }
}

} // namespace tarvel::recordsql
