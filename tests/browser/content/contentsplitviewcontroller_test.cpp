/*
 * Checks the pane that puts the asset grid beside the inspector: restoring, dragging, collapsing
 * and sliding the inspector, handing the chosen filters to the grid, and opening the filter
 * popovers. Tests plant values in the defaults first and then build a split over the fixture's
 * library, because the stored inspector state is read when the pane is shown. Slides, fades and
 * reload pauses run on the fixture's manual clock, so a test moves time itself; rankings,
 * filtering passes and painting take real time and are waited for. The last test needs no window
 * and counts badges from plain filter values.
 */
#include "browser/content/contentsplitviewcontroller.h"

#include "browser/content/contentreloadpipeline.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/filterbadgecounts.h"
#include "browser/grid/gridfixture.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/popovers/colorfilterpopover.h"
#include "browser/popovers/filterspopover.h"
#include "browser/popovers/tagfilterpopover.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "platform/userdefaults.h"
#include "shell/mainsplitview.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;
using Split = ContentSplitViewController;

// Holds the defaults that the splits of one test share, so a value stored by a split can be read
// back by the test or restored by the next split.
class ContentSplitViewTest : public GridTest {
protected:
    // Returns a split that is already shown and restored. Inspector keys must be in the defaults
    // before the call. An inspector factory would come too late after it, so tests that need one
    // build the split by hand.
    std::unique_ptr<Split> makeSplit(int width = 1000) {
        auto split = std::make_unique<Split>(*manager, clock, defaults, services());
        split->resize(width, 600);
        split->show();
        QCoreApplication::processEvents(); // the restore queued by the show
        return split;
    }

    // Drags the divider by `dx` pixels, as the user does with the mouse.
    static void dragDivider(Split &split, int dx) {
        // QSplitter gives a handle the index of the widget to its right, and handle 0 is never
        // visible, so 1 is the divider between grid and inspector. A negative `dx` moves it left
        // and widens the inspector.
        QSplitterHandle *handle = split.splitView().handle(1);
        const QPointF local(0, handle->height() / 2);
        const QPointF global = handle->mapToGlobal(local);
        // Added to the local and the global position alike, so that both name the same place, seen
        // from where the handle stood at the press.
        const QPointF offset(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // Qt's convention for a drag: the move names no changing button but reports the left one
        // as held, and the release names the left one with none held any more.
        QMouseEvent move(QEvent::MouseMove, local + offset, global + offset, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + offset, global + offset, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    }

    // Lets a ranking arrive, the quiet period pass and the filtering pass finish.
    void reload(ContentViewController &controller) {
        // The ranking has to come first, because its arrival asks for another reload. If the clock
        // moved before it, the quiet period of that reload would not end. A failed assertion
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&controller] { return !controller.isSemanticSearchRunning(); }));
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([&controller] { return !controller.reloadPipeline().isBusy(); }));
    }

    // Built after the base class, whose root folder holds the file, and destroyed before it.
    // Splits go on using these defaults after they are built, so a split must not outlive the
    // fixture.
    UserDefaults defaults{root.filePath("defaults.ini")};
};

// Traced through the cases: 1000 gives 400, cut to the default 320; 900 gives 360, which is under
// the stored 500; 1600 gives 640, under the stored 700 but cut to 600; a stored 290 is under 400
// and stays. A stored 0 counts as no width: taken literally it would be raised to 280, not 320.
TEST_F(ContentSplitViewTest, at_first_launch_the_inspector_shows_at_its_default_width_within_its_share) {
    struct Case {
        int splitWidth;
        std::optional<double> storedWidth;
        int expectedInspector;
    };
    // 0.4 of the split, at most the stored width (320 when none), within 280...600.
    for (const Case &c : {Case{1000, {}, 320}, Case{900, 500, 360}, Case{1600, 700, 600}, Case{1000, 0, 320},
                          Case{1000, 290, 290}}) {
        if (c.storedWidth)
            defaults.set(Split::inspectorWidthKey, *c.storedWidth);
        auto split = makeSplit(c.splitWidth);
        EXPECT_FALSE(split->isInspectorCollapsed());
        EXPECT_EQ(split->inspectorWidth(), c.expectedInspector) << c.splitWidth;
        EXPECT_EQ(split->inspectorOpacity(), 1);
        // The cases share one defaults file, so a width left behind would be picked up by the next
        // case that stores none.
        defaults.remove(Split::inspectorWidthKey);
    }
}

