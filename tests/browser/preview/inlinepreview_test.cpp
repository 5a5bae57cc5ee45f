/*
 * Checks how the content controller moves between the grid, the full-size preview and the
 * similarity graph, and what each leaves behind for the next. A test adds assets, shows the
 * controller, reads the grid's order and enters the preview by asset id; from there keys, toolbar
 * callbacks and direct calls drive it. The mode changes at once while the views cross-fade on the
 * fixture's manual clock, so checks before finishFade see the new mode and checks after it see
 * which views remain. The toolbar's counter, zoom slider and preview state must agree with the
 * mode at each stage.
 */
#include "browser/preview/inlinepreviewfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/preview/graphpreviewview.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/preview/previewcontentview.h"
#include "design/tokenslider.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"

#include <QScrollBar>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Which list the preview pages through, from the grid's selection and the asset opened.
struct PagingCase {
    // Becomes the end of the test's name, which is why it uses just letters and underscores.
    const char *name;
    QList<int> selected; // positions in the grid
    int opened;
    // Expected positions in paging order. This is the grid's order, not the order of selection:
    // selecting 4, 1, 3 pages 1, 3, 4.
    QList<int> paged;
    int position; // 1-based, as the counter shows it
};

// Takes parameters through the interface because the fixture already derives from a test class;
// TestWithParam would bring in a second one.
class PreviewPagingTest : public InlinePreviewTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PreviewPagingTest, pages_the_selection_only_when_it_holds_the_opened_asset_and_another) {
    const PagingCase &paging = GetParam();
    for (int index = 0; index < 5; ++index)
        addAsset(QStringLiteral("Asset %1").arg(index), QSize(320, 200));
    showController();
    // The cases speak of positions, and the grid decides which asset stands where, so positions
    // are turned into ids after it has been filled.
    const QList<Uuid> order = gridOrder();
    // The positions below index into this list, so a wrong size has to stop the test.
    ASSERT_EQ(order.size(), 5);
    QSet<Uuid> selection;
    for (int position : paging.selected)
        selection.insert(order[position]);
    controller->gridView().setSelection(selection);

    // If the opened asset is part of a selection of two or more, the selection is paged; otherwise
    // the whole list is. With 0 and 1 selected and 3 opened, all five are paged and the counter
    // reads "4 / 5".
    controller->enterPreviewMode(order[paging.opened], PreviewOrigin::grid);

    QList<Uuid> paged;
    for (const ShownAsset &asset : controller->previewAssets())
        paged.append(asset.id);
    QList<Uuid> expected;
    for (int position : paging.paged)
        expected.append(order[position]);
    EXPECT_EQ(paged, expected);
    // The total is the length of the paged list, not of the grid: the last of three selected
    // assets reads "3 / 3".
    EXPECT_EQ(controller->toolbarView().previewCounterText(),
              QStringLiteral("%1 / %2").arg(paging.position).arg(paging.paged.size()));
    // Entering alone changes neither the grid's selection nor what the view shows.
    EXPECT_EQ(controller->gridView().selectedAssetIDs(), selection);
    EXPECT_EQ(shownID(), order[paging.opened]);
}

