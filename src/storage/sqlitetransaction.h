#pragma once

#include "platform/result.h"

namespace tarvel {

class SqliteConnection;

// A transaction that rolls back when it goes out of scope without a successful `commit`, so an
// early return on an error never leaves half a write behind.
class SqliteTransaction final {
public:
    // Deferred takes locks on first use (reads); Immediate takes the write lock at once, so a write
    // never fails half-way because another connection started writing first.
    enum class Kind { Deferred, Immediate };

    static Result<SqliteTransaction> begin(SqliteConnection &connection, Kind kind);

    SqliteTransaction(SqliteTransaction &&other) noexcept;
    SqliteTransaction &operator=(SqliteTransaction &&) = delete;
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    ~SqliteTransaction();

    VoidResult commit();

private:
    explicit SqliteTransaction(SqliteConnection &connection)
        : m_connection(&connection) {}

    SqliteConnection *m_connection = nullptr; // none once committed or rolled back
};

} // namespace tarvel
