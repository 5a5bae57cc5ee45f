/*
 * Each test runs against a real database file in a temporary folder, opened afresh with one empty
 * table, items. Work goes to the pool as a callback that is handed a connection, and the
 * callback's result comes back through read or write for the test to check outside it. Small
 * helpers store and read back row 1 and count the rows through a pooled reader, which sees only
 * what has been committed. The later tests overlap reads, writes and closing, so there the order
 * of borrowing, writing and releasing decides the result.
 */
#include "storage/sqlitepool.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tarvel;

namespace {

class SqlitePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference pool without checking it.
        ASSERT_TRUE(m_folder.isValid());
        Result<std::unique_ptr<SqlitePool>> opened =
            SqlitePool::open(m_folder.filePath(QStringLiteral("test.sqlite")));
        ASSERT_TRUE(opened) << opened.error().toStdString();
        pool = std::move(opened).value();
        const VoidResult created = pool->write([](SqliteConnection &db) {
            // The value column has no declared type, so SQLite keeps each value in the storage
            // class it was bound with. A TEXT column would turn a bound integer into text and
            // spoil the typeof test.
            return db.execute(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, value)"));
        });
        ASSERT_TRUE(created) << created.error().toStdString();
    }

    Result<qint64> countItems() {
        return pool->read([](SqliteConnection &db) -> Result<qint64> {
            const Result<QStringList> count = db.selectTexts(QStringLiteral("SELECT count(*) FROM items"));
            if (!count)
                return Result<qint64>::failure(count.error());
            return count->value(0).toLongLong();
        });
    }

    // Declared before pool and so destroyed after it: the pool goes first, then the folder that
    // holds its file.
    QTemporaryDir m_folder;
    std::unique_ptr<SqlitePool> pool;
};

// Reads back the one value stored in row 1 with `read`.
template <typename T, typename Read> Result<T> readValue(SqlitePool &pool, Read read) {
    return pool.read([&](SqliteConnection &db) -> Result<T> {
        Result<SqliteStatement> statement =
            db.prepare(QStringLiteral("SELECT value FROM items WHERE id = 1"));
        if (!statement)
            return Result<T>::failure(statement.error());
        const Result<bool> row = statement->step();
        // A failed step and a result without rows both end here with the same message.
        if (!row || !*row)
            return Result<T>::failure(QStringLiteral("no row"));
        // The value is turned into a T while the statement still stands on its row; the statement
        // is gone once the callback returns.
        return read(*statement);
    });
}

VoidResult storeValue(SqlitePool &pool, const SqliteValue &value) {
    return pool.write([&](SqliteConnection &db) {
        // The fixed id with OR REPLACE keeps the table at one row however often this is called,
        // which lets a query without a WHERE clause find the latest value.
        return db.execute(QStringLiteral("INSERT OR REPLACE INTO items (id, value) VALUES (1, ?)"), {value});
    });
}

} // namespace

TEST_F(SqlitePoolTest, bound_text_is_stored_verbatim_and_never_read_as_sql) {
    // Pasted into the SQL, the quote and parenthesis would end the value and the DROP would run.
    // The accented letters and the disc, a surrogate pair in UTF-16, also check the encoding both
    // ways.
    const QString hostile = QStringLiteral("x'); DROP TABLE items; -- \"Ünïcödé\" 📀");
    ASSERT_TRUE(storeValue(*pool, hostile));
    const Result<QString> back = readValue<QString>(*pool, [](SqliteStatement &row) { return row.text(0); });
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, hostile);
    EXPECT_EQ(*countItems(), 1);
}

