// Drawings imported as a user imports them: one run of the drawing process gives a drawing its size and its
// thumbnails, a heavy illustration gets its thumbnail on a loaded machine too, without holding the files
// behind it; one too costly to draw is imported with the generic picture and the limit that stopped it, and
// drawn again later; a drawing that cannot be read is not imported, with a sentence that says why.
#include "importfixture.h"
#include "library/visionqueue.h"
#include "media/drawingprocess.h"
#include "media/svgdrawing.h"
#include "media/thumbnailfiles.h"
#include "model/searchfilter.h"
#include "platform/blockingwait.h"
#include "support/blankleddrawings.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/illustration.h"
#include "support/loadedmachine.h"
#include "support/poolstart.h"
#include "support/standindrawingprocesses.h"
#include "support/waituntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class DrawingImportTest : public ImportTest {
protected:
    DrawingImportTest() { openNewLibrary(QStringLiteral("Drawings")); }

    QString smallThumbnail(const Asset &asset) const {
        return ThumbnailFiles::smallFilePath(thumbnailsFolder(), asset.id);
    }
    // Waits for the thumbnails an import left to be drawn later: drawn, or told why not.
    bool waitForLeftDrawing(const Asset &asset, std::chrono::milliseconds bound = generousWait) const {
        return test::waitUntil(
            [&] { return QFileInfo::exists(smallThumbnail(asset)) || manager->undrawnThumbnails(asset.id); }, bound);
    }

    // Imports queue no analysis, which draws its own pictures: the drawing processes started are the
    // thumbnails' alone.
    void importWithoutAnalysis() {
        LibrarySettings settings = manager->librarySettings.get();
        settings.autoProcessOnImport = false;
        ASSERT_TRUE(manager->updateLibrarySettings(settings).ok());
    }

    // The asset with this id as the library holds it now; a new asset when none has it.
    Asset assetNow(const Uuid &assetID) const {
        for (const AssetList assets = manager->assets.get(); const Asset &asset : assets)
            if (asset.id == assetID)
                return asset;
        return Asset();
    }
    // The palette in the row of the library's one asset.
    QStringList storedPalette() {
        const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
        return stored && stored->size() == 1 ? stored->first().colorPalette : QStringList();
    }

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

    const LoadedMachine load;
    // A bound for a drawing that takes librsvg seconds, on a machine that gives it a share of a core.
    const Result<Asset> imported =
        blockingWait(manager->importAsset(QUrl::fromLocalFile(drawing), {}, false), 4 * generousWait);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), QSize(1600, 1200));
    ASSERT_TRUE(waitForLeftDrawing(*imported, 4 * generousWait));
    EXPECT_EQ(manager->undrawnThumbnails(imported->id), std::nullopt);
    EXPECT_EQ(QImage(smallThumbnail(*imported)).size(), QSize(1200, 900));
}

// What a drawing costs is the drawing's, not the machine's: librsvg's thread pool, as a machine of 128
// cores would make it, took 14 s of processor time for an illustration that two threads draw in 3 s. The
// bound is what two threads take in the same run, three times over: on a loaded machine processor time
// itself grows two to three times, and a fixed bound failed there.
TEST_F(DrawingImportTest, a_large_illustrations_processor_time_does_not_grow_with_the_machines_cores) {
    const QString drawing = writeSource(QStringLiteral("illustration.svg"), illustration());
    ASSERT_FALSE(qEnvironmentVariableIsSet("RAYON_NUM_THREADS"));
    const auto thumbnailWithThreads = [&drawing](const QByteArray &threads) {
        qputenv("RAYON_NUM_THREADS", threads);
        const std::chrono::nanoseconds before = endedChildrenProcessorTime();
        const Result<QImage> drawn = SvgDrawing::render(drawing, ThumbnailFiles::smallMaxPixelSize);
        qunsetenv("RAYON_NUM_THREADS");
        EXPECT_TRUE(drawn) << drawn.error().toStdString();
        return endedChildrenProcessorTime() - before;
    };
    const std::chrono::nanoseconds twoThreads = thumbnailWithThreads("2");
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(3 * twoThreads);
    const DrawingProcessTestSeam seam(std::nullopt, {bound, DrawingProcess::limits.wallClock});
    qputenv("RAYON_NUM_THREADS", "128");

    const Result<Asset> imported =
        blockingWait(manager->importAsset(QUrl::fromLocalFile(drawing), {}, false), 4 * generousWait);
    const bool drawnOrTold = imported && waitForLeftDrawing(*imported, 4 * generousWait);
    qunsetenv("RAYON_NUM_THREADS");

    ASSERT_TRUE(imported) << imported.error().toStdString();
    ASSERT_TRUE(drawnOrTold);
    EXPECT_EQ(manager->undrawnThumbnails(imported->id), std::nullopt)
        << "two threads took " << twoThreads.count() / 1000000 << " ms";
    EXPECT_EQ(QImage(smallThumbnail(*imported)).size(), QSize(1200, 900));
}

