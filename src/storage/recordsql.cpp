/*
 * Builds the SQL text for inserting, updating and selecting records, and converts ids and dates
 * between column text and checked values. Table and column names are spliced into the statement,
 * while row values go to SqliteConnection::execute as bound arguments matched by position. The
 * column readers test for NULL, then parse, and word their failures through one shared helper.
 * That wording becomes the reason in reportSkippedRow when forEachRecord drops a row.
 */
#include "storage/recordsql.h"

#include "platform/console.h"
#include "storage/databasedate.h"

#include <algorithm>

namespace tarvel::recordsql {

VoidResult insert(SqliteConnection &connection, const QString &table, const QStringList &columns,
                  const QList<SqliteValue> &values) {
    QStringList placeholders;
    // One placeholder per column, so `values` must have the length and order of `columns`: {id,
    // name} gives "(id, name) VALUES (?, ?)".
    placeholders.fill(QStringLiteral("?"), columns.size());
    return connection.execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        values);
}

VoidResult updateById(SqliteConnection &connection, const QString &table, const QStringList &columns,
                      const QList<SqliteValue> &values) {
    QStringList assignments;
    for (qsizetype i = 1; i < columns.size(); ++i)
        assignments.append(columns.at(i) + QStringLiteral(" = ?"));
    // The id's placeholder comes last, in the WHERE clause, so its value moves from front to back.
    // Columns {id, name, icon} give "SET name = ?, icon = ? WHERE id = ?", and values {a, b, c}
    // are bound as {b, c, a}.
    QList<SqliteValue> arguments = values.mid(1);
    arguments.append(values.first());
    const VoidResult updated =
        connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(table, assignments.join(QStringLiteral(", ")), columns.at(0)),
                           arguments);
    if (!updated)
        return updated;
    // SQLite treats an UPDATE that matches no row as a success, so a missing key shows only in the
    // change count. A matched row counts even if its new values equal the old ones.
    if (connection.changes() == 0) {
        const auto *id = std::get_if<QString>(&values.first().storage());
        return VoidResult::failure(QStringLiteral("Key not found in table %1: [%2:\"%3\"]")
                                       .arg(table, columns.at(0), id ? *id : QString()));
    }
    return success();
}

QString selectAll(const QString &table, const QStringList &columns, const QString &tail) {
    QString query = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table);
    if (!tail.isEmpty())
        query += QLatin1Char(' ') + tail;
    return query;
}

Result<QString> dateText(const QDateTime &time, const QString &field) {
    if (const std::optional<QString> text = databasedate::toText(time))
        return *text;
    return Result<QString>::failure(QStringLiteral("%1 is not a date that can be stored").arg(field));
}

namespace {
template <typename T>
Result<T> unreadable(const SqliteStatement &row, int column, const QString &name, const char *what) {
    // The quotes keep empty text apart from NULL in the message.
    const QString found =
        row.isNull(column) ? QStringLiteral("NULL") : QLatin1Char('"') + row.text(column) + QLatin1Char('"');
    return Result<T>::failure(QStringLiteral("%1 %2 is %3").arg(name, found, QLatin1String(what)));
}
} // namespace

std::optional<Uuid> parseUuid(QByteArrayView utf8) {
    // Bytes beyond ASCII read as Latin-1 characters that are no hexadecimal digit, so they still fail.
    return Uuid::parse(QLatin1StringView(utf8.data(), utf8.size()));
}

std::optional<Uuid> parseAssetId(QByteArrayView utf8) {
    // Only a to f need testing here, as parseUuid turns down other letters. An id made of digits
    // alone has no case and passes.
    const bool upperCase = std::none_of(utf8.begin(), utf8.end(), [](char c) { return c >= 'a' && c <= 'f'; });
    return upperCase ? parseUuid(utf8) : std::nullopt;
}

Result<Uuid> readAssetId(const SqliteStatement &row, int column, const QString &name) {
    if (!row.isNull(column)) {
        if (const std::optional<Uuid> id = parseAssetId(row.utf8(column)))
            return *id;
        // This second parse runs only after a failure, to tell an id in the wrong case from text
        // that is no UUID at all.
        if (parseUuid(row.utf8(column)))
            return unreadable<Uuid>(row, column, name, "a UUID not in upper case, as no asset's id is stored");
    }
    return unreadable<Uuid>(row, column, name, "not a UUID");
}

Result<Uuid> readId(const SqliteStatement &row, int column, const QString &name) {
    if (!row.isNull(column)) {
        if (const std::optional<Uuid> id = parseUuid(row.utf8(column)))
            return *id;
    }
    return unreadable<Uuid>(row, column, name, "not a UUID");
}

Result<QDateTime> readDate(const SqliteStatement &row, int column, const QString &name) {
    if (!row.isNull(column)) {
        if (const std::optional<QDateTime> date = databasedate::fromText(row.utf8(column)))
            return *date;
    }
    return unreadable<QDateTime>(row, column, name, "not a date");
}

void reportSkippedRow(const QString &table, const QString &reason) {
    Console::print(QStringLiteral("⚠️ Skipped an unreadable row of %1: %2").arg(table, reason));
}

} // namespace tarvel::recordsql