// The function at the end names each test after its case, so a failure shows the case and not an
// index.
INSTANTIATE_TEST_SUITE_P(
    Selections, PreviewPagingTest,
    ::testing::Values(PagingCase{"no_selection", {}, 2, {0, 1, 2, 3, 4}, 3},
                      PagingCase{"three_selected_first_opened", {1, 3, 4}, 1, {1, 3, 4}, 1},
                      PagingCase{"three_selected_last_opened", {4, 1, 3}, 4, {1, 3, 4}, 3},
                      PagingCase{"two_selected_third_opened", {0, 1}, 3, {0, 1, 2, 3, 4}, 4},
                      PagingCase{"one_selected", {2}, 2, {0, 1, 2, 3, 4}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// Starting at 0, Left wraps to 2, Up goes to 1, Right to 2, Down wraps to 0 and Right ends at 1.
// After each step the grid's selection is replaced by the shown asset, so closing leaves the user
// on what was last seen.
TEST_F(InlinePreviewTest, arrow_keys_page_with_wrap_around_and_select_the_shown_asset_alone) {
    for (int index = 0; index < 3; ++index)
        addAsset(QStringLiteral("Asset %1").arg(index), QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    controller->enterPreviewMode(order[0], PreviewOrigin::grid);
    finishFade();

    // Left and up step back, right and down step on; the ends wrap around.
    const struct {
        int key;
        int expected;
    } steps[] = {{Qt::Key_Left, 2}, {Qt::Key_Up, 1}, {Qt::Key_Right, 2}, {Qt::Key_Down, 0}, {Qt::Key_Right, 1}};
    for (const auto &step : steps) {
        press(step.key);
        EXPECT_EQ(shownID(), order[step.expected]) << "after key " << step.key;
        EXPECT_EQ(controller->toolbarView().previewCounterText(), QStringLiteral("%1 / 3").arg(step.expected + 1));
        EXPECT_EQ(controller->gridView().selectedAssetIDs(), QSet<Uuid>{order[step.expected]});
    }
    // The toolbar's buttons step the same way.
    controller->toolbarView().onPreviewPrevious();
    // The last key left position 1, so the first click goes to 0 and the second wraps to 2.
    EXPECT_EQ(shownID(), order[0]);
    controller->toolbarView().onPreviewPrevious();
    EXPECT_EQ(shownID(), order[2]);
}

// The preview pages through the grid's own list: opening it with Return and paging must not copy that list,
// which in a large library is a copy of every asset on the key press.
TEST_F(InlinePreviewTest, return_and_paging_share_the_grids_list_rather_than_copy_it) {
    for (int index = 0; index < 3; ++index)
        addAsset(QStringLiteral("Asset %1").arg(index), QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    AssetGridView &grid = controller->gridView();
    // A single selected asset does not narrow the paging, so the whole list is used, which is the
    // case where sharing matters.
    grid.setSelection({order[1]});

    QTest::keyClick(&grid.contentView(), Qt::Key_Return);
    ASSERT_TRUE(controller->isPreviewMode());
    EXPECT_EQ(shownID(), order[1]);
    // Lists in Qt share one block until one of them is changed, so equal data pointers prove that
    // nothing was copied. constData is used because a non-const data() could itself force a copy.
    EXPECT_TRUE(controller->previewAssets().constData() == grid.shownAssets().constData());
    finishFade();
    press(Qt::Key_Right);
    EXPECT_EQ(shownID(), order[2]);
    // Paging also changes the grid's selection; that must not separate the two lists either.
    EXPECT_TRUE(controller->previewAssets().constData() == grid.shownAssets().constData());
}

// With one asset, stepping wraps to the asset itself. It still counts as showing it afresh, so the
// zoom of 1.25 falls back to 1 and the slider follows.
TEST_F(InlinePreviewTest, a_list_of_one_shows_the_same_asset_again_at_zoom_one) {
    const Asset only = addAsset("Only", QSize(320, 200));
    showController();
    controller->enterPreviewMode(only.id, PreviewOrigin::grid);
    finishFade();
    PreviewContentView *view = controller->previewContentView();
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->currentZoom(), 1.25);
    press(Qt::Key_Right);
    EXPECT_EQ(shownID(), only.id);
    EXPECT_DOUBLE_EQ(view->currentZoom(), 1);
    EXPECT_DOUBLE_EQ(controller->toolbarView().previewZoomSlider().value(), 1);
    EXPECT_EQ(controller->toolbarView().previewCounterText(), QStringLiteral("1 / 1"));
}

TEST_F(InlinePreviewTest, an_id_outside_the_list_opens_nothing) {
    addAsset("Shown", QSize(320, 200));
    showController();
    // A fresh random id, which no asset in the grid has.
    controller->enterPreviewMode(Uuid::create(), PreviewOrigin::grid);
    EXPECT_FALSE(controller->isPreviewMode());
    // Nothing may be half open: no view has been created and the visible mode is still the grid.
    EXPECT_EQ(controller->previewContentView(), nullptr);
    EXPECT_EQ(controller->visibleMode(), ContentMode::grid);
    // Stepping and closing without a preview change nothing.
    controller->showNextPreviewAsset();
    controller->exitPreviewMode();
    EXPECT_TRUE(controller->gridView().isVisible());
}

// Forty assets make the grid long enough to scroll.
TEST_F(InlinePreviewTest, esc_closes_and_the_grid_comes_back_with_its_scroll_position_selection_and_focus) {
    for (int index = 0; index < 40; ++index)
        addAsset(QStringLiteral("Asset %1").arg(index), QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    AssetGridView &grid = controller->gridView();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    const int scroll = grid.verticalScrollBar()->value();
    // At scroll position 0 the comparison after closing would pass even if the position had been
    // lost.
    ASSERT_GT(scroll, 0);
    // Two assets are selected and one of them is opened, so the preview pages just these two.
    grid.setSelection({order[10], order[12]});

    controller->enterPreviewMode(order[10], PreviewOrigin::grid);
    // The mode and the toolbar switch at once; the grid is hidden only when the fade has finished.
    EXPECT_EQ(controller->visibleMode(), ContentMode::preview);
    EXPECT_TRUE(controller->toolbarView().isPreviewMode());
    finishFade();
    EXPECT_FALSE(grid.isVisible());
    EXPECT_TRUE(controller->previewContentView()->isVisible());
    EXPECT_EQ(controller->previewContentView()->geometry(), grid.geometry());

    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->isPreviewMode());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());
    // The grid has to be visible from the start of the closing fade, since it is what the preview
    // fades out to. The preview view and its list go away at the end of it.
    EXPECT_TRUE(grid.isVisible());
    finishFade();
    EXPECT_EQ(controller->previewContentView(), nullptr);
    EXPECT_TRUE(controller->previewAssets().isEmpty());
    EXPECT_EQ(grid.verticalScrollBar()->value(), scroll);
    EXPECT_EQ(grid.selectedAssetIDs(), (QSet<Uuid>{order[10], order[12]}));
    EXPECT_TRUE(grid.contentView().hasFocus());

    // Stepping before closing leaves the last shown asset selected.
    controller->enterPreviewMode(order[10], PreviewOrigin::grid);
    finishFade();
    // The paged list is the selected pair, so one step to the right goes from order[10] to
    // order[12], skipping the asset between them.
    press(Qt::Key_Right);
    controller->toolbarView().onPreviewBack();
    finishFade();
    // After a step the earlier pair is not restored: the shown asset alone stays selected, and the
    // scroll position is still kept.
    EXPECT_EQ(grid.selectedAssetIDs(), QSet<Uuid>{order[12]});
    EXPECT_EQ(grid.verticalScrollBar()->value(), scroll);
}

TEST_F(InlinePreviewTest, closing_the_library_closes_the_preview_and_its_key_monitor) {
    const Asset shown = addAsset("Shown", QSize(320, 200));
    showController();
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    finishFade();
    // A QPointer turns null when the view is deleted, so the last check can be made whether or not
    // the view still exists.
    QPointer<PreviewContentView> view = controller->previewContentView();
    closeLibrary();
    // The application's manager posts on the default center; this fixture's posts on its own.
    NotificationCenter::defaultCenter().post(LibraryNotification::libraryDidClose);
    EXPECT_FALSE(controller->isPreviewMode());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());
    finishFade();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->previewContentView(), nullptr);
    // A view that is still alive must have given up its key monitor, or it would go on taking keys
    // meant for others.
    EXPECT_TRUE(!view || !view->hasEventMonitors());
}

// The hidden grid has to follow the window too, so that closing the preview reveals it at the
// right size and not at the old one.
TEST_F(InlinePreviewTest, a_window_resize_while_previewing_resizes_the_preview_and_the_hidden_grid) {
    const Asset shown = addAsset("Shown", QSize(320, 200));
    showController();
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    finishFade();
    controller->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->previewContentView()->geometry(), controller->gridView().geometry());
    EXPECT_EQ(controller->previewContentView()->width(), 700);
}