// By its start, as every view reads it: the grid, the preview and Copy draw it as the drawing it is.
TEST_F(DrawingImportTest, a_drawing_under_a_pictures_name_is_imported_as_a_drawing) {
    const QString drawing = writeSource(QStringLiteral("sketch.png"), blankLedDrawings().first().bytes);

    const Result<Asset> imported = importFile(drawing);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(imported->fileType, FileType::svg);
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), blankLedDrawingSize);
    EXPECT_EQ(QImage(smallThumbnail(*imported)).size(), blankLedDrawingSize);
}

// An illustration too costly for the limits (made small here) is still the user's file: it is imported with
// its size and the generic picture, the library says which limit stopped its drawing, and Regenerate
// Thumbnails draws it once the limits allow.
TEST_F(DrawingImportTest, a_drawing_too_costly_to_draw_is_imported_and_told_and_drawn_again_by_regeneration) {
    const QString drawing = writeSource(QStringLiteral("illustration.svg"), illustration());
    std::optional<DrawingProcessTestSeam> seam(std::in_place, std::nullopt,
                                               DrawingProcess::Limits{1s, DrawingProcess::limits.wallClock});

    const Result<Asset> imported = importFile(drawing);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    EXPECT_EQ(QSize(int(imported->width), int(imported->height)), QSize(1600, 1200));
    ASSERT_EQ(manager->assets.get().size(), 1);
    ASSERT_TRUE(waitForLeftDrawing(*imported));
    EXPECT_FALSE(QFileInfo::exists(smallThumbnail(*imported)));
    const QString told = manager->undrawnThumbnails(imported->id).value_or(QString());
    EXPECT_TRUE(told.contains(QStringLiteral("stopped at its limit of 1 s of processor time"))) << told.toStdString();

    seam.reset();
    blockingWait(manager->regenerateAllThumbnails([](qint64, qint64) {}), 4 * generousWait);

    EXPECT_EQ(manager->undrawnThumbnails(imported->id), std::nullopt);
    EXPECT_EQ(QImage(smallThumbnail(*imported)).size(), QSize(1200, 900));
    // The palette its import could not take comes from the thumbnail drawn now.
    const QStringList palette = assetNow(imported->id).colorPalette;
    EXPECT_FALSE(palette.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return storedPalette() == palette; })) << storedPalette().join(u' ').toStdString();
}

