// An import chooses its copy's name, then waits for the library's database to note it before it writes a
// byte; another program may hold that database meanwhile. A rename of another asset in that time must not
// take the name the import chose, and an import that gives up removes only what it wrote itself.

#include "databasewritelock.h"
#include "importfixture.h"
#include "platform/blockingwait.h"
#include "support/librarymanagertestseam.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

struct HeldNote {
    const char *name;
    // Whether the other program holds the database until the import's note gives up (its busy time-out),
    // or lets go once the rename is done, so that the note is written and the copy goes on.
    bool untilTheNoteGivesUp;
};

void PrintTo(const HeldNote &held, std::ostream *out) {
    *out << held.name;
}

class ImportBesideRenameTest : public ImportTest, public ::testing::WithParamInterface<HeldNote> {
protected:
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

    ConsoleCapture console;
};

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

} // namespace
} // namespace tarvel::test
