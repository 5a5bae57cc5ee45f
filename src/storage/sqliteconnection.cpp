/*
 * Owns one sqlite3 handle and turns SQLite's result codes into results with readable messages.
 * Opening configures the connection before handing it out. After that, statements start in
 * prepare, which execute and selectTexts call before binding and stepping, and the schema queries
 * are built on selectTexts. A null handle means closed or moved from, and prepare then refuses to
 * work.
 */
#include "storage/sqliteconnection.h"

#include "storage/sqliteerror.h"

#include <sqlite3.h>

#include <utility>

namespace tarvel {

namespace {
// Long enough to outlast another process's checkpoint, short enough that a stuck lock surfaces.
constexpr int busyTimeoutMilliseconds = 5000;
} // namespace

Result<SqliteConnection> SqliteConnection::open(const QString &path, Access access) {
    // Each connection is used by one thread at a time (the pool hands it out), so SQLite's own
    // per-connection mutex is not needed.
    const int flags =
        (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
        SQLITE_OPEN_NOMUTEX;
    sqlite3 *handle = nullptr;
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Wrapping it before the check lets the destructor do that, after the error message has been
    // read from it.
    SqliteConnection connection(handle);
    if (code != SQLITE_OK)
        return Result<SqliteConnection>::failure(sqliteErrorMessage(handle, code) + QStringLiteral(" (") +
                                                 path + QLatin1Char(')'));

    // Extended codes tell failures apart more finely. Their low byte is still the primary code,
    // which sqliteErrorMessage shows, so 2067 (a UNIQUE violation) prints as 19.
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busyTimeoutMilliseconds);
    // SQLite keeps this setting per connection, not in the file, so it has to be sent on each
    // open.
    if (const VoidResult foreignKeys = connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        !foreignKeys)
        return Result<SqliteConnection>::failure(foreignKeys.error());
    return connection;
}

SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {
}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    // close_v2 defers the close until any forgotten statement is finalised instead of leaking.
    sqlite3_close_v2(m_handle);
}

VoidResult SqliteConnection::close() {
    if (!m_handle)
        return success();
    // Unlike close_v2, this call refuses with SQLITE_BUSY while a statement is unfinalised.
    // m_handle is cleared only on success, so a caller can finish the statement and close again.
    const int code = sqlite3_close(m_handle);
    if (code != SQLITE_OK)
        return VoidResult::failure(sqliteErrorMessage(m_handle, code));
    m_handle = nullptr;
    return success();
}

bool SqliteConnection::isReadOnly() const {
    return m_handle && sqlite3_db_readonly(m_handle, "main") == 1;
}

Result<SqliteStatement> SqliteConnection::prepare(const QString &sql) {
    if (!m_handle)
        return Result<SqliteStatement>::failure(QStringLiteral("The database connection is closed"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *handle = nullptr;
    const char *tail = nullptr;
    const int code = sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &handle, &tail);
    SqliteStatement statement(handle, sql);
    if (code != SQLITE_OK)
        return Result<SqliteStatement>::failure(sqliteErrorMessage(m_handle, code, sql));
    // Empty text or a lone comment prepares without an error but yields no statement.
    if (!handle)
        return Result<SqliteStatement>::failure(QStringLiteral("No SQL statement in `%1`").arg(sql));
    // `tail` points into `utf8` just past the first statement. "SELECT 1; " leaves only a space
    // and is accepted; "SELECT 1; SELECT 2" leaves a second statement and is refused, as is a
    // comment after the semicolon.
    if (!QByteArray(tail).trimmed().isEmpty())
        return Result<SqliteStatement>::failure(
            QStringLiteral("More than one SQL statement in `%1`").arg(sql));
    return statement;
}

VoidResult SqliteConnection::execute(const QString &sql, const QList<SqliteValue> &arguments) {
    Result<SqliteStatement> statement = prepare(sql);
    if (!statement)
        return VoidResult::failure(statement.error());
    if (const VoidResult bound = statement->bind(arguments); !bound)
        return bound;
    return statement->run();
}

Result<QStringList> SqliteConnection::selectTexts(const QString &sql, const QList<SqliteValue> &arguments) {
    Result<SqliteStatement> statement = prepare(sql);
    if (!statement)
        return Result<QStringList>::failure(statement.error());
    if (const VoidResult bound = statement->bind(arguments); !bound)
        return Result<QStringList>::failure(bound.error());
    QStringList texts;
    for (;;) {
        const Result<bool> row = statement->step();
        if (!row)
            return Result<QStringList>::failure(row.error());
        if (!*row)
            return texts;
        texts.append(statement->text(0));
    }
}

// Read this directly after the write, as the next one replaces the count. Rows changed by triggers
// or foreign-key actions are not included.
qint64 SqliteConnection::changes() const {
    return sqlite3_changes64(m_handle);
}

Result<bool> SqliteConnection::tableExists(const QString &table) {
    const Result<QStringList> found = selectTexts(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
    if (!found)
        return Result<bool>::failure(found.error());
    return !found->isEmpty();
}

Result<QStringList> SqliteConnection::columnNames(const QString &table) {
    return selectTexts(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
}

} // namespace tarvel
