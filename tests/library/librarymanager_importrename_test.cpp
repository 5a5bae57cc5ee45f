// An import chooses its copy's name, then waits for the library's database to note it before it writes a
// byte; another program may hold that database meanwhile. A rename of another asset in that time must not
// take the name the import chose, and an import that gives up removes only what it wrote itself. A rename the
// database refuses gives its file the old name back: that name stays the rename's until then, and a file that
// another program put there meanwhile stays too.

#include "importfixture.h"
#include "platform/blockingwait.h"
#include "storage/sqliteconnection.h"
#include "support/librarymanagertestseam.h"

#include "library/librarynotification.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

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

struct HeldNote {
    const char *name;
    // Whether the other program holds the database until the import's note gives up (its busy time-out),
    // or lets go once the rename is done, so that the note is written and the copy goes on.
    bool untilTheNoteGivesUp;
};

void PrintTo(const HeldNote &held, std::ostream *out) {
    *out << held.name;
}

class RenameBesideImportTest : public ImportTest {
protected:
    RenameBesideImportTest() {
        notifications.observe(LibraryNotification::libraryFilesNotice, &observer,
                              [this](const Notification &told) {
                                  notices.append(told.userInfo.value(QStringLiteral("message")).toString());
                              });
    }

    const AssetFileJournal &journal() const { return LibraryManagerTestSeam::fileJournal(*manager); }

    std::optional<Asset> assetWithID(const Uuid &id) const {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.id == id)
                return asset;
        }
        return std::nullopt;
    }

    bool renameWritten() const {
        const QStringList lines = console.lines();
        return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("✏️ Renamed asset to: foo ("));
        });
    }

    bool renameRefused() const {
        const QStringList lines = console.lines();
        return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("⚠️ Failed to update renamed asset: "));
        });
    }

    ConsoleCapture console;
    QStringList notices; // what the window is told
};

class ImportBesideRenameTest : public RenameBesideImportTest,
                               public ::testing::WithParamInterface<HeldNote> {};

INSTANTIATE_TEST_SUITE_P(Notes, ImportBesideRenameTest,
                         ::testing::Values(HeldNote{"the note gives up", true},
                                           HeldNote{"the note is written late", false}),
                         [](const ::testing::TestParamInfo<HeldNote> &info) {
                             return info.param.untilTheNoteGivesUp ? std::string("note_gives_up")
                                                                   : std::string("note_written_late");
                         });

// The user renames an asset to the name of a file on its way in while that import waits for its note: the
// asset's file keeps its place under another name, and survives the import whether it ends or gives up.
TEST_P(ImportBesideRenameTest,
       a_rename_while_an_import_waits_for_its_note_takes_another_name_and_keeps_its_file) {
    const Library library = openNewLibrary(QStringLiteral("Names"));
    const Result<Asset> kept = importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue));
    ASSERT_TRUE(kept) << kept.error().toStdString();
    const QString source = writeFlatImage(QStringLiteral("foo.png"), {40, 40}, Qt::red);

    std::optional<DatabaseWriteLock> otherProgram(std::in_place, library);
    QCoro::Task<Result<Asset>> importing = manager->importAsset(QUrl::fromLocalFile(source), {}, false);
    // Its name is chosen once it holds its files, and its note then waits for the other program.
    ASSERT_TRUE(waitUntil([this] { return journal().importsHolding() == 1; }));
    manager->renameAsset(*kept, QStringLiteral("foo"));
    if (!GetParam().untilTheNoteGivesUp)
        otherProgram.reset();
    const Result<Asset> imported = blockingWait(std::move(importing), 30s);
    otherProgram.reset();
    ASSERT_TRUE(test::waitUntil([this] { return renameWritten(); }))
        << console.lines().join(u'\n').toStdString();

    const std::optional<Asset> renamed = assetWithID(kept->id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, QStringLiteral("foo"));
    if (GetParam().untilTheNoteGivesUp) {
        EXPECT_FALSE(imported) << "noted while another program held the database";
    } else {
        ASSERT_TRUE(imported) << imported.error().toStdString();
        EXPECT_NE(imported->filePath, renamed->filePath);
        EXPECT_EQ(QImage(assetFile(*imported)).pixelColor(0, 0), QColor(Qt::red));
    }
    // As the library reads its rows when it opens again.
    close();
    ASSERT_TRUE(open(library));
    const std::optional<Asset> reopened = assetWithID(kept->id);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->filePath, renamed->filePath);
    EXPECT_TRUE(QFileInfo::exists(assetFile(*reopened))) << reopened->filePath.toStdString();
    EXPECT_EQ(QImage(assetFile(*reopened)).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(manager->assets.get().size(), imported ? 2 : 1);
    expectEveryFileWithItsAsset();
}