TEST_F(InlinePreviewTest, transitions_carry_a_token_so_quick_changes_never_leave_a_blank_area) {
    const Asset shown = addAsset("Shown", QSize(320, 200));
    showController();
    AssetGridView &grid = controller->gridView();

    // A close during the opening fade brings the grid back, opaque and visible.
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    // Stops partway through the opening fade, so that the close overlaps it.
    clock.advance(100ms);
    controller->exitPreviewMode();
    finishFade();
    // Runs well past the time when the first fade would have ended, to show that its late end
    // changes nothing.
    clock.advance(1s);
    EXPECT_TRUE(grid.isVisible());
    // An effect left behind by the fade could keep the grid translucent although it counts as
    // visible.
    EXPECT_EQ(grid.graphicsEffect(), nullptr);
    EXPECT_EQ(controller->previewContentView(), nullptr);

    // A quick re-open during the closing fade is not torn down by that fade's end.
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    finishFade();
    controller->exitPreviewMode();
    // Reopens while the closing fade is still running. The end of that fade would remove the view
    // and empty the list, which must not happen to the new preview.
    clock.advance(100ms);
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    clock.advance(1s);
    // Stops here if the view was torn down, since the lines below dereference it.
    ASSERT_NE(controller->previewContentView(), nullptr);
    EXPECT_TRUE(controller->previewContentView()->isVisible());
    EXPECT_EQ(controller->previewContentView()->currentAsset()->id, shown.id);
    EXPECT_EQ(controller->previewAssets().size(), 1);
    EXPECT_FALSE(grid.isVisible());
    // The reopened preview must also still listen for keys; a visible view without its monitors
    // could not be closed with Esc.
    EXPECT_TRUE(controller->previewContentView()->hasEventMonitors());
}

