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

#include <optional>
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

// An id stored as text; none for anything but the 36-character form. Parsed without a heap copy,
// as a library open reads several ids per asset.
std::optional<Uuid> parseUuid(QByteArrayView utf8);
// An asset's id as its row stores it; none unless stored in the text this system writes (upper case).
// Rows are deleted and linked by that exact text, so a row stored as "abc…" must never be taken for the
// asset "ABC…": it would be deleted, or lend its links, in that asset's name.
std::optional<Uuid> parseAssetId(QByteArrayView utf8);

// A date as its stored text; fails, naming the field, for a date that cannot be stored.
Result<QString> dateText(const QDateTime &time, const QString &field);
// Required columns read from a row; failures name the column and quote what it holds.
Result<Uuid> readId(const SqliteStatement &row, int column, const QString &name);
Result<Uuid> readAssetId(const SqliteStatement &row, int column, const QString &name); // see parseAssetId
Result<QDateTime> readDate(const SqliteStatement &row, int column, const QString &name);

void reportSkippedRow(const QString &table, const QString &reason);

template <typename R> struct ResultValue;
template <typename T> struct ResultValue<Result<T>> { using type = T; };

// Runs `query` with its `arguments` bound, maps each row with `readRow(const SqliteStatement &) ->
// Result<T>` and hands each record to `consume(T &&)`. A row that cannot be read is left out with a
// console line, so one damaged row never hides a whole library; why, when `skipped` is given, is added
// to it too.
template <typename ReadRow, typename Consume>
VoidResult forEachRecord(SqliteConnection &connection, const QString &table, const QString &query,
                         const QList<SqliteValue> &arguments, ReadRow &&readRow, Consume &&consume,
                         QStringList *skipped = nullptr) {
    Result<SqliteStatement> statement = connection.prepare(query);
    if (!statement)
        return VoidResult::failure(statement.error());
    if (const VoidResult bound = statement->bind(arguments); !bound)
        return bound;
    for (;;) {
        const Result<bool> row = statement->step();
        if (!row)
            return VoidResult::failure(row.error());
        if (!*row)
            return success();
        auto record = readRow(*statement);
        if (record) {
            consume(std::move(record).value());
            continue;
        }
        reportSkippedRow(table, record.error());
        if (skipped)
            skipped->append(record.error());
    }
}

template <typename ReadRow, typename Consume>
VoidResult forEachRecord(SqliteConnection &connection, const QString &table, const QString &query,
                         ReadRow &&readRow, Consume &&consume) {
    return forEachRecord(connection, table, query, {}, std::forward<ReadRow>(readRow),
                         std::forward<Consume>(consume));
}

// The records of `query` as a list (see forEachRecord).
template <typename ReadRow>
auto selectRecords(SqliteConnection &connection, const QString &table, const QString &query,
                   ReadRow &&readRow)
    -> Result<QList<typename ResultValue<std::invoke_result_t<ReadRow, const SqliteStatement &>>::type>> {
    using T = typename ResultValue<std::invoke_result_t<ReadRow, const SqliteStatement &>>::type;
    QList<T> records;
    const VoidResult done = forEachRecord(connection, table, query, std::forward<ReadRow>(readRow),
                                          [&](T &&record) { records.append(std::move(record)); });
    if (!done)
        return Result<QList<T>>::failure(done.error());
    return records;
}

} // namespace tarvel::recordsql
