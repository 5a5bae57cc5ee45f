// The grid view over a real library: recycling, selection reports, frames, thumbnails, relayouts.
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "gridfixture.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace tarvel::test {
namespace {

// Runs a grid view over assets that the fixture puts in a library, and checks which cells exist,
// where they sit and what they show. Most tests add assets, make the grid, then change its list,
// scroll position or width and compare the cells with the frames the layout gives. Assets are
// added before makeGrid, since the grid is expected to hold them from the start. Thumbnails arrive
// later, so tests that need them wait, while the end of a resize session is reached by advancing
// the fixture's clock.
class AssetGridViewTest : public GridTest {
protected:
    // `count` assets of mixed shapes.
    void addMany(int count) {
        // The shapes repeat every five assets: number 7 takes index 7 % 5 = 2, which is 1600 x
        // 900. Mixed shapes keep the frames from all being alike.
        const QList<QSize> shapes = {{800, 600}, {600, 800}, {1600, 900}, {1000, 1000}, {300, 1200}};
        for (int i = 0; i < count; ++i)
            addAsset(QStringLiteral("Shot %1").arg(i), shapes[i % shapes.size()]);
    }
};

TEST_F(AssetGridViewTest, a_new_grid_is_empty_with_the_library_empty_state) {
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    EXPECT_EQ(grid->thumbnailSize(), 150);
    EXPECT_TRUE(grid->assets().isEmpty());
    EXPECT_EQ(grid->emptyStateMode, AssetGridView::EmptyStateMode::noAssets);
    EXPECT_TRUE(grid->isShowingEmptyState());
    EXPECT_EQ(grid->emptyStateTitle(), QStringLiteral("Your library is empty"));
    EXPECT_EQ(grid->emptyStateSubtitle(), QStringLiteral("Import files to start building your Tarvel"));
    EXPECT_FALSE(grid->isEmptyStateActionShown());
    // With no assets there are no rows to give the content a height, yet it still has to fill the
    // viewport.
    EXPECT_GE(grid->contentView().height(), grid->viewport()->height());
}

TEST_F(AssetGridViewTest, empty_state_texts_follow_the_mode_the_item_and_the_action) {
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    // The tag is not in the library: the text depends on the kind of sidebar item, not on finding
    // the tag. The item is assigned first and the texts refreshed after it, here by
    // updateEmptyStateContent and further down by setAssets.
    grid->currentSidebarItem = SidebarItem::tag(Uuid::create());
    grid->updateEmptyStateContent();
    EXPECT_EQ(grid->emptyStateTitle(), QStringLiteral("No files with this tag yet"));
    grid->emptyStateMode = AssetGridView::EmptyStateMode::noResults;
    grid->emptyStateActionTitle = QStringLiteral("Clear search");
    int clicked = 0;
    grid->emptyStateActionHandler = [&clicked] { ++clicked; };
    grid->setAssets({});
    EXPECT_EQ(grid->emptyStateTitle(), QStringLiteral("No results found"));
    EXPECT_TRUE(grid->isEmptyStateActionShown());
    grid->emptyStateMode = AssetGridView::EmptyStateMode::none;
    grid->setAssets({});
    EXPECT_FALSE(grid->isShowingEmptyState());
}

TEST_F(AssetGridViewTest, only_visible_rows_have_cells_and_scrolling_back_and_forth_reuses_them) {
    addMany(300);
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    const qsizetype atTop = grid->visibleViews().size();
    EXPECT_GT(atTop, 0);
    EXPECT_LT(atTop, 60);
    QScrollBar *scrollBar = grid->verticalScrollBar();
    // Makes sure there is enough to scroll through for cells to leave the view and be used again.
    ASSERT_GT(scrollBar->maximum(), 3000);
    qsizetype mostCells = 0;
    for (int pass = 0; pass < 3; ++pass) {
        // Going down in steps of 97 and back in steps of 131 stops at different offsets, so rows
        // enter and leave at varied positions.
        for (int value = 0; value <= scrollBar->maximum(); value += 97) {
            scrollBar->setValue(value);
            // Visible cells plus those waiting for reuse are all the cells the grid holds; the
            // peak is kept.
            mostCells = std::max(mostCells, grid->visibleViews().size() + grid->recycledViewCount());
        }
        for (int value = scrollBar->maximum(); value >= 0; value -= 131)
            scrollBar->setValue(value);
    }
    // The bound grows with the view, not the library: with 20 cells at the top, fewer than 60 may
    // ever be held for the 300 assets.
    EXPECT_LT(mostCells, 2 * atTop + 20);
    // The total still equals the peak after three passes, so cells go back to the pool instead of
    // being dropped.
    EXPECT_EQ(grid->visibleViews().size() + grid->recycledViewCount(), mostCells);
    for (auto it = grid->visibleViews().cbegin(); it != grid->visibleViews().cend(); ++it) {
        // A reused cell showed another asset before. It must now carry the asset it is listed
        // under and sit at that asset's frame, rounded to whole pixels.
        ASSERT_TRUE(it.value()->asset());
        EXPECT_EQ(it.value()->asset()->id, it.key());
        EXPECT_EQ(it.value()->geometry().topLeft(), grid->layout().itemFrame(it.key())->topLeft().toPoint());
    }
}

// What follows the selection (the inspector) is told when assets leave it with the list, and only then.
TEST_F(AssetGridViewTest, set_selection_reports_every_call_and_set_assets_reports_only_gone_ids_dropped) {
    const Asset a = addAsset(QStringLiteral("A"), {800, 600});
    const Asset b = addAsset(QStringLiteral("B"), {800, 600});
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    QSignalSpy reports(grid.get(), &AssetGridView::gridSelectionDidChange);
    grid->setSelection({a.id, b.id});
    grid->setSelection({a.id, b.id});
    // The second call changed nothing and was still reported: setSelection does not compare with
    // the selection it replaces.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_TRUE(grid->visibleViews().value(a.id)->isSelected());
    grid->setAssets({a, b});
    EXPECT_EQ(reports.size(), 2) << "no selected asset left";
    // b leaves the list, so the selection shrinks to a and a third report carries what remains.
    grid->setAssets({a});
    EXPECT_EQ(grid->selectedAssetIDs(), QSet<Uuid>{a.id});
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last().at(0).value<QSet<Uuid>>(), QSet<Uuid>{a.id});
}