TEST_F(InlinePreviewTest, the_grid_opens_the_preview_on_return_and_double_click) {
    addAsset("First", QSize(320, 200));
    addAsset("Second", QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    AssetGridView &grid = controller->gridView();
    grid.setSelection({order[1]});
    grid.contentView().setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(controller->isPreviewMode());
    EXPECT_EQ(shownID(), order[1]);
    press(Qt::Key_Escape);
    // Finishes the closing fade before the double click, so that the second opening starts from a
    // settled grid.
    finishFade();

    const QRectF frame = *grid.frameForAsset(order[0]);
    // The frame is given in the grid's coordinates, but the click goes to the content view inside
    // it, so the point is converted.
    const QPoint point = grid.contentView().mapFrom(&grid, frame.center().toPoint());
    QTest::mouseDClick(&grid.contentView(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(controller->isPreviewMode());
    EXPECT_EQ(shownID(), order[0]);
}

// The view and the slider must show the same value whichever of them the zoom came from.
TEST_F(InlinePreviewTest, the_zoom_slider_zooms_within_one_to_ten_and_follows_the_keys) {
    const Asset shown = addAsset("Shown", QSize(1600, 1000));
    showController();
    controller->enterPreviewMode(shown.id, PreviewOrigin::grid);
    finishFade();
    TokenSlider &slider = controller->toolbarView().previewZoomSlider();
    EXPECT_DOUBLE_EQ(slider.minimum(), 1);
    EXPECT_DOUBLE_EQ(slider.maximum(), 10);
    PreviewContentView &view = *controller->previewContentView();
    controller->applyPreviewZoom(4);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 4);
    EXPECT_DOUBLE_EQ(slider.value(), 4);
    // Values above the slider's maximum are cut to 10, so the next key step starts from there: 10
    // / 1.25 = 8.
    controller->applyPreviewZoom(25);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 10);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.currentZoom(), 8);
    EXPECT_DOUBLE_EQ(slider.value(), 8);
}

