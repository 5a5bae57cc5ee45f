#pragma once

#include "model/library.h"
#include "storage/sqliteconnection.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvel::test {

// Another program writing to the library's database (a SQLite shell, a sync tool): until it lets go, every
// write of the program waits for it, up to its busy time-out.
class DatabaseWriteLock final {
public:
    explicit DatabaseWriteLock(const Library &library) {
        Result<SqliteConnection> opened =
            SqliteConnection::open(library.databaseURL().toLocalFile(), SqliteConnection::Access::ReadWrite);
        EXPECT_TRUE(opened) << opened.error().toStdString();
        if (!opened)
            return;
        m_connection.emplace(std::move(opened).value());
        const VoidResult locked = m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"));
        EXPECT_TRUE(locked) << locked.error().toStdString();
    }
    ~DatabaseWriteLock() { release(); }
    Q_DISABLE_COPY_MOVE(DatabaseWriteLock)

    void release() {
        if (m_connection)
            (void)m_connection->execute(QStringLiteral("ROLLBACK"));
        m_connection.reset();
    }

private:
    std::optional<SqliteConnection> m_connection;
};

} // namespace tarvel::test
