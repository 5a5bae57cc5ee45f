// Selecting with the mouse and the keyboard, the rubber band, and trash with undo.
#include "browser/grid/assetgridcontentview.h"
#include "gridfixture.h"

#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

// Drives a grid of twelve square assets with synthetic mouse and key events and checks the
// selection, signals, sounds and undo steps that result. SetUp lays the squares out before a test
// runs, and the helpers turn an index in ids into a point, a click or an expected set, so the
// tests speak in indexes 0 to 11. Events go to the content view, while the selection is read back
// from the grid. The arrow cases reuse the fixture with parameters.
class GridSelectionTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // Width 432 at size 100: rows of four squares.
        for (int i = 0; i < 12; ++i)
            ids.append(addAsset(QStringLiteral("A%1").arg(i), {1000, 1000}).id);
        grid = makeGrid(QSize(432, 600));
        // By the layout's arithmetic, with 16 of padding on both sides and gaps of 4, a target
        // height of 90 puts four squares in a row: they take 4 * 90 + 3 * 4 = 372 of the usable
        // 400, and a fifth would need 466.
        grid->setThumbnailSize(90);
        grid->updateLayout(false, false);
    }
    void TearDown() override {
        grid.reset();
        GridTest::TearDown();
    }

    // Dereferences the frame unchecked, so the index must belong to a laid-out asset. The layout's
    // coordinates are used as those of the content view.
    QPoint centre(int index) const { return grid->layout().itemFrame(ids[index])->center().toPoint(); }
    QWidget *content() const { return &grid->contentView(); }
    void click(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(content(), Qt::LeftButton, modifiers, centre(index));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(content(), key, modifiers); }
    QSet<Uuid> selected(std::initializer_list<int> indexes) const {
        QSet<Uuid> set;
        for (int index : indexes)
            set.insert(ids[index]);
        return set;
    }

    QList<Uuid> ids;
    std::unique_ptr<AssetGridView> grid;
};

// The steps run on one grid without a reset, so each starts from the selection and anchor left by
// those above it; reordering them changes the expected sets.
TEST_F(GridSelectionTest, clicks_select_like_a_file_manager) {
    struct Step {
        int index; // -1: empty space
        Qt::KeyboardModifiers modifiers;
        std::initializer_list<int> expected;
    };
    const Step steps[] = {
        {2, {}, {2}},                                       // plain click selects one
        {5, Qt::ShiftModifier, {2, 3, 4, 5}},               // shift extends from the anchor
        {3, Qt::ControlModifier, {2, 4, 5}},                // ctrl toggles off
        {0, Qt::ControlModifier | Qt::ShiftModifier, {0, 2, 4, 5}}, // ctrl wins over shift
        {-1, Qt::ShiftModifier, {0, 2, 4, 5}},              // modified click on space keeps it
        {-1, {}, {}},                                       // plain click on space clears
        {7, Qt::ShiftModifier, {7}},                        // shift without anchor: plain click
    };
    for (const Step &step : steps) {
        // The point (5, 580) is inside the left padding and far below the third row, so it hits no
        // asset.
        if (step.index < 0)
            QTest::mouseClick(content(), Qt::LeftButton, step.modifiers, QPoint(5, 580));
        else
            click(step.index, step.modifiers);
        EXPECT_EQ(grid->selectedAssetIDs(), selected(step.expected)) << "after clicking " << step.index;
    }
}

