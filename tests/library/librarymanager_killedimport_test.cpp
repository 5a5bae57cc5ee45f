// A process killed during an import of a folder: once the library is open again, every file in it belongs
// to an asset (the copy on its way in when the process died is gone, thumbnails and all), and importing the
// folder again gives each file its own name, not a numbered one beside a leftover.

#include "importfixture.h"
#include "storage/folderurl.h"
#include "support/libraryoperationrun.h"

namespace tarvel::test {
namespace {

constexpr int folderSize = 5;

class KilledImportTest : public ImportTest, public ::testing::WithParamInterface<KillPoint> {
protected:
    // Imports the folder in a process of its own over the closed library, which then opens again here.
    void importInAnotherProcess(const QStringList &stopAt) {
        close();
        const LibraryOperationRun run = LibraryOperationRun::run(
            folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("legacy")),
            {QStringLiteral("import"), sourcePath(QStringLiteral("shots"))}, stopAt);
        ASSERT_EQ(run.ending, stopAt == nowhere ? LibraryOperationRun::Ending::finished
                                                : LibraryOperationRun::Ending::stoppedAndKilled)
            << run.output.toStdString();
        ASSERT_TRUE(open(library));
    }


    QStringList assetNames() const {
        QStringList names;
        for (const Asset &asset : manager->assets.get())
            names.append(asset.name);
        names.sort();
        return names;
    }

    Library library = openNewLibrary(QStringLiteral("Imports"));
};

TEST_P(KilledImportTest, leaves_no_file_without_its_asset_and_a_second_import_takes_the_same_names) {
    QStringList shots;
    for (int number = 1; number <= folderSize; ++number) {
        shots.append(QStringLiteral("shot%1").arg(number));
        writeFlatImage(QStringLiteral("shots/") + shots.last() + QStringLiteral(".png"), {60, 40},
                       QColor::fromHsv(number * 60, 200, 200));
    }

    ASSERT_NO_FATAL_FAILURE(importInAnotherProcess(GetParam().stopAt));
    EXPECT_EQ(assetNames(), shots.mid(0, GetParam().done));
    expectEveryFileWithItsAsset();

    ASSERT_NO_FATAL_FAILURE(importInAnotherProcess(nowhere));
    QStringList expected = shots;
    for (int number = 1; number <= GetParam().done; ++number)
        expected.append(QStringLiteral("shot%1-1").arg(number));
    expected.sort();
    EXPECT_EQ(assetNames(), expected) << "a file imported once is numbered, and only such a file";
    expectEveryFileWithItsAsset();
}

INSTANTIATE_TEST_SUITE_P(
    ProcessKilled, KilledImportTest,
    ::testing::Values(KillPoint{"after_the_import", nowhere, folderSize},
                      KillPoint{"after_noting_a_copy_before_copying_it",
                                stopPoint("committed", "assetFileJournal", "insert", 3), 2},
                      KillPoint{"after_the_copy_and_its_thumbnail_before_its_row",
                                stopPoint("inside", "assets", "insert", 3), 2},
                      KillPoint{"after_its_row", stopPoint("committed", "assets", "insert", 3), 3}),
    [](const ::testing::TestParamInfo<KillPoint> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
