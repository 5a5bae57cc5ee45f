// A rename moves an asset's file and its row as one step: the row goes first, with a note of where the file
// lies, and the file moves once that write has stored it, as the write itself says. A close queued beside
// the rename, another program holding the database, an edit of the same asset meanwhile, and a process that
// ends part-way each leave, once the library opens again, the asset's row naming the file with its bytes.

#include "databasewritelock.h"
#include "importfixture.h"
#include "libraryeditsfixture.h"
#include "support/libraryoperationrun.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace tarvel::test {
namespace {

constexpr const char *monthFolder = "2024/03";

class RenameStepTest : public LibraryEditsTest {
protected:
    // The library opened again, as after a relaunch: the asset's row names a file that holds its bytes,
    // which lie nowhere else. Returns the asset as its row holds it.
    Asset reopenedWithItsFile(const Uuid &id) {
        closeLibrary();
        open(library);
        const Asset reopened = asset(id);
        QFile file(assetFile(reopened.filePath));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the row names " << reopened.filePath.toStdString();
        EXPECT_EQ(file.readAll(), QByteArrayLiteral("bytes"));
        EXPECT_EQ(QDir(assetFile(QString::fromLatin1(monthFolder))).entryList(QDir::Files),
                  QStringList{QFileInfo(reopened.filePath).fileName()})
            << "no copy of the bytes under another name";
        return reopened;
    }

    Asset addPicture() {
        return addAsset(QStringLiteral("IMG_0001"), QString::fromLatin1(monthFolder) + QStringLiteral("/IMG_0001.png"));
    }

    bool printed(const QString &prefix) const { return !linesStartingWith(prefix).isEmpty(); }
};

// Quit right after Return: the close comes in the same turn as the rename, and its database closes once the
// rename's row is stored. The file follows its row.
TEST_F(RenameStepTest, a_rename_then_a_close_in_the_same_turn_leaves_the_row_naming_its_file) {
    const Asset picture = addPicture();

    manager->renameAsset(picture, QStringLiteral("Logo"));
    closeLibrary();

    const Asset reopened = reopenedWithItsFile(picture.id);
    EXPECT_EQ(reopened.name, QStringLiteral("Logo"));
    EXPECT_EQ(reopened.filePath, QString::fromLatin1(monthFolder) + QStringLiteral("/Logo.png"));
}

// Another program holds the database while the rename waits to be stored, and the library closes meanwhile:
// the close reaches the database after the rename's row, and a close can no longer make a stored rename
// pass for a refused one.
TEST_F(RenameStepTest, a_rename_beside_another_program_then_a_close_leaves_the_row_naming_its_file) {
    const Asset picture = addPicture();
    DatabaseWriteLock otherProgram(library);

    manager->renameAsset(picture, QStringLiteral("Logo"));
    QCoro::Task<void> closing = manager->closeLibrary();
    // The close has queued the database's close behind the rename's write.
    ASSERT_TRUE(waitUntil([this] { return printed(QStringLiteral("📁 Closing library")); }));
    otherProgram.release();
    blockingWait(std::move(closing), generousWait);

    EXPECT_EQ(reopenedWithItsFile(picture.id).name, QStringLiteral("Logo"));
}

// The rename gives up once the other program has held the database for the busy time-out, and the user
// marked the asset a favourite meanwhile: that edit is stored with the path the asset really has, and the
// window says why the name was not kept.
TEST_F(RenameStepTest, a_refused_rename_and_an_edit_made_meanwhile_leave_the_row_naming_its_file) {
    QStringList notices;
    notifications.observe(LibraryNotification::libraryFilesNotice, &m_observer, [&notices](const Notification &told) {
        notices.append(told.userInfo.value(QStringLiteral("message")).toString());
    });
    const Asset picture = addPicture();
    std::optional<DatabaseWriteLock> otherProgram(std::in_place, library);

    manager->renameAsset(picture, QStringLiteral("Logo"));
    manager->toggleFavorite(picture.id);
    ASSERT_TRUE(waitUntil([this] { return printed(QStringLiteral("⚠️ Failed to update renamed asset: ")); }))
        << console.lines().join(u'\n').toStdString();
    otherProgram.reset();
    settle();

    EXPECT_EQ(inMemory(picture.id).name, picture.name);
    EXPECT_EQ(inMemory(picture.id).filePath, picture.filePath);
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("“IMG_0001” could not be renamed to “Logo”: ")))
        << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains(QStringLiteral("database is locked"))) << notices.first().toStdString();
    EXPECT_TRUE(notices.first().endsWith(QStringLiteral(". Its file keeps its name."))) << notices.first().toStdString();
    const Asset reopened = reopenedWithItsFile(picture.id);
    EXPECT_EQ(reopened.filePath, picture.filePath);
    EXPECT_TRUE(reopened.isFavorite) << "the edit made meanwhile is kept";
}