TEST_F(InlinePreviewTest, keys_are_left_alone_while_another_window_is_active_or_the_preview_is_closed) {
    addAsset("First", QSize(320, 200));
    addAsset("Second", QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    controller->enterPreviewMode(order[0], PreviewOrigin::grid);
    finishFade();
    // A second window is made the active one. The key below is still sent to the controller, so it
    // tests that the preview looks at the active window before it takes a key.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(controller.get(), Qt::Key_Right);
    EXPECT_EQ(shownID(), order[0]);
    QApplication::setActiveWindow(controller.get());
    press(Qt::Key_Escape);
    finishFade();
    press(Qt::Key_Right); // the grid's own key now
    // With the preview closed, Right belongs to the grid and must not bring the preview back.
    EXPECT_FALSE(controller->isPreviewMode());
}

// The origin passed on entry decides where Esc leads. From the graph, the graph stays open
// underneath and comes back; from the grid, the graph is closed first.
TEST_F(InlinePreviewTest, a_preview_opened_from_the_graph_returns_to_the_graph_and_one_from_the_grid_closes_it) {
    addAsset("First", QSize(320, 200));
    addAsset("Second", QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    SimilarityGraphMode &graphMode = controller->similarityGraph();
    graphMode.showGraphPreview(order[0]);
    clock.advance(1s);
    QWidget *graph = graphMode.graphPreviewView();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(controller->visibleMode(), ContentMode::graph);

    controller->enterPreviewMode(order[1], PreviewOrigin::graph);
    finishFade();
    EXPECT_EQ(controller->visibleMode(), ContentMode::preview);
    EXPECT_TRUE(controller->isGraphPreviewMode()); // open underneath, hidden
    EXPECT_FALSE(graph->isVisible());
    EXPECT_FALSE(controller->gridView().isVisible());
    // Over the graph, the slider drives the graph and the toolbar's buttons do not step.
    controller->toolbarView().onPreviewNext();
    // The button was pressed but the shown asset is the same, although the grid holds a second
    // one.
    EXPECT_EQ(shownID(), order[1]);

    press(Qt::Key_Escape);
    finishFade();
    EXPECT_EQ(controller->visibleMode(), ContentMode::graph);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_FALSE(controller->gridView().isVisible());
    // The graph uses the toolbar's preview state as well, so leaving the preview for the graph
    // does not switch it off.
    EXPECT_TRUE(controller->toolbarView().isPreviewMode());
    // The centre counts too, so the total is the number of connections plus one.
    EXPECT_EQ(controller->toolbarView().previewCounterText(),
              QStringLiteral("1 / %1").arg(graphMode.graphConnections().size() + 1));
    // The slider's upper end depends on the mode: 18 for the graph, 10 for the preview.
    EXPECT_DOUBLE_EQ(controller->toolbarView().previewZoomSlider().maximum(), 18);

    // Opening from the grid closes the graph first.
    controller->enterPreviewMode(order[0], PreviewOrigin::grid);
    finishFade();
    EXPECT_FALSE(controller->isGraphPreviewMode());
    press(Qt::Key_Escape);
    finishFade();
    // A single Esc now leads straight to the grid, as no graph is left underneath.
    EXPECT_EQ(controller->visibleMode(), ContentMode::grid);
    EXPECT_TRUE(controller->gridView().isVisible());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());
}

// "Explore similar" asked while a preview shows (the inspector's primary action then): the graph takes
// the preview's place on the asset shown, and Esc goes back to the preview, then to the grid.
TEST_F(InlinePreviewTest, the_graph_opened_from_a_preview_shows_its_asset_and_esc_goes_back_to_the_preview) {
    for (const char *name : {"First", "Second", "Third"})
        addAsset(name, QSize(320, 200));
    showController();
    const QList<Uuid> order = gridOrder();
    SimilarityGraphMode &graphMode = controller->similarityGraph();
    graphMode.setServices({{}, [] { return true; }});
    controller->enterPreviewMode(order[0], PreviewOrigin::grid);
    finishFade();
    // Steps away from the opened asset, so that the graph must take the one shown now and not the
    // one the preview was entered with.
    press(Qt::Key_Right);
    ASSERT_EQ(shownID(), order[1]);
    // Kept to prove later that Esc brings back this very view and not a new one.
    PreviewContentView *preview = controller->previewContentView();

    graphMode.openSimilarGraph(shownID());
    // The mode changes before the fade and before any connection has arrived.
    EXPECT_EQ(controller->visibleMode(), ContentMode::graph);
    EXPECT_FALSE(controller->isPreviewMode());
    EXPECT_EQ(graphMode.graphPreviewAssetID(), order[1]);
    // Connections arrive later, so the test waits for them: two, as the library holds three assets
    // and one of them is the centre.
    ASSERT_TRUE(waitUntil([&] { return graphMode.graphConnections().size() == 2; }));
    clock.advance(1s); // the fade
    GraphPreviewView *graph = graphMode.graphPreviewView();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    // The preview is hidden but not destroyed, which lets it return with its position in the list.
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(controller->gridView().isVisible());
    // One centre and two neighbours. The number counts the graph's nodes here, not the place in
    // the preview's list.
    EXPECT_EQ(controller->toolbarView().previewCounterText(), QStringLiteral("1 / 3"));
    EXPECT_DOUBLE_EQ(controller->toolbarView().previewZoomSlider().maximum(), 18);
    press(Qt::Key_Right); // the preview's keys are left alone under the graph
    EXPECT_EQ(shownID(), order[1]);

    press(Qt::Key_Escape);
    // Esc closes just the graph; one press must not fall through and close the preview as well.
    EXPECT_FALSE(controller->isGraphPreviewMode());
    EXPECT_EQ(controller->visibleMode(), ContentMode::preview);
    clock.advance(1s);
    // Checked after the fade, as the graph's view lives on until it has been faded out.
    ASSERT_TRUE(waitUntil([&] { return graphMode.graphPreviewView() == nullptr; }));
    EXPECT_EQ(controller->previewContentView(), preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(shownID(), order[1]);
    // The counter and the slider go back to the preview's own values: second of three, with a
    // maximum of 10.
    EXPECT_EQ(controller->toolbarView().previewCounterText(), QStringLiteral("2 / 3"));
    EXPECT_DOUBLE_EQ(controller->toolbarView().previewZoomSlider().maximum(), 10);
    press(Qt::Key_Right); // the preview has its keys again
    EXPECT_EQ(shownID(), order[2]);

    // The second Esc closes the preview, which was opened from the grid, and so ends there.
    press(Qt::Key_Escape);
    finishFade();
    EXPECT_EQ(controller->visibleMode(), ContentMode::grid);
    EXPECT_TRUE(controller->gridView().isVisible());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());
}

} // namespace
} // namespace tarvel::test
