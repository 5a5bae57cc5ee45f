// The grid's cells of drawings: which are drawn for their pixels, when a drawing process ends, and what a
// drawing that cannot be drawn costs afterwards, at its size and at a smaller one.
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "gridfixture.h"
#include "media/thumbnailfiles.h"
#include "support/childprocesses.h"
#include "support/drawingprocesstestseam.h"
#include "support/standindrawingprocesses.h"
#include "support/waituntil.h"

#include <QFile>
#include <QScrollBar>

#include <chrono>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// A blue square that draws in no time.
const QByteArray square = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>"
                          "<rect width='300' height='300' fill='#3366cc'/></svg>";

class GridDrawingsTest : public GridTest {
protected:
    void TearDown() override {
        DrawingProcessTestSeam::endRunningDrawings();
        GridTest::TearDown();
    }

    // Writes the drawing's stored thumbnail with `side` pixels a side, as the import writes that of a
    // drawing of that size; 0 removes it, as for a drawing too costly to draw at its import.
    void storeThumbnail(const Asset &drawing, int side) {
        const QString file = ThumbnailFiles::smallFilePath(manager->thumbnailsDirectory()->toLocalFile(), drawing.id);
        QFile::remove(file);
        if (side == 0)
            return;
        QImage thumbnail(side, side, QImage::Format_RGB32);
        thumbnail.fill(QColor(51, 102, 204));
        ASSERT_TRUE(thumbnail.save(file));
    }

    // The grid with the library's assets, its first layout settled: the width resize of its showing, during
    // which the same cells only move, has ended.
    std::unique_ptr<AssetGridView> settledGrid() {
        std::unique_ptr<AssetGridView> grid = makeGrid();
        clock.advance(std::chrono::milliseconds(AssetGridView::resizeSessionInactivityMs));
        EXPECT_TRUE(waitUntil([&grid] { return !grid->isAnimatingLayout(); }));
        return grid;
    }

    // Photos after the drawing, enough to scroll it out of a grid's view.
    void addPhotos(int count) {
        for (int index = 0; index < count; ++index)
            addAsset(QStringLiteral("Photo %1").arg(index), QSize(800, 600));
    }

    // Scrolls the grid to its other end, where the drawing's cell is out of view; returns where it was.
    static int scrollAway(AssetGridView &grid, const Uuid &drawing) {
        QScrollBar &scrollBar = *grid.verticalScrollBar();
        const int position = scrollBar.value();
        scrollBar.setValue(position > scrollBar.maximum() / 2 ? 0 : scrollBar.maximum());
        EXPECT_FALSE(grid.visibleViews().contains(drawing));
        return position;
    }

    // Scrolls the drawing's cell out of view and back: it is configured again.
    static void scrollAwayAndBack(AssetGridView &grid, const Uuid &drawing) {
        grid.verticalScrollBar()->setValue(scrollAway(grid, drawing));
        EXPECT_TRUE(grid.visibleViews().contains(drawing));
    }

    QString folder() const { return root.path(); }
};

// The stored thumbnail serves a cell it has the pixels for, and a cell that would only enlarge the drawing
// it holds at its natural size (a small drawing's, as its import drew it): a drawing process runs only for a
// drawing whose thumbnail has fewer pixels than both the cell shows and the drawing has.
struct CoverCase {
    const char *name;
    int naturalSide;
    int storedSide;
    qsizetype drawingRuns;
};

class GridDrawingCover : public GridDrawingsTest, public testing::WithParamInterface<CoverCase> {};

TEST_P(GridDrawingCover, a_cell_the_stored_thumbnail_covers_starts_no_drawing_process) {
    const QString counting = countingDrawingProcess(folder());
    ASSERT_FALSE(counting.isEmpty());
    const DrawingProcessTestSeam seam(counting);
    const int natural = GetParam().naturalSide;
    const QByteArray drawing = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>"
                                              "<rect width='%1' height='%1' fill='#3366cc'/></svg>")
                                   .arg(natural)
                                   .toUtf8();
    Asset asset = addDrawing(QStringLiteral("square"), drawing);
    asset.width = natural;
    asset.height = natural;
    manager->updateAsset(asset);
    storeThumbnail(asset, GetParam().storedSide);

    const std::unique_ptr<AssetGridView> grid = makeGrid();
    AssetThumbnailView *cell = grid->visibleViews().value(asset.id);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(waitUntil([cell] { return !cell->isLoading() && !cell->image().isNull(); }));

    EXPECT_EQ(drawingRuns(counting), GetParam().drawingRuns);
    const int shown = cell->requestedPixelSize(asset, false);
    ASSERT_GT(shown, 64);
    EXPECT_GE(std::max(cell->image().width(), cell->image().height()), std::min(shown / 64 * 64, natural));
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, GridDrawingCover,
                         testing::Values(CoverCase{"larger_than_the_cell", 300, 400, 0},
                                         CoverCase{"smaller_than_the_cell_and_the_drawing", 300, 16, 1},
                                         CoverCase{"the_drawings_natural_size", 16, 16, 0}),
                         [](const testing::TestParamInfo<CoverCase> &info) { return info.param.name; });

