// Drawings imported as a user imports them: one run of the drawing process gives a drawing its size and its
// thumbnails, a heavy illustration gets its thumbnail on a loaded machine too, and a drawing that cannot be
// drawn is not imported, with a sentence that says why.
#include "importfixture.h"
#include "media/drawingprocess.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "support/blankleddrawings.h"
#include "support/drawingprocesstestseam.h"
#include "support/illustration.h"
#include "support/loadedmachine.h"
#include "support/waituntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class DrawingImportTest : public ImportTest {
protected:
    DrawingImportTest() { openNewLibrary(QStringLiteral("Drawings")); }

    // The files in the library's Assets and Thumbnails folders.
    QStringList libraryFiles() const {
        QStringList files;
        for (const QString &folder : {assetsFolder(), thumbnailsFolder()}) {
            QDirIterator entries(folder, QDir::Files, QDirIterator::Subdirectories);
            while (entries.hasNext())
                files.append(entries.next());
        }
        return files;
    }
};

TEST_F(DrawingImportTest, one_run_of_the_drawing_process_gives_a_drawing_its_size_and_thumbnail) {
    const QString real = DrawingProcess::installedProgram();
    ASSERT_FALSE(real.isEmpty());
    // The drawing process itself, behind a script that counts its runs.
    const QString counting = sourcePath(QStringLiteral("counting-drawing-process"));
    writeSource(QStringLiteral("counting-drawing-process"),
                "#!/bin/sh\necho run >> \"$0.runs\"\nexec '" + QFile::encodeName(real) + "'\n");
    ASSERT_TRUE(QFile::setPermissions(counting, QFile::ReadOwner | QFile::ExeOwner));
    const DrawingProcessTestSeam seam(counting);
    // As Graphviz writes a graph's size: its height only, and a viewBox.
    const QString graph =
        writeSource(QStringLiteral("graph.svg"),
                    "<svg xmlns='http://www.w3.org/2000/svg' height='150pt' viewBox='0 0 371 442'>"
                    "<rect width='371' height='442' fill='#3366cc'/></svg>");

    const Result<Asset> imported = importFile(graph);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), QSize(168, 200));
    const QImage thumbnail(ThumbnailFiles::smallFilePath(thumbnailsFolder(), imported->id));
    EXPECT_EQ(thumbnail.size(), QSize(168, 200));
    QFile runs(counting + QStringLiteral(".runs"));
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll().count('\n'), 1);
}

TEST_F(DrawingImportTest, a_large_illustration_gets_its_thumbnail_on_a_loaded_machine) {
    const QString drawing = writeSource(QStringLiteral("illustration.svg"), illustration());

    Result<Asset> imported = Error{};
    {
        const LoadedMachine load;
        // A bound for a drawing that takes librsvg seconds, on a machine that gives it a share of a core.
        imported =
            blockingWait(manager->importAsset(QUrl::fromLocalFile(drawing), {}, false), 4 * generousWait);
    }

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), QSize(1600, 1200));
    EXPECT_EQ(QImage(ThumbnailFiles::smallFilePath(thumbnailsFolder(), imported->id)).size(),
              QSize(1200, 900));
}

// What a drawing costs is the drawing's, not the machine's: librsvg's thread pool, as a machine of 128
// cores would make it, took 14 s of processor time for an illustration that two threads draw in 3 s.
TEST_F(DrawingImportTest, a_large_illustrations_processor_time_does_not_grow_with_the_machines_cores) {
    const QString drawing = writeSource(QStringLiteral("illustration.svg"), illustration());
    ASSERT_FALSE(qEnvironmentVariableIsSet("RAYON_NUM_THREADS"));
    qputenv("RAYON_NUM_THREADS", "128");
    const DrawingProcessTestSeam seam(std::nullopt, {DrawingProcess::limits.processorTime / 3,
                                                     DrawingProcess::limits.wallClock});

    const Result<Asset> imported =
        blockingWait(manager->importAsset(QUrl::fromLocalFile(drawing), {}, false), 4 * generousWait);
    qunsetenv("RAYON_NUM_THREADS");

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QImage(ThumbnailFiles::smallFilePath(thumbnailsFolder(), imported->id)).size(),
              QSize(1200, 900));
}

// By its start, as every view reads it: the grid, the preview and Copy draw it as the drawing it is.
TEST_F(DrawingImportTest, a_drawing_under_a_pictures_name_is_imported_as_a_drawing) {
    const QString drawing = writeSource(QStringLiteral("sketch.png"), blankLedDrawings().first().bytes);

    const Result<Asset> imported = importFile(drawing);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(imported->fileType, FileType::svg);
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), blankLedDrawingSize);
    EXPECT_EQ(QImage(ThumbnailFiles::smallFilePath(thumbnailsFolder(), imported->id)).size(),
              blankLedDrawingSize);
}

// A drawing the drawing process cannot draw, and what the import's failure says.
struct UndrawnCase {
    const char *what;
    // The program in place of the drawing process (none: the program's own), and its limits.
    std::optional<QString> program;
    DrawingProcess::Limits limits;
    QByteArray drawing;
    const char *told;
};

class UndrawnDrawingTest : public DrawingImportTest, public testing::WithParamInterface<UndrawnCase> {};

TEST_P(UndrawnDrawingTest, a_drawing_that_cannot_be_drawn_is_not_imported_and_the_failure_says_why) {
    const UndrawnCase &undrawn = GetParam();
    SCOPED_TRACE(undrawn.what);
    const DrawingProcessTestSeam seam(undrawn.program, undrawn.limits);
    const QString drawing = writeSource(QStringLiteral("drawing.svg"), undrawn.drawing);

    const Result<Asset> imported = importFile(drawing);

    ASSERT_FALSE(imported);
    EXPECT_TRUE(imported.error().contains(QString::fromUtf8(undrawn.told))) << imported.error().toStdString();
    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_EQ(libraryFiles(), QStringList());
}

const QByteArray plainDrawing = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'/>";

INSTANTIATE_TEST_SUITE_P(
    Drawings, UndrawnDrawingTest,
    testing::Values(UndrawnCase{"the drawing program is missing",
                                QStringLiteral("/no-such-folder/drawing-program"), DrawingProcess::limits,
                                plainDrawing,
                                "the drawing program /no-such-folder/drawing-program is missing"},
                    UndrawnCase{"a drawing stopped for its cost", std::nullopt,
                                DrawingProcess::Limits{100ms, DrawingProcess::limits.wallClock},
                                illustration(), "stopped at its limit of 0.1 s of processor time"},
                    UndrawnCase{"not a drawing librsvg reads", std::nullopt, DrawingProcess::limits,
                                "<svg xmlns='http://www.w3.org/2000/svg'", "Cannot read drawing"}));

} // namespace
} // namespace tarvel::test