TEST_F(SqlitePoolTest, binds_each_value_kind_with_its_own_storage_class) {
    struct Case {
        SqliteValue value;
        const char *storageClass;
    };
    // The length is given because a QByteArray made from a plain C string ends at the first zero
    // byte, which here would leave it empty.
    const QByteArray bytesWithZeros("\0\1\2\0", 4);
    // SQLite has no boolean class, so true is stored as an integer. 1 << 40 does not fit in 32
    // bits, so a bind that narrowed it would show when it is read back below.
    const Case cases[] = {
        {SqliteValue(nullptr), "null"},
        {SqliteValue(std::optional<QString>()), "null"},
        {SqliteValue(qint64(1) << 40), "integer"},
        {SqliteValue(true), "integer"},
        {SqliteValue(2.5), "real"},
        {SqliteValue(QStringLiteral("text")), "text"},
        {SqliteValue(bytesWithZeros), "blob"},
        {SqliteValue(QByteArray()), "blob"}, // empty bytes are not NULL
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(storeValue(*pool, c.value));
        const Result<QString> type = pool->read([](SqliteConnection &db) -> Result<QString> {
            const Result<QStringList> found =
                db.selectTexts(QStringLiteral("SELECT typeof(value) FROM items"));
            if (!found)
                return Result<QString>::failure(found.error());
            return found->value(0);
        });
        ASSERT_TRUE(type);
        EXPECT_EQ(type->toStdString(), c.storageClass);
    }
    // The storage class says nothing about the content, so the values most easily cut short are
    // read back whole: zero bytes at both ends, and a number wider than 32 bits.
    ASSERT_TRUE(storeValue(*pool, bytesWithZeros));
    EXPECT_EQ(*readValue<QByteArray>(*pool, [](SqliteStatement &row) { return row.blob(0); }),
              bytesWithZeros);
    ASSERT_TRUE(storeValue(*pool, qint64(1) << 40));
    EXPECT_EQ(*readValue<qint64>(*pool, [](SqliteStatement &row) { return row.integer(0); }), qint64(1)
                                                                                                  << 40);
}

TEST_F(SqlitePoolTest, refuses_a_second_statement_and_a_wrong_argument_count) {
    const VoidResult twoStatements = pool->write([](SqliteConnection &db) {
        return db.execute(QStringLiteral("INSERT INTO items (value) VALUES (1); DELETE FROM items"));
    });
    EXPECT_FALSE(twoStatements);
    const VoidResult missingArgument = pool->write([](SqliteConnection &db) {
        // SQLite takes an unbound placeholder for NULL, so without a count check this insert would
        // succeed with id 1 and no value.
        return db.execute(QStringLiteral("INSERT INTO items (id, value) VALUES (?, ?)"), {1});
    });
    ASSERT_FALSE(missingArgument);
    EXPECT_TRUE(missingArgument.error().contains(QStringLiteral("1 arguments given for 2 placeholders")));
    EXPECT_EQ(*countItems(), 0);
}

TEST_F(SqlitePoolTest, failed_write_rolls_back_everything_it_did) {
    const VoidResult failed = pool->write([](SqliteConnection &db) -> VoidResult {
        if (const VoidResult first =
                db.execute(QStringLiteral("INSERT INTO items (id, value) VALUES (7, 'a')"));
            !first)
            return first;
        // The repeated id 7 breaks the primary key. SQLite undoes only the failing statement by
        // itself, so the count of 0 below shows that the returned failure also took back the first
        // row.
        return db.execute(QStringLiteral("INSERT INTO items (id, value) VALUES (7, 'b')"));
    });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().startsWith(QStringLiteral("SQLite error 19: UNIQUE constraint failed: items.id")))
        << failed.error().toStdString();
    EXPECT_EQ(*countItems(), 0);
    // The writer is free again after the rollback.
    EXPECT_TRUE(storeValue(*pool, 1));
    EXPECT_EQ(*countItems(), 1);
}

TEST_F(SqlitePoolTest, transaction_rolls_back_unless_committed) {
    // A connection of its own, since the pool's writer always runs inside the pool's transaction.
    Result<SqliteConnection> db = SqliteConnection::open(pool->path(), SqliteConnection::Access::ReadWrite);
    ASSERT_TRUE(db);
    {
        // The transaction is destroyed at the end of this block without a commit.
        Result<SqliteTransaction> abandoned =
            SqliteTransaction::begin(*db, SqliteTransaction::Kind::Immediate);
        ASSERT_TRUE(abandoned);
        ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO items (value) VALUES ('dropped')")));
    }
    EXPECT_EQ(*countItems(), 0);
    {
        // The count above would be 0 even with the insert still pending, as another connection
        // does not see it. Beginning again proves that the first transaction ended, since SQLite
        // refuses a BEGIN inside an open one.
        Result<SqliteTransaction> kept = SqliteTransaction::begin(*db, SqliteTransaction::Kind::Immediate);
        ASSERT_TRUE(kept);
        ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO items (value) VALUES ('kept')")));
        ASSERT_TRUE(kept->commit());
    }
    EXPECT_EQ(*countItems(), 1);
}