// A drawing in a cell that leaves the view is no longer wanted: its drawing process ends at once, not at
// its limit (a minute), and the drawings still in view get the threads.
TEST_F(GridDrawingsTest, a_cell_scrolled_away_ends_its_drawing_process) {
    const QString unending = unendingDrawingProcess(folder());
    ASSERT_FALSE(unending.isEmpty());
    const DrawingProcessTestSeam seam(unending);
    const Asset drawing = addDrawing(QStringLiteral("heavy"), square);
    storeThumbnail(drawing, 0);
    addPhotos(60);
    const std::unique_ptr<AssetGridView> grid = settledGrid();
    grid->scrollToAsset(drawing.id);
    ASSERT_TRUE(grid->visibleViews().contains(drawing.id));
    ASSERT_TRUE(waitUntil([] { return childProcessesRunning(unendingDrawingName).size() == 1; }));

    scrollAway(*grid, drawing.id);

    // Ended within polls of its wait, far within the minute of its limit.
    EXPECT_TRUE(test::waitUntil([] { return childProcessesRunning(unendingDrawingName).isEmpty(); }, 10s));
}

// A drawing that cannot be drawn (a torn file) is not drawn again each time its cell shows, only once its
// file has changed.
TEST_F(GridDrawingsTest, a_drawing_that_failed_is_not_drawn_again_until_its_file_changes) {
    const QString counting = countingDrawingProcess(folder());
    ASSERT_FALSE(counting.isEmpty());
    const DrawingProcessTestSeam seam(counting);
    const Asset torn = addDrawing(QStringLiteral("torn"), "<svg xmlns='http://www.w3.org/2000/svg'><rect");
    storeThumbnail(torn, 0);
    addPhotos(60);
    const std::unique_ptr<AssetGridView> grid = settledGrid();
    const auto settled = [&grid, &torn] {
        const AssetThumbnailView *cell = grid->visibleViews().value(torn.id);
        return cell && !cell->isLoading();
    };
    grid->scrollToAsset(torn.id);
    ASSERT_TRUE(grid->visibleViews().contains(torn.id));
    ASSERT_TRUE(waitUntil(settled));
    ASSERT_EQ(drawingRuns(counting), 1);

    scrollAwayAndBack(*grid, torn.id);
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(drawingRuns(counting), 1);
    EXPECT_TRUE(grid->visibleViews().value(torn.id)->isShowingPlaceholder());

    ASSERT_TRUE(writeBytes(manager->assetFileURL(torn)->toLocalFile(), square));
    scrollAwayAndBack(*grid, torn.id);
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(drawingRuns(counting), 2);
    EXPECT_FALSE(grid->visibleViews().value(torn.id)->image().isNull());
}

// A drawing's cost grows with its pixels: one refused at the size of the inspector's box may still be
// drawn for a cell, which shows fewer of them. The inspector and the grid share the application's loader.
TEST_F(GridDrawingsTest, a_drawing_refused_at_the_inspectors_size_is_still_drawn_for_its_cell) {
    constexpr int largestDrawn = 288;
    const QString limited = sizeLimitedDrawingProcess(folder(), largestDrawn);
    ASSERT_FALSE(limited.isEmpty());
    const DrawingProcessTestSeam seam(limited);
    const Asset drawing = addDrawing(QStringLiteral("square"), square);
    storeThumbnail(drawing, 0);
    InspectorPreviewView preview(services());
    preview.resize(400, 240);
    preview.configure(drawing);
    ASSERT_TRUE(waitUntil([&] { return drawingRuns(limited) == 1 && !preview.isLoading(); }));
    ASSERT_TRUE(preview.thumbnail().isNull()) << "refused at the inspector's size";

    const std::unique_ptr<AssetGridView> grid = makeGrid();
    AssetThumbnailView *cell = grid->visibleViews().value(drawing.id);
    ASSERT_TRUE(cell);
    ASSERT_LE(cell->requestedPixelSize(drawing, false), largestDrawn);
    EXPECT_TRUE(waitUntil([cell] { return !cell->isLoading() && !cell->image().isNull(); }));
    EXPECT_EQ(drawingRuns(limited), 2);
}

} // namespace
} // namespace tarvel::test