// The restore goes straight to the end state of a collapse, with width and opacity both zero. The
// clock is not moved here, so a slide played at the show would fail the checks.
TEST_F(ContentSplitViewTest, a_stored_collapsed_inspector_stays_hidden_at_show) {
    defaults.set(Split::inspectorCollapsedKey, true);
    auto split = makeSplit();
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(split->inspectorWidth(), 0);
    EXPECT_EQ(split->inspectorOpacity(), 0);
}

// The inspector is made when the pane first needs it: at the show when it is restored expanded (it is
// in the first frame), otherwise once the first frame is painted, or when it is expanded before that.
TEST_F(ContentSplitViewTest, the_inspector_is_made_when_the_pane_first_needs_it) {
    struct Case {
        bool storedCollapsed;
        int madeAtShow;
    };
    for (const Case &c : {Case{false, 1}, Case{true, 0}}) {
        defaults.set(Split::inspectorCollapsedKey, c.storedCollapsed);
        // Built without makeSplit(), since the factory must be set before the show that may call
        // it.
        Split split(*manager, clock, defaults, services());
        int made = 0;
        split.setInspectorFactory([&made] {
            ++made;
            return new QWidget;
        });
        EXPECT_TRUE(split.isInspectorViewPending());
        split.resize(1000, 600);
        split.show();
        // Read straight after show(), before the test processes events, which tells an inspector
        // made during the show from one made later.
        EXPECT_EQ(made, c.madeAtShow) << "stored collapsed: " << c.storedCollapsed;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
        // In the collapsed case the inspector follows the first paint and has to be waited for.
        // The events processed afterwards give a second making the chance to happen, which the
        // count of 1 then rules out.
        EXPECT_TRUE(waitUntil([&made] { return made > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(made, 1) << "stored collapsed: " << c.storedCollapsed;
        EXPECT_FALSE(split.isInspectorViewPending());
    }

    // A pane expanded before it was ever painted makes the inspector then.
    Split split(*manager, clock, defaults, services());
    // Starts as null, so the check after the collapse can tell that the factory has not run. The
    // last check then proves that the pane uses the very widget the factory returned.
    QWidget *view = nullptr;
    split.setInspectorFactory([&view] { return view = new QWidget; });
    split.setInspectorCollapsed(true, false);
    EXPECT_EQ(view, nullptr);
    split.setInspectorCollapsed(false, false);
    EXPECT_EQ(&split.inspectorView(), view);
}

// Made while hidden after the first frame, the inspector is ready when the user opens it, and shows
// what the grid has selected by then.
TEST_F(ContentSplitViewTest, an_inspector_made_after_the_first_frame_slides_in_with_the_grids_selection) {
    const Asset asset = addAsset("Login screen", QSize(1200, 800));
    defaults.set(Split::inspectorCollapsedKey, true);
    auto split = std::make_unique<Split>(*manager, clock, defaults, services());
    InspectorViewController *inspector = nullptr;
    // Captures by reference and runs only once the split is shown; by then `split` holds the pane
    // whose grid the inspector is to follow.
    split->setInspectorFactory([&] {
        inspector = new InspectorViewController(services());
        inspector->followGridSelection(split->gridViewController().gridView());
        return inspector;
    });
    split->resize(1000, 600);
    split->show();
    ASSERT_TRUE(waitUntil([&inspector] { return inspector != nullptr; }));
    EXPECT_EQ(&split->inspectorView(), inspector);
    reload(split->gridViewController());
    // Selected after the inspector was made but while it is still collapsed, so the asset found at
    // the end shows that it follows the grid even when hidden. The reload comes first so that the
    // grid already holds the asset.
    split->gridViewController().gridView().setSelection({asset.id});

    split->toggleInspector();
    // Longer than the 250 ms slide, so the width can be compared exactly. It is the default 320,
    // as no width was stored.
    clock.advance(300ms);
    EXPECT_FALSE(split->isAnimatingInspectorToggle());
    EXPECT_EQ(split->inspectorWidth(), 320);
    EXPECT_TRUE(inspector->isVisible());
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, asset.id);
}

TEST_F(ContentSplitViewTest, collapsing_at_once_stores_the_width_and_expanding_brings_it_back) {
    defaults.set(Split::inspectorWidthKey, 340.0);
    auto split = makeSplit();
    // The stored 340 is below 0.4 of 1000, so the split opens at 340 and a drag of 20 to the left
    // gives about 360. The width really reached is read back, which lets the later checks be exact
    // while this one allows 3 pixels.
    dragDivider(*split, -20);
    const int dragged = split->inspectorWidth();
    ASSERT_NEAR(dragged, 360, 3);

    split->setInspectorCollapsed(true, false);
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(split->inspectorWidth(), 0);
    EXPECT_EQ(split->inspectorOpacity(), 0);
    EXPECT_TRUE(defaults.boolean(Split::inspectorCollapsedKey));
    // The stored width is the one from before the collapse, not the 0 the pane has now; with a 0
    // stored, expanding would not bring the dragged width back.
    EXPECT_EQ(defaults.number(Split::inspectorWidthKey), dragged);

    split->setInspectorCollapsed(false, false);
    EXPECT_FALSE(split->isInspectorCollapsed());
    EXPECT_EQ(split->inspectorWidth(), dragged);
    EXPECT_EQ(split->inspectorOpacity(), 1);
    EXPECT_FALSE(defaults.boolean(Split::inspectorCollapsedKey));
}

TEST_F(ContentSplitViewTest, asking_for_the_state_the_inspector_is_in_stores_nothing) {
    auto split = makeSplit();
    split->setInspectorCollapsed(false, true);
    EXPECT_FALSE(split->isAnimatingInspectorToggle());
    // Looks at the raw value, since a boolean cannot tell a missing key from a stored false.
    // Neither the first show nor a request that changes nothing may write a key.
    EXPECT_FALSE(defaults.object(Split::inspectorCollapsedKey).isValid());
    EXPECT_FALSE(defaults.object(Split::inspectorWidthKey).isValid());
}

TEST_F(ContentSplitViewTest, toggling_slides_the_inspector_out_and_in_and_fades_it_in_late) {
    auto split = makeSplit();
    ASSERT_EQ(split->inspectorWidth(), 320);

    // The collapsed flag is written when the slide starts, so the defaults hold the target state
    // while the pane is still wide.
    split->toggleInspector();
    EXPECT_TRUE(split->isAnimatingInspectorToggle());
    EXPECT_TRUE(defaults.boolean(Split::inspectorCollapsedKey));
    EXPECT_EQ(split->inspectorContentWidth(), 320); // the content keeps its width while the pane narrows
    // Half of the 250 ms slide, so width and opacity must both lie strictly between their ends.
    clock.advance(125ms);
    EXPECT_GT(split->inspectorWidth(), 0);
    EXPECT_LT(split->inspectorWidth(), 320);
    EXPECT_GT(split->inspectorOpacity(), 0);
    EXPECT_LT(split->inspectorOpacity(), 1);
    clock.advance(140ms); // the frame after the quarter second
    EXPECT_FALSE(split->isAnimatingInspectorToggle());
    EXPECT_EQ(split->inspectorWidth(), 0);
    EXPECT_EQ(split->inspectorOpacity(), 0);

    // On the way in the slide and the fade overlap without matching: the slide runs from 0 to 250
    // ms, the fade from 120 to 320 ms. The checks fall at 100 ms (partly open, still invisible),
    // 265 ms (full width, not yet opaque) and 345 ms (both done).
    split->toggleInspector();
    EXPECT_FALSE(defaults.boolean(Split::inspectorCollapsedKey));
    clock.advance(100ms);
    EXPECT_GT(split->inspectorWidth(), 0);
    EXPECT_EQ(split->inspectorOpacity(), 0); // the fade starts 0.12 s in
    clock.advance(165ms);
    EXPECT_FALSE(split->isAnimatingInspectorToggle());
    EXPECT_EQ(split->inspectorWidth(), 320);
    EXPECT_LT(split->inspectorOpacity(), 1); // the fade ends 0.32 s in
    clock.advance(80ms);
    EXPECT_EQ(split->inspectorOpacity(), 1);
    EXPECT_EQ(defaults.number(Split::inspectorWidthKey), 320);
}

TEST_F(ContentSplitViewTest, widths_seen_while_the_inspector_slides_are_not_stored) {
    auto split = makeSplit();
    split->toggleInspector();
    clock.advance(100ms);
    // The slide is 100 ms into its 250, so the pane has an in-between width. Stored now, that
    // width would be what the next expansion restores; the defaults must keep the 320 from before
    // the slide.
    dragDivider(*split, 40);
    EXPECT_EQ(defaults.number(Split::inspectorWidthKey), 320);
    EXPECT_TRUE(defaults.boolean(Split::inspectorCollapsedKey));
}

TEST_F(ContentSplitViewTest, dragging_the_divider_stores_the_width_but_not_a_shut_inspector) {
    defaults.set(Split::inspectorCollapsedKey, true);
    auto split = makeSplit();
    split->setInspectorCollapsed(false, false);
    // No width is stored, so the pane opens at 320 and a drag of 80 to the left gives about 400.
    dragDivider(*split, -80);
    const int dragged = split->inspectorWidth();
    EXPECT_NEAR(dragged, 400, 3);
    EXPECT_EQ(defaults.number(Split::inspectorWidthKey), dragged);
    EXPECT_FALSE(defaults.boolean(Split::inspectorCollapsedKey));
    // With no slide running, the content takes the width of the pane; during a slide it keeps its
    // own.
    EXPECT_EQ(split->inspectorContentWidth(), dragged);

    // From about 400 this leaves some 10 pixels, while half of the 280 minimum is 140. The stored
    // width stays at the last open one, so a pane shut by dragging still has a width to come back
    // to.
    dragDivider(*split, 390); // past half its minimum: the pane shuts
    EXPECT_EQ(split->inspectorWidth(), 0);
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(defaults.number(Split::inspectorWidthKey), dragged);
}

TEST_F(ContentSplitViewTest, a_window_resize_changes_the_grid_and_keeps_the_inspector) {
    auto split = makeSplit(1000);
    const int grid = split->gridViewController().width();
    // A splitter by default shares extra room among its panes; here the grid must take all 300
    // pixels.
    split->resize(1300, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->inspectorWidth(), 320);
    EXPECT_EQ(split->gridViewController().width(), grid + 300);
}

TEST_F(ContentSplitViewTest, at_the_window_minimum_width_the_grid_keeps_its_minimum_and_the_inspector_gives_way) {
    // The window's minimum width, with the sidebar at each of its widths and the inspector open.
    constexpr int windowMinimumWidth = 800;
    for (const int sidebarWidth : {MainSplitView::sidebarMinimumWidth, MainSplitView::sidebarInitialWidth,
                                   MainSplitView::sidebarMaximumWidth}) {
        MainSplitView window({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
        auto *split = new Split(*manager, clock, defaults, services());
        window.setContentView(split, split);
        window.setSidebarWidth(sidebarWidth);
        window.resize(windowMinimumWidth, 600);
        window.show();
        // The inspector gets its width from the restore that follows the show, so the geometry is
        // only meaningful after this wait.
        ASSERT_TRUE(waitUntil([&] { return split->inspectorWidth() > 0; }));
        QCoreApplication::processEvents();

        const QWidget &grid = *split->splitView().widget(0);
        const QWidget &inspector = *split->splitView().widget(1);
        // Mapped into the window, because an inspector pushed beyond the right edge would still
        // report a plausible width of its own.
        const int inspectorRight = inspector.mapTo(&window, QPoint(inspector.width(), 0)).x();
        EXPECT_LE(inspectorRight, windowMinimumWidth) << "sidebar " << sidebarWidth;
        EXPECT_EQ(grid.width(), Split::gridMinimumWidth) << "sidebar " << sidebarWidth;
        // What remains of the 800 after the sidebar, the grid's minimum and the inner divider:
        // each pixel the sidebar gains is taken from the inspector.
        EXPECT_EQ(inspector.width(), windowMinimumWidth - sidebarWidth - Split::gridMinimumWidth -
                                         split->splitView().handleWidth())
            << "sidebar " << sidebarWidth;
    }
}

TEST_F(ContentSplitViewTest, nothing_moves_before_the_split_has_a_width) {
    Split split(*manager, clock, defaults, services());
    // The split is neither resized nor shown, so there is no width to slide across. The request is
    // dropped instead of remembered: the state stays expanded, and no flag is stored that would
    // collapse the pane on a later show.
    split.toggleInspector();
    EXPECT_FALSE(split.isAnimatingInspectorToggle());
    EXPECT_FALSE(split.isInspectorCollapsed());
    split.restoreInspectorState();
    EXPECT_FALSE(defaults.object(Split::inspectorCollapsedKey).isValid());
}

TEST_F(ContentSplitViewTest, a_filter_narrows_the_grid_keeps_the_search_and_clear_filters_empties_it) {
    const Asset login = addAsset("Login screen", QSize(200, 120));
    const Asset logout = addAsset("Logout screen", QSize(200, 120));
    addAsset("Catalog", QSize(200, 120));
    manager->toggleFavorite(login.id);
    settle();
    auto split = makeSplit();
    ContentViewController &grid = split->gridViewController();
    grid.setSearchText("log");
    SearchFilter favourites;
    favourites.showFavoritesOnly = true;
    // The search text is set on the grid and the filter on the split, and both must hold at once.
    // Only the login asset is a favourite, so it alone remains.
    split->setSearchFilter(favourites);
    reload(grid);
    EXPECT_EQ(grid.filteredAssetIDs(), QList<Uuid>{login.id});

    SearchFilter nothing = favourites;
    nothing.searchGrayscale = true; // flat blue assets hold no gray
    split->setSearchFilter(nothing);
    reload(grid);
    ASSERT_EQ(grid.gridView().emptyStateMode, AssetGridView::EmptyStateMode::noResults);
    // With the search emptied, the filter alone keeps the grid empty, and the action offered is to
    // clear the filters.
    grid.setSearchText("");
    reload(grid);
    ASSERT_EQ(grid.gridView().emptyStateActionTitle, std::optional<QString>("Clear filters"));
    // The split's filter is reset within this call, but the grid shows the assets again only after
    // the reload.
    grid.gridView().emptyStateActionHandler();
    EXPECT_EQ(split->searchFilter(), SearchFilter{});
    reload(grid);
    EXPECT_EQ(grid.filteredAssetIDs().size(), 3);
    EXPECT_TRUE(grid.filteredAssetIDs().contains(logout.id));
}

TEST_F(ContentSplitViewTest, one_filter_popover_opens_at_a_time_and_its_button_looks_active_while_it_is_open) {
    auto split = makeSplit();
    ContentToolbarView &toolbar = split->gridViewController().toolbarView();
    QWidget *colors = &toolbar.filterButton(ToolbarFilter::colors);
    QWidget *tags = &toolbar.filterButton(ToolbarFilter::tags);

    split->toggleColorFilterPopover(colors);
    EXPECT_TRUE(split->colorFilterPopover().isShown());
    EXPECT_TRUE(toolbar.isFilterActive(ToolbarFilter::colors));

    // The test does not close the colour popover itself: opening another one must close it and
    // also take the active look from its button.
    split->toggleTagFilterPopover(tags);
    EXPECT_FALSE(split->colorFilterPopover().isShown());
    EXPECT_FALSE(toolbar.isFilterActive(ToolbarFilter::colors));
    EXPECT_TRUE(split->tagFilterPopover().isShown());
    EXPECT_TRUE(toolbar.isFilterActive(ToolbarFilter::tags));

    split->toggleTagFilterPopover(tags);
    EXPECT_FALSE(split->tagFilterPopover().isShown());
    EXPECT_FALSE(toolbar.isFilterActive(ToolbarFilter::tags));
}

TEST_F(ContentSplitViewTest, what_the_popovers_choose_becomes_the_filter_and_the_badges) {
    auto split = makeSplit();
    ContentToolbarView &toolbar = split->gridViewController().toolbarView();
    split->toggleColorFilterPopover(&toolbar.filterButton(ToolbarFilter::colors));
    split->colorFilterPopover().toggleGrayscale();
    // Lets a change that reaches the split through the event loop arrive before the filter is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(split->searchFilter().searchGrayscale);
    EXPECT_EQ(toolbar.filterButton(ToolbarFilter::colors).badgeCount(), 1);

    split->toggleFiltersPopover(&toolbar.filterButton(ToolbarFilter::filters));
    split->filtersPopover().selectDateRange(DateRangeFilter::last7Days);
    split->filtersPopover().selectAIStatus(AIStatusFilter::processed);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->searchFilter().dateRange, DateRangeFilter::last7Days);
    EXPECT_TRUE(split->searchFilter().searchGrayscale); // the colour choice stays
    // The date range and the AI status count one each here; the grayscale choice counts on the
    // colour button alone.
    EXPECT_EQ(toolbar.filterButton(ToolbarFilter::filters).badgeCount(), 2);

    // No events are processed before the checks, so the popover must close, the filter empty and
    // the badges drop to zero within the call.
    split->clearAllFilters();
    EXPECT_FALSE(split->filtersPopover().isShown());
    EXPECT_FALSE(toolbar.isFilterActive(ToolbarFilter::filters));
    EXPECT_EQ(split->searchFilter(), SearchFilter{});
    EXPECT_EQ(toolbar.filterButton(ToolbarFilter::colors).badgeCount(), 0);
    EXPECT_EQ(toolbar.filterButton(ToolbarFilter::filters).badgeCount(), 0);
}

TEST_F(ContentSplitViewTest, the_toolbars_filter_buttons_open_the_popovers) {
    auto split = makeSplit();
    EXPECT_FALSE(split->hasFilterPopovers()) << "made when first opened";
    ContentToolbarView &toolbar = split->gridViewController().toolbarView();
    // The split must have installed this callback on the toolbar. It is then called directly, with
    // the button itself as the anchor for the popover.
    ASSERT_TRUE(toolbar.onFilterButtonClicked);
    toolbar.onFilterButtonClicked(ToolbarFilter::filters, &toolbar.filterButton(ToolbarFilter::filters));
    EXPECT_TRUE(split->filtersPopover().isShown());
}

// The grid's empty area shows the page's colour in light and dark, and every text is whole.
TEST_F(ContentSplitViewTest, the_split_view_draws_in_light_and_dark) {
    addAsset("Login screen", QSize(1200, 800), FileType::image, QColor(236, 72, 153));
    addAsset("Catalog", QSize(800, 1200), FileType::image, QColor(34, 197, 94));
    addAsset("Checkout", QSize(1000, 700));
    auto split = makeSplit(1100);
    reload(split->gridViewController());
    QCoreApplication::processEvents();
    for (const bool dark : {false, true}) {
        // The mode is shared by the whole process, so it is set back to the system's after the
        // loop. The expected colour is resolved inside the loop, because it depends on the mode.
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage picture = split->grab().toImage();
        const AssetGridView &grid = split->gridViewController().gridView();
        EXPECT_TRUE(showsColors(picture, {{QStringLiteral("the grid below its cells"),
                                           pointIn(*split, grid, {grid.width() / 2, grid.height() - 8}),
                                           colors::pageBackground().resolve()}}))
            << (dark ? "in dark" : "in light");
        EXPECT_TRUE(labelsFit(*split));
        saveScreenshot(picture, dark ? QStringLiteral("contentsplit-dark") : QStringLiteral("contentsplit-light"));
    }
    Appearance::shared().setMode(AppearanceMode::system);
}

TEST(FilterBadgeCountsTest, counts_what_each_button_filters) {
    SearchFilter twoTags;
    twoTags.selectedTags = {Uuid::create(), Uuid::create()};
    SearchFilter grayscale;
    grayscale.searchGrayscale = true;
    SearchFilter colour;
    colour.searchColor = QStringLiteral("EF4444");
    SearchFilter three;
    three.selectedFileTypes = {QStringLiteral("image")};
    three.dateRange = DateRangeFilter::last7Days;
    three.aiStatus = AIStatusFilter::processed;
    SearchFilter favourites; // the favourites switch has no badge
    favourites.showFavoritesOnly = true;

    // The expected counts stand in the order tags, colours, filters. In `three`, a file type, a
    // date range and an AI status add up to 3; two tags count as 2, while grayscale and a single
    // colour count as 1 each.
    const QList<std::pair<SearchFilter, FilterBadgeCounts>> cases = {
        {SearchFilter{}, {0, 0, 0}}, {twoTags, {2, 0, 0}}, {grayscale, {0, 1, 0}},
        {colour, {0, 1, 0}},         {three, {0, 0, 3}},   {favourites, {0, 0, 0}},
    };
    for (const auto &[filter, expected] : cases)
        EXPECT_EQ(FilterBadgeCounts::of(filter), expected);
}

} // namespace
} // namespace tarvel::test
