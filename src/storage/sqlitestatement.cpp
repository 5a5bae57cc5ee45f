/*
 * Runs one prepared SQLite statement: values go in through `bind`, `step` moves from row to row,
 * and the getters read the columns of the current row. The calls belong in that order, and `run`
 * replaces the stepping when the rows don't matter. They share one statement handle, which the
 * object owns, so a getter's answer depends on where the last `step` left it. Failed binds and
 * steps come back as results whose text is built from the error code, the connection and the SQL.
 */
#include "storage/sqlitestatement.h"

#include "storage/sqliteerror.h"

#include <sqlite3.h>

#include <utility>

namespace tarvel {

SqliteStatement::SqliteStatement(sqlite3_stmt *handle, QString sql)
    : m_handle(handle)
    , m_sql(std::move(sql)) {
}

// The source is left with a null handle, which `sqlite3_finalize` ignores, so only the new owner
// finalizes the statement.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_sql(std::move(other.m_sql)) {
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept {
    // Without this check a self-move would finalize the handle and then keep the dangling pointer.
    if (this != &other) {
        sqlite3_finalize(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_sql = std::move(other.m_sql);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_handle);
}

VoidResult SqliteStatement::bind(const QList<SqliteValue> &arguments) {
    // SQLite refuses to bind while a statement is part-way through its rows. The return code is
    // ignored because it only repeats the error of the last step.
    sqlite3_reset(m_handle);
    // A reset keeps the old values, so they are cleared separately.
    sqlite3_clear_bindings(m_handle);
    const int expected = sqlite3_bind_parameter_count(m_handle);
    if (arguments.size() != expected)
        return VoidResult::failure(
            QStringLiteral("%1 arguments given for %2 placeholders - while executing `%3`")
                .arg(arguments.size())
                .arg(expected)
                .arg(m_sql));

    for (int i = 0; i < expected; ++i) {
        // SQLite numbers placeholders from 1: `arguments.at(0)` goes to position 1.
        const int position = i + 1;
        const int code = std::visit(
            [&](const auto &value) -> int {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    return sqlite3_bind_null(m_handle, position);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    return sqlite3_bind_int64(m_handle, position, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(m_handle, position, value);
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray utf8 = value.toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, since `utf8`
                    // is gone when this branch returns. The length counts bytes, not characters:
                    // "é" passes 2.
                    return sqlite3_bind_text64(m_handle, position, utf8.constData(),
                                               sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                } else {
                    // A zero-length blob must still bind a BLOB, not NULL: constData() is never null.
                    return sqlite3_bind_blob64(m_handle, position, value.constData(),
                                               sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
                }
            },
            arguments.at(i).storage());
        if (code != SQLITE_OK)
            return VoidResult::failure(errorText(code));
    }
    return success();
}

Result<bool> SqliteStatement::step() {
    const int code = sqlite3_step(m_handle);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Built before the reset, while the connection is still as the failed step left it.
    const QString message = errorText(code);
    // Leaves the statement ready for another attempt and drops its hold on the database.
    sqlite3_reset(m_handle);
    return Result<bool>::failure(message);
}

VoidResult SqliteStatement::run() {
    // With three rows, `step` is called four times: three answers of true, then the false that
    // ends the loop.
    for (;;) {
        const Result<bool> row = step();
        if (!row)
            return VoidResult::failure(row.error());
        if (!*row)
            return success();
    }
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_handle);
}

bool SqliteStatement::isNull(int column) const {
    // Ask for the type before reading the value: once a getter has converted the column, SQLite
    // leaves this answer undefined.
    return sqlite3_column_type(m_handle, column) == SQLITE_NULL;
}

bool SqliteStatement::isText(int column) const {
    return sqlite3_column_type(m_handle, column) == SQLITE_TEXT;
}

qint64 SqliteStatement::integer(int column) const {
    // SQLite reads NULL as 0 here; check `isNull` first where the two must differ.
    return sqlite3_column_int64(m_handle, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(m_handle, column);
}

QString SqliteStatement::text(int column) const {
    // The text must be fetched before its length: the fetch may convert the value to UTF-8, and
    // `sqlite3_column_bytes` then counts the converted bytes. NULL gives a null pointer and length
    // 0, hence an empty string.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_handle, column));
}

QByteArray SqliteStatement::blob(int column) const {
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_handle, column));
    return QByteArray(data, sqlite3_column_bytes(m_handle, column));
}

QByteArrayView SqliteStatement::utf8(int column) const {
    // The view points into SQLite's own memory, so a new `bind`, or a getter that converts this
    // column to another type, also ends its validity.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_handle, column));
}

QByteArrayView SqliteStatement::bytes(int column) const {
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_handle, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_handle, column));
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    // Keeps NULL apart from an empty text, which `text` alone would return for both.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

std::optional<QByteArray> SqliteStatement::optionalBlob(int column) const {
    if (isNull(column))
        return std::nullopt;
    return blob(column);
}

QString SqliteStatement::errorText(int code) const {
    // The connection is looked up from the statement, so the class needn't store it.
    return sqliteErrorMessage(sqlite3_db_handle(m_handle), code, m_sql);
}

} // namespace tarvel
