#include "storage/sqlitetransaction.h"

#include "storage/sqliteconnection.h"

#include <utility>

namespace tarvel {

Result<SqliteTransaction> SqliteTransaction::begin(SqliteConnection &connection, Kind kind) {
    const VoidResult begun = connection.execute(kind == Kind::Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                                                        : QStringLiteral("BEGIN DEFERRED"));
    if (!begun)
        return Result<SqliteTransaction>::failure(begun.error());
    return SqliteTransaction(connection);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {
}

SqliteTransaction::~SqliteTransaction() {
    // SQLite may already have rolled back on its own after some errors; a second ROLLBACK then
    // fails harmlessly ("no transaction is active").
    if (m_connection)
        (void)m_connection->execute(QStringLiteral("ROLLBACK"));
}

VoidResult SqliteTransaction::commit() {
    if (!m_connection)
        return VoidResult::failure(QStringLiteral("The transaction has already ended"));
    const VoidResult committed = m_connection->execute(QStringLiteral("COMMIT"));
    // A failed COMMIT (a busy database) leaves the transaction open; the destructor rolls it back.
    if (committed)
        m_connection = nullptr;
    return committed;
}

} // namespace tarvel
