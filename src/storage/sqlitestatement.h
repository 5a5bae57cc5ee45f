#pragma once

#include "platform/result.h"
#include "storage/sqlitevalue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace tarvel {

// One prepared statement, finalised when it goes out of scope. Arguments are bound, never spliced
// into the SQL. Column getters read the row that the last successful `step` produced.
class SqliteStatement final {
public:
    SqliteStatement(sqlite3_stmt *handle, QString sql);
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    // Resets the statement and binds exactly as many arguments as it has placeholders.
    VoidResult bind(const QList<SqliteValue> &arguments);
    // True when a row is ready, false when the statement has finished.
    Result<bool> step();
    // Steps until the statement has finished, ignoring any rows.
    VoidResult run();

    int columnCount() const;

    bool isNull(int column) const;
    // Whether the column holds a text (not a number, blob or NULL), as stored.
    bool isText(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's text without a copy, valid until the next step: for values parsed on the spot.
    QByteArrayView utf8(int column) const;
    // The column's bytes (a blob as stored) without a copy, valid until the next step.
    QByteArrayView bytes(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<QByteArray> optionalBlob(int column) const;

    const QString &sql() const { return m_sql; }

private:
    QString errorText(int code) const;

    sqlite3_stmt *m_handle = nullptr;
    QString m_sql;
};

} // namespace tarvel