// A drawing's palette holds the colours it is drawn in, a see-through part as the white its thumbnail lays it
// on: taken from its small thumbnail as drawn, not decoded back from the file, whose compression shifts a
// colour by a step (#3366CC came back #3266CC). For an ordinary drawing and a tall one alike.
TEST_F(DrawingImportTest, a_drawings_palette_holds_the_colours_it_is_drawn_in) {
    for (const QSize size : {QSize(40, 30), QSize(40, 400)}) {
        const QByteArray width = QByteArray::number(size.width());
        const QByteArray height = QByteArray::number(size.height());
        // Three quarters blue, the last quarter of each side left see-through.
        const QString drawing = writeSource(
            QStringLiteral("swatch-%1x%2.svg").arg(size.width()).arg(size.height()),
            "<svg xmlns='http://www.w3.org/2000/svg' width='" + width + "' height='" + height + "'>" +
                "<rect width='" + width + "' height='" + QByteArray::number(size.height() * 3 / 4) +
                "' fill='#3366cc'/></svg>");

        const Result<Asset> imported = importFile(drawing);

        ASSERT_TRUE(imported) << imported.error().toStdString();
        EXPECT_EQ(imported->colorPalette, (QStringList{QStringLiteral("#3366CC"), QStringLiteral("#FFFFFF")}))
            << size.width() << " x " << size.height();
    }
}

// A drawing drawn after its import takes its palette from the thumbnail then drawn, as an imported picture takes
// it from its own: kept in its row, announced, and found by the colour filter. Its picture is finished by the
// process its import began, which goes on from where the import's share of the limits left it: drawn once in
// all, what the import's share took is not taken again.
TEST_F(DrawingImportTest, a_drawing_drawn_after_its_import_takes_its_palette_and_the_colour_filter_finds_it) {
    // Tells the drawing's size at once, then draws once let go: the import's share (1 s on the wall clock)
    // ends first.
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const HeldDrawings held(sourcePath(QString()));
    const QString drawing = writeSource(QStringLiteral("swatch.svg"),
                                        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                        "<rect width='40' height='30' fill='#3366cc'/></svg>");
    importWithoutAnalysis();
    const quint64 processesBefore = DrawingProcess::started();

    const Result<Asset> imported = importFile(drawing);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    ASSERT_TRUE(imported->colorPalette.isEmpty()) << "the import's share drew nothing";
    // The import's own announcement goes first.
    clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
    ASSERT_FALSE(manager->isAssetsDidChangePending());
    ASSERT_TRUE(held.letGo());
    ASSERT_TRUE(test::waitUntil([&] { return !assetNow(imported->id).colorPalette.isEmpty(); }));
    const QStringList palette = assetNow(imported->id).colorPalette;
    EXPECT_TRUE(isFlatPaletteOf(palette, QColor(0x33, 0x66, 0xcc))) << palette.join(u' ').toStdString();
    EXPECT_EQ(QImage(smallThumbnail(*imported)).size(), QSize(40, 30));
    EXPECT_EQ(DrawingProcess::started() - processesBefore, 1u) << "the import's drawing process finished it";
    EXPECT_TRUE(manager->isAssetsDidChangePending()) << "the views hear of the new palette";
    EXPECT_TRUE(test::waitUntil([&] { return storedPalette() == palette; })) << storedPalette().join(u' ').toStdString();
    SearchFilter blue;
    blue.searchColor = QStringLiteral("#3366CC");
    EXPECT_TRUE(blue.matchesColor(assetNow(imported->id)));
}

// A picture set aside holds its drawing's memory while it waits for its turn: beyond the most that may wait,
// the import ends its process at its share, as the drawings later draw it again from its start. Every one
// gets its thumbnail.
TEST_F(DrawingImportTest, drawings_beyond_the_most_set_aside_are_drawn_again_from_their_start) {
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const HeldDrawings held(sourcePath(QString()));
    importWithoutAnalysis();
    const quint64 processesBefore = DrawingProcess::started();
    // The first goes on at once, in its turn; those after it wait, set aside, until the last finds no room.
    const int count = DrawingProcess::maxSetAside + 2;
    QList<Asset> drawings;
    for (int index = 0; index < count; ++index) {
        const Result<Asset> imported = importFile(writeSource(
            QStringLiteral("swatch-%1.svg").arg(index),
            "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30'/></svg>"));
        ASSERT_TRUE(imported) << imported.error().toStdString();
        ASSERT_FALSE(QFileInfo::exists(smallThumbnail(*imported))) << "left to be drawn later";
        drawings.append(*imported);
    }
    ASSERT_TRUE(test::waitUntil(HeldDrawings::isDrawing));
    EXPECT_EQ(DrawingProcess::started() - processesBefore, quint64(count));

    ASSERT_TRUE(held.letGo());
    for (const Asset &drawing : drawings) {
        ASSERT_TRUE(waitForLeftDrawing(drawing));
        EXPECT_EQ(manager->undrawnThumbnails(drawing.id), std::nullopt);
        EXPECT_EQ(QImage(smallThumbnail(drawing)).size(), QSize(40, 30));
    }
    EXPECT_EQ(DrawingProcess::started() - processesBefore, quint64(count + 1)) << "the last alone drawn again";
}