TEST_F(GridSelectionTest, a_press_on_a_member_keeps_the_selection_until_release) {
    grid->setSelection(selected({1, 2, 3}));
    QTest::mousePress(content(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(grid->selectedAssetIDs(), selected({1, 2, 3}));
    QTest::mouseRelease(content(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(grid->selectedAssetIDs(), selected({2}));
}

TEST_F(GridSelectionTest, a_rubber_band_selects_what_it_touches) {
    // Asset 11 lies outside the band, so its absence below shows that a band without modifiers
    // replaces the earlier selection.
    grid->setSelection(selected({11}));
    const QPoint start(4, 4); // left padding, above the first row
    QTest::mousePress(content(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre(5)), content()->mapToGlobal(QPointF(centre(5))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(content(), &move);
    EXPECT_TRUE(grid->contentView().isRubberBandShown());
    // The band ends in the middle of 5, the second square of row 1, before the third column
    // starts, which leaves out 2 and 6.
    EXPECT_EQ(grid->selectedAssetIDs(), selected({0, 1, 4, 5}));
    QTest::mouseRelease(content(), Qt::LeftButton, {}, centre(5));
    EXPECT_FALSE(grid->contentView().isRubberBandShown());
    EXPECT_EQ(grid->selectedAssetIDs(), selected({0, 1, 4, 5}));
}

// The keys build on each other: from 1, Right goes to 2 and Down to 6, one row of four below. The
// spies count over the whole test, so an unchanged size means that the key emitted nothing.
TEST_F(GridSelectionTest, keys_preview_move_clear_and_select_all) {
    QSignalSpy previews(grid.get(), &AssetGridView::gridDidRequestPreview);
    QSignalSpy clears(grid.get(), &AssetGridView::gridDidRequestClearSearch);
    click(1);
    key(Qt::Key_Return);
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews.first().first().value<Uuid>(), ids[1]);
    key(Qt::Key_Right);
    EXPECT_EQ(grid->selectedAssetIDs(), selected({2}));
    key(Qt::Key_Down);
    EXPECT_EQ(grid->selectedAssetIDs(), selected({6}));
    // Escape has two stages: with a selection it clears that and emits nothing; with nothing
    // selected the next press asks for the search to be cleared.
    key(Qt::Key_Escape);
    EXPECT_TRUE(grid->selectedAssetIDs().isEmpty());
    EXPECT_EQ(clears.size(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(clears.size(), 1);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->selectedAssetIDs().size(), 12);
    key(Qt::Key_Return);
    EXPECT_EQ(previews.size(), 1); // several selected: nothing
}

// An arrow from a selection of none or several: what is selected before, the key, and the one asset
// selected after it.
struct ArrowCase {
    const char *label;
    // A vector and not an initializer_list, because the parameters are copied and used after the
    // braces' temporary array is gone.
    std::vector<int> selectedBefore; // the first clicked, the others added with Ctrl; 12 entries: Ctrl+A
    Qt::Key key;
    int selectedAfter;
};

void PrintTo(const ArrowCase &arrow, std::ostream *out) { *out << arrow.label; }

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class GridArrowFromNoneOrSeveral : public GridSelectionTest, public testing::WithParamInterface<ArrowCase> {};

TEST_P(GridArrowFromNoneOrSeveral, selects_one_asset) {
    const ArrowCase &arrow = GetParam();
    if (arrow.selectedBefore.size() == size_t(ids.size())) {
        key(Qt::Key_A, Qt::ControlModifier);
    } else {
        for (size_t at = 0; at < arrow.selectedBefore.size(); ++at)
            click(arrow.selectedBefore[at], at == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    ASSERT_EQ(grid->selectedAssetIDs().size(), qsizetype(arrow.selectedBefore.size()));
    // Right and Down start from the last selected asset, Left and Up from the first, in grid order
    // and not in click order: with 5, 2, 1 clicked, Left starts at 1 and gives 0, not 4. From {1,
    // 2, 5}, Down goes from 5 to 9, while Up finds no row above 1 and keeps it.
    key(arrow.key);
    EXPECT_EQ(grid->selectedAssetIDs(), selected({arrow.selectedAfter}));
}

// Rows of four: 0-3, 4-7, 8-11.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridArrowFromNoneOrSeveral,
    testing::Values(ArrowCase{"none_right", {}, Qt::Key_Right, 0}, ArrowCase{"none_down", {}, Qt::Key_Down, 0},
                    ArrowCase{"none_left", {}, Qt::Key_Left, 0}, ArrowCase{"none_up", {}, Qt::Key_Up, 0},
                    ArrowCase{"several_right_from_the_last", {1, 2, 5}, Qt::Key_Right, 6},
                    ArrowCase{"several_down_from_the_last", {1, 2, 5}, Qt::Key_Down, 9},
                    ArrowCase{"several_left_from_the_first", {5, 2, 1}, Qt::Key_Left, 0},
                    ArrowCase{"several_up_at_the_edge_keeps_the_first", {1, 2, 5}, Qt::Key_Up, 1},
                    ArrowCase{"all_down_at_the_edge_keeps_the_last", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                              Qt::Key_Down, 11},
                    ArrowCase{"all_up_at_the_edge_keeps_the_first", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                              Qt::Key_Up, 0}),
    [](const testing::TestParamInfo<ArrowCase> &info) { return std::string(info.param.label); });

TEST_F(GridSelectionTest, an_arrow_with_nothing_selected_selects_the_first_asset_in_view_of_a_scrolled_grid) {
    grid->resize(432, 150);
    grid->updateLayout(false, false);
    const double secondRowTop = grid->layout().itemFrame(ids[4])->top();
    // Cutting off the fraction stops less than one pixel short of row 1, which is within the gap
    // of 4, so row 0 stays out of view.
    grid->verticalScrollBar()->setValue(int(secondRowTop));
    QCoreApplication::processEvents();
    // Starting from nothing, Down picks the first asset in view and does not step on from it: 4,
    // neither 0 nor 8.
    key(Qt::Key_Down);
    EXPECT_EQ(grid->selectedAssetIDs(), selected({4}));
}

TEST_F(GridSelectionTest, space_opens_the_preview_as_the_menu_item_that_shows_it) {
    QSignalSpy previews(grid.get(), &AssetGridView::gridDidRequestPreview);
    const std::unique_ptr<QMenu> menu = grid->contentView().makeContextMenu({ids[1]}, true);
    ASSERT_TRUE(menu);
    QAction *openPreview = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Open Preview"))
            openPreview = action;
    ASSERT_NE(openPreview, nullptr);
    EXPECT_EQ(openPreview->shortcut(), QKeySequence(Qt::Key_Space));

    const struct {
        const char *label;
        std::initializer_list<int> selection; // clicked in order, the later ones with Ctrl
        int previewed;                        // -1: no preview
    } cases[] = {
        {"one_selected", {1}, 1},
        {"several_selected_the_first_shown", {6, 3}, 3},
        {"none_selected", {}, -1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        grid->setSelection({});
        bool first = true;
        for (const int index : entry.selection) {
            click(index, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
        previews.clear();
        // Unlike Return, Space with several selected does open a preview, of the first in grid
        // order: 6 then 3 clicked gives 3.
        key(Qt::Key_Space);
        if (entry.previewed < 0) {
            EXPECT_TRUE(previews.isEmpty());
            continue;
        }
        ASSERT_EQ(previews.size(), 1);
        EXPECT_EQ(previews.first().first().value<Uuid>(), ids[entry.previewed]);
    }
}

// Both assets go in one undo step with one sound, so a single undo brings both back and a single
// redo trashes both again.
TEST_F(GridSelectionTest, delete_trashes_with_a_sound_and_undo_and_redo_alternate) {
    click(0);
    click(1, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::trashItem});
    EXPECT_TRUE(grid->selectedAssetIDs().isEmpty());
    EXPECT_TRUE(asset(ids[0]).isInTrash && asset(ids[1]).isInTrash);
    ASSERT_EQ(undoStack.count(), 1);
    EXPECT_EQ(undoStack.undoText(), QStringLiteral("Move to Trash"));
    undoStack.undo();
    EXPECT_FALSE(asset(ids[0]).isInTrash || asset(ids[1]).isInTrash);
    undoStack.redo();
    EXPECT_TRUE(asset(ids[0]).isInTrash && asset(ids[1]).isInTrash);
    settle();
}

TEST_F(GridSelectionTest, undo_restores_only_what_the_trash_step_changed) {
    // Asset 3 is already in the trash when the grid trashes both, so the undo step has to remember
    // that it changed 2 alone.
    manager->moveAssetsToTrash({ids[3]});
    grid->contentView().moveToTrashWithUndo(selected({2, 3}));
    undoStack.undo();
    EXPECT_FALSE(asset(ids[2]).isInTrash);
    EXPECT_TRUE(asset(ids[3]).isInTrash); // it was in the trash before
    settle();
}

TEST_F(GridSelectionTest, delete_in_the_trash_view_does_nothing) {
    // The assets shown are the same untrashed ones; the sidebar item alone makes the grid act as
    // the trash view.
    grid->currentSidebarItem = SidebarItem::of(SidebarItem::Kind::trash);
    click(0);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_EQ(undoStack.count(), 0);
    EXPECT_EQ(grid->selectedAssetIDs(), selected({0}));
}

TEST_F(GridSelectionTest, double_click_requests_the_preview) {
    QSignalSpy previews(grid.get(), &AssetGridView::gridDidRequestPreview);
    QTest::mouseDClick(content(), Qt::LeftButton, {}, centre(4));
    ASSERT_GE(previews.size(), 1);
    EXPECT_EQ(previews.last().first().value<Uuid>(), ids[4]);
}

} // namespace
} // namespace tarvel::test