TEST_F(SqlitePoolTest, every_connection_uses_the_write_ahead_log_and_foreign_keys) {
    const Result<QStringList> writerSettings = pool->write([](SqliteConnection &db) -> Result<QStringList> {
        const Result<QStringList> mode = db.selectTexts(QStringLiteral("PRAGMA journal_mode"));
        // Foreign keys are a setting of each connection, so the writer and a reader are both
        // asked. The journal mode is recorded in the database file, so asking once is enough.
        const Result<QStringList> keys = db.selectTexts(QStringLiteral("PRAGMA foreign_keys"));
        if (!mode || !keys)
            return Result<QStringList>::failure(QStringLiteral("pragma failed"));
        return QStringList{mode->value(0), keys->value(0)};
    });
    ASSERT_TRUE(writerSettings);
    EXPECT_EQ(*writerSettings, (QStringList{QStringLiteral("wal"), QStringLiteral("1")}));
    const Result<QStringList> readerKeys = pool->read(
        [](SqliteConnection &db) { return db.selectTexts(QStringLiteral("PRAGMA foreign_keys")); });
    ASSERT_TRUE(readerKeys);
    EXPECT_EQ(readerKeys->value(0), QStringLiteral("1"));
}

TEST_F(SqlitePoolTest, readers_cannot_write) {
    const VoidResult attempt = pool->read([](SqliteConnection &db) {
        return db.execute(QStringLiteral("INSERT INTO items (value) VALUES (1)"));
    });
    ASSERT_FALSE(attempt);
    // The text tells a refused write from a statement that failed for another reason.
    EXPECT_TRUE(attempt.error().contains(QStringLiteral("readonly"))) << attempt.error().toStdString();
}

TEST_F(SqlitePoolTest, a_read_sees_one_snapshot_while_a_write_commits) {
    const Result<QList<qint64>> counts = pool->read([this](SqliteConnection &db) -> Result<QList<qint64>> {
        // SQLite fixes a deferred transaction's snapshot at its first read, so this count must
        // come before the write.
        const Result<QStringList> before = db.selectTexts(QStringLiteral("SELECT count(*) FROM items"));
        // The write commits on the writer's connection while this thread is still inside its read,
        // so neither may wait for the other.
        const VoidResult written = storeValue(*pool, 1);
        const Result<QStringList> after = db.selectTexts(QStringLiteral("SELECT count(*) FROM items"));
        if (!before || !written || !after)
            return Result<QList<qint64>>::failure(QStringLiteral("step failed"));
        return QList<qint64>{before->value(0).toLongLong(), after->value(0).toLongLong()};
    });
    ASSERT_TRUE(counts) << counts.error().toStdString();
    // Without a shared snapshot the second count would be 1.
    EXPECT_EQ(*counts, (QList<qint64>{0, 0}));
    EXPECT_EQ(*countItems(), 1);
}

TEST_F(SqlitePoolTest, parallel_reads_use_at_most_five_connections) {
    // Each reader stays inside until the pool has let as many in as it may, or a generous bound has passed:
    // the readers overlap however slowly the machine starts their threads.
    std::mutex mutex;
    std::condition_variable changed;
    // Both counts are guarded by mutex; succeeded is atomic because it is raised after the lock is
    // gone.
    int running = 0;
    int mostAtOnce = 0;
    std::atomic<int> succeeded = 0;
    std::vector<std::thread> threads;
    // More threads than the pool has readers, so some must wait for a connection and still be
    // served.
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&] {
            const VoidResult done = pool->read([&](SqliteConnection &) -> VoidResult {
                std::unique_lock lock(mutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
                changed.notify_all();
                // Waiting releases the mutex, so other readers can enter and be counted.
                // mostAtOnce never falls, so once the limit is reached later readers pass straight
                // through. After a timeout the reader leaves, and the test fails on the count
                // instead of hanging.
                changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return mostAtOnce >= SqlitePool::maximumReaderCount; });
                --running;
                return success();
            });
            if (done)
                ++succeeded;
        });
    }
    // The threads use this function's locals by reference, so they must end before the results are
    // read and the locals go.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(succeeded, 12);
    EXPECT_EQ(mostAtOnce, SqlitePool::maximumReaderCount);
}