// A drawing whose picture takes long holds the import only for an import's share of the limits: the
// ordinary files behind it become assets while it is still being drawn.
TEST_F(DrawingImportTest, a_costly_drawing_does_not_hold_the_files_behind_it) {
    // Tells the drawing's size at once, then draws until the test lets it end, spending no processor time.
    const QString release = sourcePath(QStringLiteral("release"));
    const QString costly = writeSource(QStringLiteral("costly-drawing-process"),
                                       "#!/bin/sh\nread length\nhead -c \"$length\" >/dev/null\necho 1600 1200\n"
                                       "read size\nwhile [ ! -e '" + QFile::encodeName(release) +
                                           "' ]; do sleep 0.05; done\n");
    ASSERT_TRUE(QFile::setPermissions(costly, QFile::ReadOwner | QFile::ExeOwner));
    // Longer on the wall clock than the test waits: an import that waited for the whole drawing would hold
    // the files behind it until the test gave up.
    const DrawingProcessTestSeam seam(costly, {DrawingProcess::limits.processorTime, 2 * generousWait});
    const auto releaseDrawings = qScopeGuard([&release] {
        (void)QFile(release).open(QIODevice::WriteOnly);
        DrawingProcessTestSeam::endRunningDrawings();
    });
    writeSource(QStringLiteral("folder/a-illustration.svg"), illustration());
    writeFlatImage(QStringLiteral("folder/b.png"), {40, 30}, Qt::red);
    writeFlatImage(QStringLiteral("folder/c.png"), {40, 30}, Qt::blue);

    QCoro::Task<void> importing = manager->importFiles({QUrl::fromLocalFile(sourcePath(QStringLiteral("folder")))}, {});
    const auto named = [this](const QString &name) {
        const AssetList assets = manager->assets.get();
        return std::any_of(assets.cbegin(), assets.cend(), [&name](const Asset &asset) { return asset.name == name; });
    };

    const auto drawing = [this] {
        const AssetList assets = manager->assets.get();
        const auto found = std::find_if(assets.cbegin(), assets.cend(),
                                        [](const Asset &asset) { return asset.name == u"a-illustration"; });
        return found == assets.cend() ? std::nullopt : std::optional(*found);
    };
    // The stand-in draws until it is let go: a drawing neither drawn nor told is still being drawn.
    const auto stillDrawn = [&] {
        const std::optional<Asset> asset = drawing();
        return asset && !QFileInfo::exists(smallThumbnail(*asset)) && !manager->undrawnThumbnails(asset->id);
    };

    EXPECT_TRUE(test::waitUntil([&] { return named(QStringLiteral("b")) && named(QStringLiteral("c")) && stillDrawn(); }))
        << "the ordinary files are imported while the drawing before them is still drawn";
    blockingWait(std::move(importing));
    ASSERT_TRUE(stillDrawn());
    ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitForLeftDrawing(*drawing()));
    const QString told = manager->undrawnThumbnails(drawing()->id).value_or(QString());
    EXPECT_TRUE(told.contains(QStringLiteral("ended without drawing it"))) << told.toStdString();
}