TEST_F(AssetGridViewTest, assets_inserted_in_place_are_found_and_laid_out_as_in_a_grid_given_the_whole_list) {
    addMany(30);
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    QList<Asset> expected = grid->assets();
    expected.append(expected.at(3)); // an id listed twice: its later listing is the one found
    grid->setAssets(expected);
    // Copies one of the listed assets but gives it a new id, so it has a known shape and cannot be
    // mistaken for the original.
    const auto fresh = [&expected](int shape) {
        Asset asset = expected.at(shape);
        asset.id = Uuid::create();
        return asset;
    };
    // Positions in the list after each insertion: first (a capture), a few apart, a run, the end.
    const QList<QList<qsizetype>> insertions = {{0}, {2, 9, 20}, {0, 1, 2}, {34}, {4, 37}};
    for (const QList<qsizetype> &positions : insertions) {
        QList<Asset> inserted;
        for (const qsizetype position : positions) {
            inserted.append(fresh(int(position % 5)));
            // Inserting one by one works because the positions ascend: for {2, 9, 20}, the item
            // going to 9 already counts the one just placed at 2.
            expected.insert(position, inserted.last());
        }
        grid->insertAssets(positions, inserted);
        // The reference: a second grid that gets the finished list in one setAssets call, without
        // any insertion.
        const std::unique_ptr<AssetGridView> whole = makeGrid();
        whole->setAssets(expected);
        ASSERT_EQ(grid->assets(), expected);
        for (qsizetype position = 0; position < expected.size(); ++position) {
            const Uuid &id = expected.at(position).id;
            // For the id listed twice both positions expect the later index. It starts at 3 and
            // 30, and after the first insertion at 4 and 31, where indexOf must give 31 for both.
            EXPECT_EQ(grid->indexOf(id), expected.lastIndexOf(expected.at(position))) << position;
            EXPECT_EQ(grid->indexOf(id), whole->indexOf(id)) << position;
            EXPECT_EQ(grid->layout().itemFrame(id), whole->layout().itemFrame(id)) << position;
        }
    }
}

TEST_F(AssetGridViewTest, frame_for_asset_is_in_grid_coordinates_after_scrolling) {
    addMany(60);
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    const Uuid last = grid->assets().last().id;
    EXPECT_EQ(grid->frameForAsset(Uuid::create()), std::nullopt);
    grid->scrollToAsset(last);
    const QRectF frame = *grid->frameForAsset(last);
    EXPECT_TRUE(QRectF(grid->rect()).contains(frame)) << frame.y();
    // The layout's frames are in content coordinates, so the scroll value is taken off: an item at
    // 2000 with the view scrolled to 1500 is at 500 in the grid.
    EXPECT_NEAR(frame.y(), grid->layout().itemFrame(last)->y() - grid->verticalScrollBar()->value(), 1e-9);
}

TEST_F(AssetGridViewTest, cells_show_the_thumbnail_file_once_it_is_loaded) {
    const Asset a = addAsset(QStringLiteral("A"), {800, 600}, FileType::image, Qt::red);
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    AssetThumbnailView *cell = grid->visibleViews().value(a.id);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(waitUntil([cell] { return !cell->image().isNull(); }));
    EXPECT_FALSE(cell->isShowingPlaceholder());
    // The thumbnail is a JPEG, which does not keep colours exactly, so the red channel only has to
    // be high.
    EXPECT_EQ(QColor(cell->image().pixel(10, 10)).red() > 200, true);
}