TEST_F(SqlitePoolTest, closed_pool_refuses_reads_and_writes) {
    ASSERT_TRUE(countItems()); // leaves an idle reader to close
    ASSERT_TRUE(pool->close());
    EXPECT_FALSE(pool->isOpen());
    EXPECT_FALSE(storeValue(*pool, 1));
    EXPECT_FALSE(countItems());
    EXPECT_TRUE(pool->close()); // closing twice is harmless
}

namespace {

// Counts on the connection it is given, and so in that connection's snapshot, where countItems
// would start a new read.
Result<qint64> countOn(SqliteConnection &db) {
    const Result<QStringList> count = db.selectTexts(QStringLiteral("SELECT count(*) FROM items"));
    if (!count)
        return Result<qint64>::failure(count.error());
    return count->value(0).toLongLong();
}

TEST_F(SqlitePoolTest, snapshot_readers_all_keep_the_snapshot_they_started_on) {
    ASSERT_TRUE(pool->write([](SqliteConnection &db) {
        return db.execute(QStringLiteral("INSERT INTO items (value) VALUES ('first')"));
    }));
    // The snapshot has to be fixed by the borrowing itself, since the second write commits before
    // any of these readers runs a query.
    Result<SqlitePool::SnapshotReaders> readers = pool->borrowSnapshotReaders(3);
    ASSERT_TRUE(readers) << readers.error().toStdString();
    ASSERT_EQ(readers->size(), 3);
    // A write committed while they read is seen by none of them, and by the next read.
    ASSERT_TRUE(pool->write([](SqliteConnection &db) {
        return db.execute(QStringLiteral("INSERT INTO items (value) VALUES ('second')"));
    }));
    const VoidResult read = readers->runTasks(3, [](SqliteConnection &db, int) -> VoidResult {
        const Result<qint64> count = countOn(db);
        if (!count)
            return VoidResult::failure(count.error());
        // One row is the state at borrowing; 2 would mean that a reader started its snapshot after
        // the second write.
        if (*count != 1)
            return VoidResult::failure(QStringLiteral("saw %1 rows").arg(*count));
        return success();
    });
    EXPECT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(countItems().value(), 2);
}

TEST_F(SqlitePoolTest, snapshot_readers_take_only_the_free_connections_beyond_the_first) {
    // These readers stay lent out to the end of the test, which keeps the second request short of
    // connections.
    Result<SqlitePool::SnapshotReaders> most = pool->borrowSnapshotReaders(SqlitePool::maximumReaderCount - 1);
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), SqlitePool::maximumReaderCount - 1);
    // One connection is left: a second split read gets it alone rather than waiting for more.
    Result<SqlitePool::SnapshotReaders> rest = pool->borrowSnapshotReaders(3);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), 1);
    EXPECT_EQ(countOn(rest->connection(0)).value(), 0);
}

TEST_F(SqlitePoolTest, closing_waits_for_snapshot_readers_and_then_refuses_them) {
    // The optional lets the test give the readers back at a chosen moment with reset().
    std::optional<Result<SqlitePool::SnapshotReaders>> readers = pool->borrowSnapshotReaders(2);
    ASSERT_TRUE(*readers);
    std::atomic<bool> closed = false;
    // close() blocks while readers are lent out, so it needs a thread of its own; on this one the
    // release below would never be reached.
    std::thread closer([&] {
        EXPECT_TRUE(pool->close());
        closed = true;
    });
    // Time for a close that does not wait to show itself. A thread that starts late cannot make
    // the check fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(closed); // the readers are still lent out
    // Must come before the join, which would otherwise wait for a close that is itself waiting for
    // these readers.
    readers.reset();
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(pool->borrowSnapshotReaders(2));
}

} // namespace