// The labels of a drawing read its thumbnail: where the import left the thumbnail to be drawn later, they
// follow the drawing rather than fail on the missing file and never come.
TEST_F(DrawingImportTest, a_drawing_left_to_be_drawn_later_is_labelled_once_it_is_drawn) {
    const QString drawing = writeSource(QStringLiteral("drawing.svg"),
                                        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                        "<rect width='40' height='30' fill='#3366cc'/></svg>");
    const HeldDrawings held(sourcePath(QString()));

    const Result<Asset> imported = importFile(drawing);

    ASSERT_TRUE(imported) << imported.error().toStdString();
    const auto queuedForLabels = [this, &imported] {
        const QList<ProcessingItem> &queued = recording.labelAnalysisBatch;
        return std::any_of(queued.cbegin(), queued.cend(),
                           [&imported](const ProcessingItem &item) { return item.assetID == imported->id; });
    };
    ASSERT_FALSE(QFileInfo::exists(smallThumbnail(*imported)));
    EXPECT_FALSE(queuedForLabels()) << "queued before its thumbnail exists";
    ASSERT_TRUE(held.letGo());
    ASSERT_TRUE(waitForLeftDrawing(*imported));
    ASSERT_TRUE(QFileInfo::exists(smallThumbnail(*imported)));
    EXPECT_TRUE(test::waitUntil(queuedForLabels));
}

// How the library that holds drawings left to be drawn later goes, before they are drawn.
enum class LibraryChange { switchToAnother, closeAndReopen, relaunch };

void PrintTo(LibraryChange change, std::ostream *out) {
    *out << (change == LibraryChange::switchToAnother  ? "switch to another"
             : change == LibraryChange::closeAndReopen ? "close and reopen"
                                                       : "relaunch");
}

class LeftDrawingsAcrossACloseTest : public DrawingImportTest,
                                     public testing::WithParamInterface<LibraryChange> {
protected:
    // The palette in the row of the asset with this id.
    QStringList storedPaletteOf(const Uuid &assetID) {
        const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
        if (stored)
            for (const Asset &asset : *stored)
                if (asset.id == assetID)
                    return asset.colorPalette;
        return {};
    }
    // How many times the asset was handed to the label analysis.
    qsizetype timesQueuedForLabels(const Uuid &assetID) const {
        const QList<ProcessingItem> &queued = recording.labelAnalysisBatch;
        return std::count_if(queued.cbegin(), queued.cend(),
                             [&assetID](const ProcessingItem &item) { return item.assetID == assetID; });
    }
};

