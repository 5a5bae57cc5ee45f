#pragma once

#include "platform/result.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitevalue.h"

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace tarvel {

// One SQLite connection, closed when it goes out of scope. Every connection has foreign-key
// enforcement on and waits a while for a busy database instead of failing at once.
class SqliteConnection final {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens `path`; in ReadWrite mode the file is created when missing.
    static Result<SqliteConnection> open(const QString &path, Access access);

    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    ~SqliteConnection();

    // Closes now and says why when it cannot (a statement still open); the connection stays usable then.
    VoidResult close();
    bool isOpen() const { return m_handle != nullptr; }
    // SQLite opens a file it may not write read-only even when asked for writing.
    bool isReadOnly() const;

    // Prepares exactly one statement; text after it (a second statement) is refused.
    Result<SqliteStatement> prepare(const QString &sql);
    // Prepares, binds and runs one statement, ignoring any rows it returns.
    VoidResult execute(const QString &sql, const QList<SqliteValue> &arguments = {});
    // The first column of every row of a query, as text (NULL reads as empty text).
    Result<QStringList> selectTexts(const QString &sql, const QList<SqliteValue> &arguments = {});

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    Result<bool> tableExists(const QString &table);
    // The table's column names in their order; empty when the table does not exist.
    Result<QStringList> columnNames(const QString &table);

private:
    explicit SqliteConnection(sqlite3 *handle)
        : m_handle(handle) {}

    sqlite3 *m_handle = nullptr;
};

} // namespace tarvel