TEST_F(AssetGridViewTest, a_missing_thumbnail_shows_the_placeholder_and_is_not_asked_for_on_every_scroll) {
    Asset a = addAsset(QStringLiteral("A"), {800, 600});
    // Removed before the grid is made, so that the cell's very first load finds no file.
    QFile::remove(QDir(manager->thumbnailsDirectory()->toLocalFile()).filePath(a.id.toString() + ".jpg"));
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    AssetThumbnailView *cell = grid->visibleViews().value(a.id);
    // Waits for the failed load to end as well, or the check below could see the first request
    // still running.
    ASSERT_TRUE(waitUntil([cell] { return cell->isShowingPlaceholder() && !cell->isLoading(); }));
    grid->verticalScrollBar()->setValue(1);
    // Handing over the same list is a second occasion, after the scroll, on which the cell could
    // ask again.
    grid->setAssets(grid->assets());
    EXPECT_FALSE(cell->isLoading());
}

TEST_F(AssetGridViewTest, size_buckets_and_tall_requests) {
    // Sizes go down to a multiple of 64 but not below 64: 130 gives 128 and 2047 gives 31 * 64 =
    // 1984, while 63 is raised to 64. A size of 0 has no bucket.
    EXPECT_EQ(AssetThumbnailView::sizeBucket(63), 64);
    EXPECT_EQ(AssetThumbnailView::sizeBucket(100), 64);
    EXPECT_EQ(AssetThumbnailView::sizeBucket(130), 128);
    EXPECT_EQ(AssetThumbnailView::sizeBucket(2047), 1984);
    EXPECT_EQ(AssetThumbnailView::sizeBucket(2048), 2048);
    EXPECT_EQ(AssetThumbnailView::sizeBucket(0), std::nullopt);

    AssetGridServices grid = services();
    AssetThumbnailView cell(grid);
    cell.resize(200, 150);
    Asset tall;
    tall.width = 300;
    tall.height = 1000;
    const double scale = cell.devicePixelRatioF();
    EXPECT_EQ(cell.requestedPixelSize(tall, false), int(200 * scale));
    // A tall picture is asked for by the height it has when its width fills the cell. At scale 1
    // that is 200 / 0.3, rounded to 667, where the plain request is 200.
    EXPECT_EQ(cell.requestedPixelSize(tall, true), std::clamp(int(std::lround(200 * scale / 0.3)), 1, 2048));
    tall.height = 100000;
    // The ratio is now 0.003, which would ask for tens of thousands of pixels, so the upper limit
    // of 2048 applies.
    EXPECT_EQ(cell.requestedPixelSize(tall, true), 2048);
    EXPECT_TRUE(AssetThumbnailView::isTall(tall));
    tall.fileType = FileType::video;
    EXPECT_FALSE(AssetThumbnailView::isTall(tall));
    Asset flat;
    flat.width = 400;
    EXPECT_FALSE(AssetThumbnailView::isTall(flat));
}

TEST_F(AssetGridViewTest, a_width_resize_moves_the_same_cells_until_the_session_ends) {
    addMany(80);
    const std::unique_ptr<AssetGridView> grid = makeGrid(QSize(900, 600));
    const QList<Uuid> before = grid->visibleViews().keys();
    grid->resize(500, 600);
    EXPECT_TRUE(grid->isInWidthResizeSession());
    // Compared as sets, since only which assets have cells matters. A layout made anew for 500
    // pixels could show other ones.
    EXPECT_EQ(QSet<Uuid>(before.cbegin(), before.cend()),
              QSet<Uuid>(grid->visibleViews().keyBegin(), grid->visibleViews().keyEnd()));
    for (AssetThumbnailView *cell : grid->visibleViews())
        EXPECT_TRUE(cell->suppressSizeDrivenThumbnailRefresh());
    // Read before the session ends, so that the check below can require exactly one new layout.
    const qint64 generation = grid->layoutAnimationGeneration();
    clock.advance(std::chrono::milliseconds(AssetGridView::resizeSessionInactivityMs));
    EXPECT_FALSE(grid->isInWidthResizeSession());
    EXPECT_EQ(grid->layoutAnimationGeneration(), generation + 1);
    EXPECT_TRUE(grid->isAnimatingLayout());
    for (AssetThumbnailView *cell : grid->visibleViews())
        EXPECT_FALSE(cell->suppressSizeDrivenThumbnailRefresh());
    // During the animation the cells are between their old and new frames, so their positions are
    // compared only once it is over.
    ASSERT_TRUE(waitUntil([&] { return !grid->isAnimatingLayout(); }));
    for (auto it = grid->visibleViews().cbegin(); it != grid->visibleViews().cend(); ++it)
        EXPECT_EQ(it.value()->geometry().topLeft(), grid->layout().itemFrame(it.key())->topLeft().toPoint());
}

} // namespace
} // namespace tarvel::test