// An import of heavy illustrations leaves minutes of drawing; the library closes (a switch, a close, a quit)
// before it is done. The close ends the drawing under way, and the one set aside for its turn, before it
// waits for anything, and the next open
// draws every drawing that has no thumbnail, its palette and then its labels following as they do within a
// session; the open's own labelling leaves them to it rather than read thumbnails that do not exist.
TEST_P(LeftDrawingsAcrossACloseTest,
       drawings_left_for_later_are_drawn_after_the_next_open_with_palettes_and_labels) {
    const Library library = manager->currentLibrary.get().value();
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const HeldDrawings held(sourcePath(QString()));
    const QList<std::pair<QString, QColor>> swatches = {{QStringLiteral("blue"), QColor(0x33, 0x66, 0xcc)},
                                                        {QStringLiteral("orange"), QColor(0xee, 0x88, 0x22)}};
    QList<Uuid> drawings;
    for (const auto &[name, color] : swatches) {
        const Result<Asset> imported = importFile(writeSource(
            name + QStringLiteral(".svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                           "<rect width='40' height='30' fill='" +
                                               color.name().toUtf8() + "'/></svg>"));
        ASSERT_TRUE(imported) << imported.error().toStdString();
        ASSERT_FALSE(QFileInfo::exists(smallThumbnail(*imported))) << "left to be drawn later";
        drawings.append(imported->id);
    }
    ASSERT_TRUE(test::waitUntil(HeldDrawings::isDrawing)) << "the first is being drawn";
    // The vision server's stop takes seconds in the application: the drawing has ended by then.
    std::optional<bool> endedBeforeTheServerStopped;
    recording.whileStoppingVisionServer = [&] {
        if (!endedBeforeTheServerStopped)
            endedBeforeTheServerStopped = test::waitUntil([] { return !HeldDrawings::isDrawing(); }, 5s);
    };

    switch (GetParam()) {
    case LibraryChange::switchToAnother:
        ASSERT_TRUE(open(makeLibrary(QStringLiteral("Another"))));
        break;
    case LibraryChange::closeAndReopen:
        close();
        break;
    case LibraryChange::relaunch:
        close();
        manager = std::make_unique<LibraryManager>(
            LibraryManager::Dependencies{clock, notifications, database, *store, recording.services()});
        manager->setImportServices({&worker, &state, &sounds});
        break;
    }
    recording.whileStoppingVisionServer = {};
    EXPECT_EQ(endedBeforeTheServerStopped, std::optional(true)) << "the close ended the drawings first";
    ASSERT_TRUE(open(library));

    // Drawn again (held until let go): the labels wait for the thumbnails they read.
    ASSERT_TRUE(test::waitUntil(HeldDrawings::isDrawing)) << "drawn again after the open";
    for (const Uuid &drawing : drawings) {
        EXPECT_FALSE(QFileInfo::exists(smallThumbnail(assetNow(drawing))));
        EXPECT_EQ(timesQueuedForLabels(drawing), 0) << "queued before its thumbnail exists";
    }
    ASSERT_TRUE(held.letGo());
    for (qsizetype index = 0; index < drawings.size(); ++index) {
        const Uuid &drawing = drawings[index];
        ASSERT_TRUE(test::waitUntil([&] { return !assetNow(drawing).colorPalette.isEmpty(); }));
        EXPECT_TRUE(QFileInfo::exists(smallThumbnail(assetNow(drawing))));
        EXPECT_EQ(manager->undrawnThumbnails(drawing), std::nullopt);
        const QStringList palette = assetNow(drawing).colorPalette;
        EXPECT_TRUE(isFlatPaletteOf(palette, swatches[index].second)) << palette.join(u' ').toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return storedPaletteOf(drawing) == palette; }));
        EXPECT_TRUE(test::waitUntil([&] { return timesQueuedForLabels(drawing) == 1; }))
            << "queued " << timesQueuedForLabels(drawing) << " times";
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, LeftDrawingsAcrossACloseTest,
                         testing::Values(LibraryChange::switchToAnother, LibraryChange::closeAndReopen,
                                         LibraryChange::relaunch));

// A drawing's analysis reads its thumbnail: where the import left the thumbnail to be drawn later, the analysis
// waits for it rather than draw the drawing once more beside it, and reads it once it is drawn. A close before
// then leaves the analysis to the next open, which waits for the drawing as well.
class LeftDrawingAnalysisTest : public DrawingImportTest, public testing::WithParamInterface<bool> {};

TEST_P(LeftDrawingAnalysisTest, a_drawing_left_to_be_drawn_later_is_analysed_from_its_thumbnail_once_drawn) {
    const bool reopened = GetParam();
    const Library library = manager->currentLibrary.get().value();
    ASSERT_TRUE(QDir().mkpath(sourcePath(QString())));
    const HeldDrawings held(sourcePath(QString()));
    // A poster, whose thumbnail has every pixel the model reads.
    const Result<Asset> imported =
        importFile(writeSource(QStringLiteral("poster.svg"),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'>"
                               "<rect width='1600' height='1200' fill='#3366cc'/></svg>"));
    ASSERT_TRUE(imported) << imported.error().toStdString();
    const Uuid id = imported->id;
    ASSERT_FALSE(QFileInfo::exists(smallThumbnail(*imported))) << "left to be drawn later";
    if (reopened) {
        ASSERT_TRUE(test::waitUntil(HeldDrawings::isDrawing));
        close();
        ASSERT_TRUE(open(library));
    }
    ASSERT_TRUE(test::waitUntil(HeldDrawings::isDrawing)) << "the thumbnail is being drawn";
    ASSERT_TRUE(manager->areThumbnailsLeftToDraw(id));

    const VisionQueue &queue = manager->visionQueue();
    EXPECT_FALSE(queue.processingQueue().get().contains(id) || queue.currentlyProcessingAssetID().get() == id)
        << "analysed while its thumbnail is being drawn";
    ASSERT_TRUE(held.letGo());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(smallThumbnail(*imported)); }));
    // The import's run and the thumbnail's, each counted once it has ended.
    const qsizetype runs = held.runs();
    const QString readsItsThumbnail =
        QStringLiteral("visionInference.analyzeImage ") + ThumbnailFiles::smallFileName(id);
    EXPECT_TRUE(test::waitUntil([&] { return log.events().contains(readsItsThumbnail); }))
        << log.events().join(u'\n').toStdString();
    EXPECT_FALSE(manager->areThumbnailsLeftToDraw(id));
    EXPECT_EQ(held.runs(), runs) << "drawn for its analysis";
}

