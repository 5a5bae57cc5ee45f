#pragma once

#include "storage/librarydatabase.h"
#include "storage/sqliteconnection.h"
#include "support/qtprinters.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <optional>

namespace tarvel::storagetest {

// A date added with milliseconds, which a stored asset must keep.
inline const QDateTime sampleDateAdded =
    QDateTime::fromString(QStringLiteral("2025-03-01T12:34:56.789Z"), Qt::ISODateWithMs);

// While it lives, files opened on this thread see the permissions an ordinary user sees: root may write
// any file, so a test running as root looks at them as the user "nobody".
class AsOrdinaryUser final {
public:
    AsOrdinaryUser() {
        if (geteuid() != 0)
            return;
        m_previousGroup = setfsgid(nogroup);
        m_previousUser = setfsuid(nobody);
    }
    ~AsOrdinaryUser() {
        if (!m_previousUser)
            return;
        setfsuid(*m_previousUser);
        setfsgid(*m_previousGroup);
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;
    std::optional<int> m_previousUser;
    std::optional<int> m_previousGroup;
};

// A temporary library folder with a LibraryDatabase of its own, and raw SQL access to the same file
// for building older layouts and for looking at what was stored.
class DatabaseFixture : public ::testing::Test {
protected:
    QString databasePath() const { return m_folder.filePath(QStringLiteral("tarvel.sqlite")); }
    QUrl databaseURL() const { return QUrl::fromLocalFile(databasePath()); }

    void openDatabase() {
        const VoidResult opened = database.openDatabase(databaseURL());
        ASSERT_TRUE(opened) << opened.error().toStdString();
    }

    // Runs statements on a connection of its own (outside the library database's pool).
    void runSql(const QStringList &statements) {
        Result<SqliteConnection> db =
            SqliteConnection::open(databasePath(), SqliteConnection::Access::ReadWrite);
        ASSERT_TRUE(db) << db.error().toStdString();
        for (const QString &statement : statements) {
            const VoidResult ran = db->execute(statement);
            ASSERT_TRUE(ran) << ran.error().toStdString();
        }
    }

    // Each row of a query as its columns' texts joined by "|" (NULL as "NULL").
    QStringList queryRows(const QString &sql, const QList<SqliteValue> &arguments = {}) {
        Result<SqliteConnection> db =
            SqliteConnection::open(databasePath(), SqliteConnection::Access::ReadOnly);
        EXPECT_TRUE(db) << db.error().toStdString();
        if (!db)
            return {};
        Result<SqliteStatement> query = db->prepare(sql);
        EXPECT_TRUE(query) << query.error().toStdString();
        if (!query || !query->bind(arguments))
            return {};
        QStringList rows;
        while (true) {
            const Result<bool> row = query->step();
            EXPECT_TRUE(row) << row.error().toStdString();
            if (!row || !*row)
                return rows;
            QStringList cells;
            for (int column = 0; column < query->columnCount(); ++column)
                cells.append(query->isNull(column) ? QStringLiteral("NULL") : query->text(column));
            rows.append(cells.join(QLatin1Char('|')));
        }
    }

    QTemporaryDir m_folder;
    LibraryDatabase database;
};

} // namespace tarvel::storagetest
