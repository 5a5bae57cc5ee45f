/*
 * Shares one database file between threads through a single writer connection and readers opened
 * on demand. A read borrows a connection as a lease, whose destructor returns it to the idle list
 * and wakes waiters; a snapshot read takes one or more leases and starts a transaction on each
 * while this pool's writes are held back. One mutex guards the writer, another the idle list, the
 * reader count and the closed flag.
 */
#include "storage/sqlitepool.h"

#include "platform/parallelwork.h"

#include <utility>

namespace tarvel {

Result<std::unique_ptr<SqlitePool>> SqlitePool::open(const QString &path) {
    using Outcome = Result<std::unique_ptr<SqlitePool>>;
    // Only read-write mode creates a missing file, so the writer has to open before the read-only
    // readers.
    Result<SqliteConnection> writer = SqliteConnection::open(path, SqliteConnection::Access::ReadWrite);
    if (!writer)
        return Outcome::failure(writer.error());
    // Every edit would show and then fail only on the console, and be gone at the next open.
    if (writer->isReadOnly())
        return Outcome::failure(QStringLiteral("Cannot write to the database file ") + path +
                                QStringLiteral(": it is read-only"));
    // The pragma answers with the mode now in force; a file that cannot switch (read-only medium,
    // another process holding it in exclusive mode) answers otherwise.
    const Result<QStringList> mode = writer->selectTexts(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode)
        return Outcome::failure(mode.error());
    if (mode->value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Outcome::failure(QStringLiteral("Could not switch %1 to write-ahead logging (mode: %2)")
                                    .arg(path, mode->value(0)));
    return std::unique_ptr<SqlitePool>(new SqlitePool(path, std::move(writer).value()));
}

SqlitePool::SqlitePool(QString path, SqliteConnection writer)
    : m_path(std::move(path))
    , m_writer(std::move(writer)) {
}

SqlitePool::~SqlitePool() {
    (void)close();
}

VoidResult SqlitePool::close() {
    std::lock_guard writerLock(m_writerMutex);
    {
        std::unique_lock readerLock(m_readerMutex);
        // Set before the wait, so that lendReader refuses new loans while the outstanding ones
        // come back.
        m_closed = true;
        m_readerReturned.wait(readerLock, [this] { return int(m_idleReaders.size()) == m_readerCount; });
        while (!m_idleReaders.empty()) {
            if (const VoidResult closed = m_idleReaders.back()->close(); !closed) {
                m_closed = false;
                return closed;
            }
            // Removing and uncounting go together: if a later close fails, the count is still
            // right and lendReader can open replacements for the readers already closed.
            m_idleReaders.pop_back();
            --m_readerCount;
        }
    }
    // With the writer closed last, SQLite can checkpoint and remove the write-ahead log as the
    // final connection goes, which a read-only connection cannot do.
    if (const VoidResult closed = m_writer.close(); !closed) {
        std::lock_guard readerLock(m_readerMutex);
        m_closed = false;
        return closed;
    }
    return success();
}

bool SqlitePool::isOpen() const {
    std::lock_guard lock(m_readerMutex);
    return !m_closed;
}

Result<SqlitePool::ReaderLease> SqlitePool::borrowReader() {
    Result<std::optional<ReaderLease>> lent = lendReader(true);
    if (!lent)
        return Result<ReaderLease>::failure(lent.error());
    // With waiting on, lendReader either fails or brings a lease, so the inner optional is never
    // empty here.
    return std::move(**lent);
}

Result<std::optional<SqlitePool::ReaderLease>> SqlitePool::lendReader(bool wait) {
    using Outcome = Result<std::optional<ReaderLease>>;
    std::unique_lock lock(m_readerMutex);
    const auto available = [this] { return !m_idleReaders.empty() || m_readerCount < maximumReaderCount; };
    if (wait)
        m_readerReturned.wait(lock, [&] { return m_closed || available(); });
    if (m_closed)
        return Outcome::failure(closedMessage());
    if (!available())
        return std::optional<ReaderLease>();
    if (!m_idleReaders.empty()) {
        std::unique_ptr<SqliteConnection> reader = std::move(m_idleReaders.back());
        m_idleReaders.pop_back();
        return std::optional<ReaderLease>(ReaderLease(*this, std::move(reader)));
    }
    // Counted before it is opened so that concurrent borrowers never open more than the limit.
    ++m_readerCount;
    // Other threads can borrow or give back while the file is being opened. The slot is already
    // taken: with 4 readers counted and none idle, this one makes 5, and a second caller has to
    // wait or leave without a lease.
    lock.unlock();
    Result<SqliteConnection> opened = SqliteConnection::open(m_path, SqliteConnection::Access::ReadOnly);
    if (!opened) {
        // Frees the slot and wakes the waiters: a borrower can now try to open a reader itself,
        // and close() compares this count with the idle list.
        lock.lock();
        --m_readerCount;
        m_readerReturned.notify_all();
        return Outcome::failure(opened.error());
    }
    return std::optional<ReaderLease>(
        ReaderLease(*this, std::make_unique<SqliteConnection>(std::move(opened).value())));
}

Result<SqlitePool::SnapshotReaders> SqlitePool::borrowSnapshotReaders(int wanted) {
    using Outcome = Result<SnapshotReaders>;
    SnapshotReaders readers;
    Result<ReaderLease> first = borrowReader();
    if (!first)
        return Outcome::failure(first.error());
    readers.m_leases.push_back(std::move(first).value());
    while (readers.size() < wanted) {
        // A reader that cannot be opened now only makes the read use fewer threads.
        Result<std::optional<ReaderLease>> more = lendReader(false);
        if (!more || !*more)
            break;
        readers.m_leases.push_back(std::move(**more));
    }
    // A deferred transaction takes its snapshot at its first read; holding the writer back while
    // every reader makes one gives them all the same.
    const std::lock_guard writerLock(m_writerMutex);
    for (ReaderLease &lease : readers.m_leases) {
        Result<SqliteTransaction> transaction =
            SqliteTransaction::begin(lease.connection(), SqliteTransaction::Kind::Deferred);
        if (!transaction)
            return Outcome::failure(transaction.error());
        readers.m_transactions.push_back(std::move(transaction).value());
        // Only the act of reading matters, not the count; the schema table exists even in an empty
        // database.
        if (const Result<QStringList> read =
                lease.connection().selectTexts(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            !read)
            return Outcome::failure(read.error());
    }
    return readers;
}

VoidResult SqlitePool::SnapshotReaders::runTasks(
    int taskCount, const std::function<VoidResult(SqliteConnection &, int)> &task) {
    // The worker number picks the connection. Connections are opened without SQLite's own mutex,
    // so two tasks with the same worker number must not run at once.
    return runInParallel(size(), taskCount,
                         [&](int worker, int index) { return task(connection(worker), index); });
}

void SqlitePool::giveBack(std::unique_ptr<SqliteConnection> reader) {
    std::lock_guard lock(m_readerMutex);
    m_idleReaders.push_back(std::move(reader));
    // Borrowers and close() wait on this condition for different things; waking just one could
    // pick a waiter that cannot go on and leave the other asleep.
    m_readerReturned.notify_all();
}

QString SqlitePool::closedMessage() const {
    return QStringLiteral("The database %1 is closed").arg(m_path);
}

// The lease keeps a plain pointer to the pool, so the pool must outlive it. The connection sits on
// the heap, so its address holds when the lease moves.
SqlitePool::ReaderLease::ReaderLease(SqlitePool &pool, std::unique_ptr<SqliteConnection> connection)
    : m_pool(&pool)
    , m_connection(std::move(connection)) {
}

// A moved-from lease has neither pool nor connection, so its destructor gives nothing back.
SqlitePool::ReaderLease::ReaderLease(ReaderLease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_connection(std::move(other.m_connection)) {
}

SqlitePool::ReaderLease::~ReaderLease() {
    if (m_pool && m_connection)
        m_pool->giveBack(std::move(m_connection));
}

} // namespace tarvel