INSTANTIATE_TEST_SUITE_P(Sessions, LeftDrawingAnalysisTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "after_a_close_and_reopen" : "in_the_session_of_its_import";
                         });

// Regenerate Thumbnails draws on threads of its own: a drawing may take its process 20 s, and Qt 6.4 scales
// and converts the window's large images in pieces on its global pool and waits for them.
TEST_F(DrawingImportTest, regenerating_a_costly_drawing_leaves_the_global_pool_free) {
    const Result<Asset> imported = importFile(writeSource(QStringLiteral("illustration.svg"), illustration()));
    ASSERT_TRUE(imported) << imported.error().toStdString();
    // Tells the drawing's size, says it has started, then draws until the test lets it end.
    const QString started = sourcePath(QStringLiteral("started"));
    const QString release = sourcePath(QStringLiteral("release"));
    const QString costly = writeSource(QStringLiteral("costly-drawing-process"),
                                       "#!/bin/sh\nread length\nhead -c \"$length\" >/dev/null\necho 1600 1200\n"
                                       "read size\ntouch '" + QFile::encodeName(started) + "'\nwhile [ ! -e '" +
                                           QFile::encodeName(release) + "' ]; do sleep 0.05; done\n");
    ASSERT_TRUE(QFile::setPermissions(costly, QFile::ReadOwner | QFile::ExeOwner));
    const DrawingProcessTestSeam seam(costly, {DrawingProcess::limits.processorTime, 2 * generousWait});
    const auto releaseDrawings = qScopeGuard([&release] {
        (void)QFile(release).open(QIODevice::WriteOnly);
        DrawingProcessTestSeam::endRunningDrawings();
    });
    // As on a machine of one core: a drawing on the global pool would hold the whole of it.
    QThreadPool &global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    global.setMaxThreadCount(1);
    const auto restoreThreads = qScopeGuard([&global, threads] { global.setMaxThreadCount(threads); });

    QCoro::Task<void> regenerating = manager->regenerateAllThumbnails([](qint64, qint64) {});
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(started); }));
    std::atomic<bool> ran = false;
    startOnPool(global, [&ran] { ran = true; });

    EXPECT_TRUE(test::waitUntil([&] { return ran.load(); })) << "a task on the global pool waited behind a drawing";
    ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
    blockingWait(std::move(regenerating), 4 * generousWait);
    global.waitForDone();
}

// A drawing the drawing process cannot read, and what the import's failure says.
struct UndrawnCase {
    const char *what;
    // The program in place of the drawing process (none: the program's own), and its limits.
    std::optional<QString> program;
    DrawingProcess::Limits limits;
    QByteArray drawing;
    const char *told;
};

class UndrawnDrawingTest : public DrawingImportTest, public testing::WithParamInterface<UndrawnCase> {};

TEST_P(UndrawnDrawingTest, a_drawing_that_cannot_be_read_is_not_imported_and_the_failure_says_why) {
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
                    UndrawnCase{"not a drawing librsvg reads", std::nullopt, DrawingProcess::limits,
                                "<svg xmlns='http://www.w3.org/2000/svg'", "Cannot read drawing"}));

} // namespace
} // namespace tarvel::test
