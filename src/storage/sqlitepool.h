#pragma once

#include "platform/result.h"
#include "storage/sqliteconnection.h"
#include "storage/sqlitetransaction.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace tarvel {

// The connections to one database file in write-ahead-log mode: one writer connection that
// serialises every write, and up to five reader connections that read in parallel, each read
// seeing one consistent snapshot of committed data. Thread-safe.
class SqlitePool final {
public:
    static constexpr int maximumReaderCount = 5;

    // Opens (and creates when missing) the file and switches it to write-ahead logging.
    static Result<std::unique_ptr<SqlitePool>> open(const QString &path);

    SqlitePool(const SqlitePool &) = delete;
    SqlitePool &operator=(const SqlitePool &) = delete;
    ~SqlitePool();

    // Waits for running reads, then closes every connection. On failure the pool stays open.
    VoidResult close();
    bool isOpen() const;
    const QString &path() const { return m_path; }

    // Runs `work(SqliteConnection &)`, which returns a Result, inside one immediate transaction on
    // the writer connection; commits when it succeeds and rolls everything back when it fails.
    template <typename Work> auto write(Work &&work) -> std::invoke_result_t<Work, SqliteConnection &> {
        using Outcome = std::invoke_result_t<Work, SqliteConnection &>;
        std::lock_guard lock(m_writerMutex);
        if (!m_writer.isOpen())
            return Outcome::failure(closedMessage());
        return inTransaction(m_writer, SqliteTransaction::Kind::Immediate, std::forward<Work>(work));
    }

    // Runs `work(SqliteConnection &)` inside one read transaction on a reader connection.
    template <typename Work> auto read(Work &&work) -> std::invoke_result_t<Work, SqliteConnection &> {
        using Outcome = std::invoke_result_t<Work, SqliteConnection &>;
        Result<ReaderLease> lease = borrowReader();
        if (!lease)
            return Outcome::failure(lease.error());
        return inTransaction(lease->connection(), SqliteTransaction::Kind::Deferred,
                             std::forward<Work>(work));
    }

private:
    // A reader connection on loan; goes back to the pool when the lease ends.
    class ReaderLease final {
    public:
        ReaderLease(SqlitePool &pool, std::unique_ptr<SqliteConnection> connection);
        ReaderLease(ReaderLease &&other) noexcept;
        ReaderLease &operator=(ReaderLease &&) = delete;
        ~ReaderLease();
        SqliteConnection &connection() { return *m_connection; }

    private:
        SqlitePool *m_pool = nullptr;
        std::unique_ptr<SqliteConnection> m_connection;
    };

public:
    // Reader connections for one read split across threads, each inside a read transaction and all
    // seeing the same snapshot: no write of this pool commits between their first reads, so the
    // pieces read apart fit together as one read would. The transactions end and the connections go
    // back to the pool when this goes out of scope.
    class SnapshotReaders final {
    public:
        SnapshotReaders(SnapshotReaders &&) noexcept = default;
        SnapshotReaders &operator=(SnapshotReaders &&) = delete;

        int size() const { return int(m_leases.size()); }
        SqliteConnection &connection(int index) { return m_leases.at(size_t(index)).connection(); }

        // Runs `task(connection, index)` for every index in [0, taskCount) as runInParallel does, on
        // a thread per connection.
        VoidResult runTasks(int taskCount, const std::function<VoidResult(SqliteConnection &, int)> &task);

    private:
        friend class SqlitePool;
        SnapshotReaders() = default;

        std::vector<ReaderLease> m_leases;
        std::vector<SqliteTransaction> m_transactions; // declared after the leases: ended first
    };

    // At least one and at most `wanted` readers on one snapshot. Beyond the first, only connections
    // that are free at once are taken, so two such reads never wait on each other, nor on reads
    // that are running.
    Result<SnapshotReaders> borrowSnapshotReaders(int wanted);

private:
    template <typename Work>
    static auto inTransaction(SqliteConnection &connection, SqliteTransaction::Kind kind, Work &&work)
        -> std::invoke_result_t<Work, SqliteConnection &> {
        using Outcome = std::invoke_result_t<Work, SqliteConnection &>;
        Result<SqliteTransaction> transaction = SqliteTransaction::begin(connection, kind);
        if (!transaction)
            return Outcome::failure(transaction.error());
        Outcome outcome = std::forward<Work>(work)(connection);
        if (!outcome)
            return outcome; // the transaction rolls back as it goes out of scope
        if (const VoidResult committed = transaction->commit(); !committed)
            return Outcome::failure(committed.error());
        return outcome;
    }

    SqlitePool(QString path, SqliteConnection writer);
    Result<ReaderLease> borrowReader();
    // An idle reader, or a new one while under the limit. When all are lent out: with `wait`, the next
    // one given back; without, none.
    Result<std::optional<ReaderLease>> lendReader(bool wait);
    void giveBack(std::unique_ptr<SqliteConnection> reader);
    QString closedMessage() const;

    const QString m_path;

    std::mutex m_writerMutex;
    SqliteConnection m_writer;

    mutable std::mutex m_readerMutex;
    std::condition_variable m_readerReturned;
    std::vector<std::unique_ptr<SqliteConnection>> m_idleReaders;
    int m_readerCount = 0; // idle and lent out
    bool m_closed = false;
};

} // namespace tarvel
