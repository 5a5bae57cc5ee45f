// The justified row layout: frames of the worked example and the edge cases, hit testing and neighbours.
#include "browser/grid/justifiedrowlayout.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <cmath>

namespace tarvel {
namespace {

// Builds assets from bare dimensions, lays them out at a given width and target height and
// compares the answers with hand-worked values. The same rules run through the numbers: 16 of
// padding by default, gaps of 4, a row that closes when the next item no longer fits and is then
// scaled to the full width, and a last row that keeps the target height unless it is too wide.
// WorkedExample sets up one layout for several kinds of query, while the tables lay out or measure
// case by case.
Asset sized(qint64 width, qint64 height) {
    Asset asset;
    asset.id = Uuid::create();
    asset.width = width;
    asset.height = height;
    return asset;
}

// The tolerance absorbs rounding from the row scaling. A failed ASSERT leaves this helper alone;
// the calling test goes on.
void expectFrame(const JustifiedRowLayout &layout, const Asset &asset, QRectF expected) {
    const std::optional<QRectF> frame = layout.itemFrame(asset.id);
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(frame->x(), expected.x(), 1e-9);
    EXPECT_NEAR(frame->y(), expected.y(), 1e-9);
    EXPECT_NEAR(frame->width(), expected.width(), 1e-9);
    EXPECT_NEAR(frame->height(), expected.height(), 1e-9);
}

// Width 432 (usable 400), target 100: A and B fill row 0, C alone is stretched to 400, D is the last row.
struct WorkedExample : ::testing::Test {
    Asset a = sized(200, 100), b = sized(100, 100), c = sized(100, 100), d = sized(400, 100);
    JustifiedRowLayout layout;
    // A and B take 200 + 4 + 100 = 304 of 400 and C would make it 408, so row 0 closes. C and D
    // together need 504, so C closes alone. D fills exactly 400 at the target height.
    void SetUp() override { layout.layout({a, b, c, d}, 432, 100); }
};

TEST_F(WorkedExample, gives_the_frames_of_every_row_and_the_content_height) {
    // Gaps are not scaled: 400 less one gap of 4 is shared by 300 of image width. The height
    // becomes 132, A 264 wide and B 132.
    const double rowHeight = 396.0 / 300.0 * 100.0;
    expectFrame(layout, a, {16, 16, 2 * rowHeight, rowHeight});
    expectFrame(layout, b, {16 + 2 * rowHeight + 4, 16, rowHeight, rowHeight});
    // Row 1 starts at 16 + 132 + 4 = 152; its single square is 400 high, so D starts at 556 and
    // the content ends at 556 + 100 + 16 = 672.
    const double row1 = 16 + rowHeight + 4;
    expectFrame(layout, c, {16, row1, 400, 400});
    expectFrame(layout, d, {16, row1 + 404, 400, 100});
    EXPECT_NEAR(layout.contentHeight(), row1 + 404 + 100 + 16, 1e-9);
    ASSERT_EQ(layout.rows().size(), 3);
    EXPECT_EQ(layout.rowIndexOf(c.id), 1);
    EXPECT_EQ(layout.rowIndexOf(d.id), 2);
}

TEST_F(WorkedExample, answers_points_with_left_and_top_edges_inside_and_gaps_outside) {
    // A spans x 16 to 280 and y 16 to 148. Its right edge, 280, already belongs to the gap, and B
    // starts at 284.
    const QRectF fa = *layout.itemFrame(a.id);
    EXPECT_EQ(layout.itemAt(fa.topLeft()), a.id);
    EXPECT_EQ(layout.itemAt(QPointF(fa.right(), fa.center().y())), std::nullopt); // in the gap
    EXPECT_EQ(layout.itemAt(QPointF(fa.right() + 4, fa.center().y())), b.id);
    EXPECT_EQ(layout.itemAt(QPointF(fa.center().x(), fa.bottom())), std::nullopt);
    EXPECT_EQ(layout.itemAt(QPointF(8, 30)), std::nullopt); // left padding
    EXPECT_EQ(layout.itemAt(QPointF(100, layout.contentHeight() + 10)), std::nullopt);
}

TEST_F(WorkedExample, lists_visible_ids_in_row_order_and_stops_below_the_rect) {
    // Row 0 ends at 148 and row 1 starts at 152, so a rect down to 200 meets both; D spans 556 to
    // 656.
    EXPECT_EQ(layout.visibleAssetIDs(QRectF(0, 0, 432, 200)), (QList<Uuid>{a.id, b.id, c.id}));
    EXPECT_EQ(layout.visibleAssetIDs(QRectF(0, 600, 432, 10)), (QList<Uuid>{d.id}));
    EXPECT_EQ(layout.itemsIntersecting(QRectF(20, 20, 300, 10)).size(), 2);
}

TEST_F(WorkedExample, picks_neighbours_by_row_then_horizontal_distance) {
    EXPECT_EQ(layout.neighbor(GridDirection::up, a.id), std::nullopt);
    EXPECT_EQ(layout.neighbor(GridDirection::left, a.id), std::nullopt);
    EXPECT_EQ(layout.neighbor(GridDirection::right, a.id), b.id);
    // Left and right stay within the row: B has no right neighbour although C follows it in the
    // list.
    EXPECT_EQ(layout.neighbor(GridDirection::right, b.id), std::nullopt);
    // B's centre is nearer C's than A's is, but C is the only item of the next row.
    EXPECT_EQ(layout.neighbor(GridDirection::down, b.id), c.id);
    EXPECT_EQ(layout.neighbor(GridDirection::up, c.id), a.id); // A's centre is the closer one
    EXPECT_EQ(layout.neighbor(GridDirection::down, d.id), std::nullopt);
    EXPECT_EQ(layout.neighbor(GridDirection::down, Uuid::create()), std::nullopt);
}

TEST(JustifiedRowLayout, picks_the_horizontally_closest_item_of_the_next_row) {
    // Row 0: three squares; row 1 (last): two squares at the target height.
    const QList<Asset> assets = {sized(1, 1), sized(1, 1), sized(1, 1), sized(1, 1), sized(1, 1)};
    JustifiedRowLayout layout;
    // The usable width is 308, exactly three squares with two gaps, so row 0 needs no scaling.
    // Centres are 66, 170 and 274 in row 0 and 66 and 170 in row 1; from 274 the closest below is
    // 170.
    layout.layout(assets, 32 + 3 * 100 + 2 * 4, 100);
    ASSERT_EQ(layout.rows().size(), 2);
    EXPECT_EQ(layout.neighbor(GridDirection::down, assets[2].id), assets[4].id);
    EXPECT_EQ(layout.neighbor(GridDirection::up, assets[4].id), assets[1].id);
}

struct AspectCase {
    qint64 width, height;
    double aspect;
};

class DisplayAspect : public ::testing::TestWithParam<AspectCase> {};

// A zero dimension gives 1. A page of 1000 by 20000 counts as 3000 high, while 2600 is left as it
// is; 60 to 1 is still within the wide limit.
TEST_P(DisplayAspect, caps_tall_and_wide_assets_and_squares_broken_ones) {
    EXPECT_NEAR(JustifiedRowLayout::displayAspect(sized(GetParam().width, GetParam().height)),
                GetParam().aspect, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayAspect,
                         ::testing::Values(AspectCase{1000, 20000, 1000.0 / 3000.0},
                                           AspectCase{1000, 2600, 1000.0 / 2600.0}, AspectCase{0, 100, 1},
                                           AspectCase{100, 0, 1}, AspectCase{6000, 100, 60},
                                           AspectCase{400, 1000, 0.4},
                                           AspectCase{1'000'000'000, 1, JustifiedRowLayout::widestAspect},
                                           AspectCase{1'000'000, 1, JustifiedRowLayout::widestAspect},
                                           AspectCase{1, 1'000'000'000, JustifiedRowLayout::narrowestAspect},
                                           AspectCase{200, 20000, JustifiedRowLayout::narrowestAspect}));

struct RowCase {
    const char *name;
    QList<QSize> sizes; // pixels
    double width;
    std::optional<double> topPadding;
    QList<QRectF> frames;
    double contentHeight;
};

class LayoutTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(LayoutTable, places_every_item) {
    const RowCase &row = GetParam();
    QList<Asset> assets;
    for (const QSize size : row.sizes)
        assets.append(sized(size.width(), size.height()));
    JustifiedRowLayout layout;
    // Set before layout(), which places the first row by it; unset means 16.
    layout.topPadding = row.topPadding;
    layout.layout(assets, row.width, 100);
    ASSERT_EQ(layout.itemCount(), row.frames.size());
    for (qsizetype i = 0; i < row.frames.size(); ++i)
        expectFrame(layout, assets[i], row.frames[i]);
    EXPECT_NEAR(layout.contentHeight(), row.contentHeight, 1e-9);
}

// Aspect 6 at height 100 would be 600 wide, so it shrinks to 400 by 400 / 6 even as a last row.
// 198 + 4 + 198 is exactly 400 and still fits. A top padding of 40 leaves the bottom one at 16: 40
// + 100 + 16 = 156. Without items or a usable width the content height is 0, with no padding
// counted.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutTable,
    ::testing::Values(
        RowCase{"one_square_keeps_the_target_height", {{100, 100}}, 432, {}, {{16, 16, 100, 100}}, 132},
        RowCase{"too_wide_last_row_shrinks", {{600, 100}}, 432, {}, {{16, 16, 400, 400.0 / 6}}, 32 + 400.0 / 6},
        RowCase{"too_wide_first_item_closes_its_own_row",
                {{600, 100}, {100, 100}},
                432,
                {},
                {{16, 16, 400, 400.0 / 6}, {16, 16 + 400.0 / 6 + 4, 100, 100}},
                16 + 400.0 / 6 + 4 + 100 + 16},
        RowCase{"candidate_equal_to_usable_joins",
                {{198, 100}, {198, 100}},
                432,
                {},
                {{16, 16, 198, 100}, {218, 16, 198, 100}},
                132},
        RowCase{"top_padding_moves_the_first_row", {{100, 100}}, 432, 40.0, {{16, 40, 100, 100}}, 156},
        RowCase{"empty_list", {}, 432, {}, {}, 0},
        RowCase{"zero_width", {{100, 100}}, 0, {}, {}, 0},
        RowCase{"nan_width", {{100, 100}}, std::nan(""), {}, {}, 0}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

TEST(JustifiedRowLayout, empty_layout_answers_nothing) {
    JustifiedRowLayout layout;
    layout.layout({}, 432, 100);
    EXPECT_TRUE(layout.rows().isEmpty());
    EXPECT_EQ(layout.itemAt(QPointF(20, 20)), std::nullopt);
    EXPECT_TRUE(layout.visibleAssetIDs(QRectF(0, 0, 1000, 1000)).isEmpty());
}

TEST(JustifiedRowLayout, an_id_listed_twice_keeps_its_later_frame) {
    const Asset first = sized(100, 100);
    Asset again = first;
    JustifiedRowLayout layout;
    // The item 1000 wide cannot share a row, so the repeated id stands in row 0 and again in row
    // 2. The rows count both places, while the lookup by id keeps the later one.
    layout.layout({first, sized(1000, 100), again}, 432, 100);
    EXPECT_EQ(layout.rows().size(), 3);
    EXPECT_EQ(layout.itemCount(), 2);
    EXPECT_EQ(layout.rowIndexOf(first.id), 2);
}

} // namespace
} // namespace tarvel