// What comes to the name that a renamed asset's file left, while the database has not yet refused the rename.
enum class OldName { chosenByAnImport, takenByAnotherProgram };

class RefusedRenameTest : public RenameBesideImportTest, public ::testing::WithParamInterface<OldName> {};

INSTANTIATE_TEST_SUITE_P(OldNames, RefusedRenameTest,
                         ::testing::Values(OldName::chosenByAnImport, OldName::takenByAnotherProgram),
                         [](const ::testing::TestParamInfo<OldName> &info) {
                             return info.param == OldName::chosenByAnImport
                                        ? std::string("chosen_by_an_import")
                                        : std::string("taken_by_another_program");
                         });

// Another program holds the database, so that the rename's write gives up: the asset's file goes back to its
// old name, which no import may choose meanwhile, and never over a file another program put there. The
// window says why the name was not kept.
TEST_P(RefusedRenameTest, a_refused_rename_gives_its_file_the_old_name_back_and_never_replaces_a_file_there) {
    const Library library = openNewLibrary(QStringLiteral("Names"));
    const Result<Asset> kept = importFile(writeFlatImage(QStringLiteral("kept.png"), {40, 40}, Qt::blue));
    ASSERT_TRUE(kept) << kept.error().toStdString();
    const QString keptFile = assetFile(*kept);
    // Another file of the same name, from another folder.
    const QString source = writeFlatImage(QStringLiteral("other/kept.png"), {40, 40}, Qt::red);

    std::optional<DatabaseWriteLock> otherProgram(std::in_place, library);
    std::optional<QCoro::Task<Result<Asset>>> importing;
    if (GetParam() == OldName::chosenByAnImport) {
        // The import waits to choose its name until the rename has moved the file and queued its write, so
        // that its note waits behind that write.
        workerClock.hold();
        importing.emplace(manager->importAsset(QUrl::fromLocalFile(source), {}, false));
        ASSERT_TRUE(waitUntil([this] { return workerClock.isHolding(); }));
    }
    manager->renameAsset(*kept, QStringLiteral("foo"));
    ASSERT_FALSE(QFileInfo::exists(keptFile));
    bool writeQueued = false;
    QMetaObject::invokeMethod(
        manager.get(), [&writeQueued] { writeQueued = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&writeQueued] { return writeQueued; }));
    if (GetParam() == OldName::chosenByAnImport) {
        workerClock.release();
        ASSERT_TRUE(waitUntil([this] { return journal().importsHolding() == 1; }));
    } else {
        ASSERT_TRUE(QFile::copy(source, keptFile));
    }
    // The rename's write gives up once the other program has held the database for the busy time-out.
    ASSERT_TRUE(test::waitUntil([this] { return renameRefused(); }))
        << console.lines().join(u'\n').toStdString();
    otherProgram.reset();

    const std::optional<Asset> asset = assetWithID(kept->id);
    ASSERT_TRUE(asset);
    EXPECT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    const QString told = notices.value(0);
    EXPECT_TRUE(told.startsWith(QStringLiteral("“kept” could not be renamed to “foo”: ")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("database is locked"))) << told.toStdString();
    if (GetParam() == OldName::chosenByAnImport) {
        EXPECT_TRUE(told.endsWith(QStringLiteral(". Its file keeps its name."))) << told.toStdString();
        EXPECT_EQ(asset->filePath, kept->filePath);
        EXPECT_EQ(asset->name, QStringLiteral("kept"));
        const Result<Asset> imported = blockingWait(std::move(*importing), 30s);
        ASSERT_TRUE(imported) << imported.error().toStdString();
        EXPECT_NE(imported->filePath, kept->filePath);
        EXPECT_EQ(QImage(assetFile(*imported)).pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(QImage(keptFile).pixelColor(0, 0), QColor(Qt::blue));
        // As the library reads its rows when it opens again.
        close();
        ASSERT_TRUE(open(library));
        EXPECT_EQ(manager->assets.get().size(), 2);
        expectEveryFileWithItsAsset();
    } else {
        EXPECT_TRUE(told.endsWith(QStringLiteral(
            " Its file could not take its name back and stays as “foo.png”: Destination file exists")))
            << told.toStdString();
        EXPECT_EQ(asset->filePath, QStringLiteral("2025/03/foo.png"));
        EXPECT_EQ(QImage(assetFile(*asset)).pixelColor(0, 0), QColor(Qt::blue));
        EXPECT_EQ(QImage(keptFile).pixelColor(0, 0), QColor(Qt::red)) << "the other program's file stays";
    }
}

} // namespace
} // namespace tarvel::test