// A rename in a process that ends part-way (killed, as a crash ends it): once the library opens again, the
// asset has its file under the name its row holds, with its picture, and nothing is left over.
struct KilledRename {
    const char *name;
    QStringList stopAt;
    bool renamed; // whether the row holds the new name
};

void PrintTo(const KilledRename &killed, std::ostream *out) {
    *out << killed.name;
}

class KilledRenameTest : public ImportTest, public ::testing::WithParamInterface<KilledRename> {};

TEST_P(KilledRenameTest, leaves_the_row_naming_its_file) {
    const Library library = openNewLibrary(QStringLiteral("Renames"));
    const Result<Asset> picture = importFile(writeFlatImage(QStringLiteral("IMG_0001.png"), {40, 40}, Qt::blue));
    ASSERT_TRUE(picture) << picture.error().toStdString();
    close();

    const LibraryOperationRun run =
        LibraryOperationRun::run(folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("legacy")),
                                 {QStringLiteral("rename"), QStringLiteral("Logo")}, GetParam().stopAt);
    ASSERT_EQ(run.ending, GetParam().stopAt == nowhere ? LibraryOperationRun::Ending::finished
                                                       : LibraryOperationRun::Ending::stoppedAndKilled)
        << run.output.toStdString();

    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(open(library));
        ASSERT_EQ(manager->assets.get().size(), 1);
        const Asset reopened = manager->assets.get().first();
        EXPECT_EQ(reopened.name, GetParam().renamed ? QStringLiteral("Logo") : QStringLiteral("IMG_0001"));
        EXPECT_EQ(QImage(assetFile(reopened)).pixelColor(0, 0), QColor(Qt::blue)) << reopened.filePath.toStdString();
        expectEveryFileWithItsAsset();
        close();
        EXPECT_EQ(notesIn(library), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProcessKilled, KilledRenameTest,
    ::testing::Values(KilledRename{"after_the_rename", nowhere, true},
                      KilledRename{"before_its_row_is_stored", stopPoint("inside", "assets", "update", 1), false},
                      KilledRename{"after_its_row_before_its_file_moves",
                                   stopPoint("committed", "assets", "update", 1), true}),
    [](const ::testing::TestParamInfo<KilledRename> &info) { return std::string(info.param.name); });

// The note of a rename comes from the library, which may come from someone else: the open moves only a plain
// file of the Assets folder that no other row reads, and only onto a name that nothing has.
struct ForeignNote {
    const char *name;
    const char *notedPath; // "{other}" stands for the other asset's path
};

void PrintTo(const ForeignNote &note, std::ostream *out) {
    *out << note.name;
}

class ForeignRenameNoteTest : public ImportTest, public ::testing::WithParamInterface<ForeignNote> {};

TEST_P(ForeignRenameNoteTest, moves_no_file_that_is_not_the_assets_own) {
    const Library library = openNewLibrary(QStringLiteral("Renames"));
    const Result<Asset> missing = importFile(writeFlatImage(QStringLiteral("missing.png"), {40, 40}, Qt::blue));
    const Result<Asset> other = importFile(writeFlatImage(QStringLiteral("other.png"), {40, 40}, Qt::red));
    ASSERT_TRUE(missing && other);
    const QString outside = QDir(libraryPath(library)).filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(QFile::copy(assetFile(*other), outside));
    ASSERT_TRUE(QFile::remove(assetFile(*missing)));
    close();
    const QString noted = QString::fromUtf8(GetParam().notedPath).replace(QStringLiteral("{other}"), other->filePath);
    ASSERT_NO_FATAL_FAILURE(runSqlOn(library, noteStatement, {missing->id.toString(), noted}));

    ASSERT_TRUE(open(library));

    EXPECT_EQ(QImage(assetFile(*other)).pixelColor(0, 0), QColor(Qt::red)) << "the other asset keeps its file";
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(assetFile(*missing)));
    close();
    EXPECT_EQ(notesIn(library), QStringList()) << "settled once";
}

INSTANTIATE_TEST_SUITE_P(
    Notes, ForeignRenameNoteTest,
    ::testing::Values(ForeignNote{"another_rows_file", "{other}"},
                      ForeignNote{"another_rows_file_spelt_otherwise", "2025/./03/../03/other.png"},
                      ForeignNote{"outside_the_assets_folder", "../../outside.png"}),
    [](const ::testing::TestParamInfo<ForeignNote> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
