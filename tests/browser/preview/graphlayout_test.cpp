/*
 * Checks the graph's pure geometry without a widget: the string hash, the distances chosen for a
 * visible size, where the layout puts nodes, and how an edge runs between two frames. The layout
 * tests share one order of calls: give the layout its centre asset, call setConnections to place
 * the centre and its neighbours, then expand nodes or ask about frames. Nodes are looked up by ids
 * made from small numbers, so each expected position can be worked out by hand. The canvas has y
 * growing upwards, so above means a larger y.
 */
#include "browser/preview/graphedgegeometry.h"
#include "browser/preview/graphlayout.h"
#include "browser/preview/stablehash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarvel::test {
namespace {

constexpr double pi = std::numbers::pi;
// Half of the 30000 canvas side that the view's tests expect at magnification 1.
const QPointF middle(15000, 15000);

// The number becomes the last twelve digits of the id, padded with zeros, so the same number gives
// the same id and a test can build the asset again to find its node. The default size is square,
// which keeps both sides of a node's box equal.
Asset squareAsset(int number, qint64 width = 100, qint64 height = 100) {
    Asset asset;
    asset.id = *Uuid::parse(QStringLiteral("00000000-0000-0000-0000-%1").arg(number, 12, 10, QLatin1Char('0')));
    asset.width = width;
    asset.height = height;
    return asset;
}

GraphConnection connection(int number, float similarity) { return {squareAsset(number), similarity}; }

GraphLayout layoutWithCenter() {
    GraphLayout layout;
    layout.setCenterAsset(squareAsset(1));
    return layout;
}

// The tolerance is there because positions on the fan come from sine and cosine and are not exact.
void expectCentre(const QRectF &frame, QPointF expected) {
    EXPECT_NEAR(frame.center().x(), expected.x(), 1e-6);
    EXPECT_NEAR(frame.center().y(), expected.y(), 1e-6);
}

// Angles are in radians, counted from the right towards larger y, so pi / 2 lies straight above
// the pivot.
QPointF polar(QPointF pivot, double radius, double angle) {
    return {pivot.x() + radius * std::cos(angle), pivot.y() + radius * std::sin(angle)};
}

// Each step multiplies by 31 and adds the next character: "ab" gives 97 × 31 + 98 = 3105.
TEST(StableHash, is_the_magnitude_of_the_wrapping_signed_hash) {
    EXPECT_EQ(stableHash(u""), 0u);
    EXPECT_EQ(stableHash(u"a"), 97u);
    EXPECT_EQ(stableHash(u"ab"), 3105u);
    // Both wrap to negative signed values: their magnitudes, the same in every run.
    EXPECT_EQ(stableHash(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 519598493689085124u);
    EXPECT_EQ(stableHash(u"11111111-2222-3333-4444-555555555555"), 3847483764992539712u);
}

// The expected values are, in order, the side of the centre's box, a second size, and the
// distances at similarity 1 and similarity 0.
struct MetricsCase {
    QSizeF visible;
    GraphLayoutMetrics expected;
};

class GraphLayoutMetricsTest : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(GraphLayoutMetricsTest, follow_the_smaller_visible_side) {
    EXPECT_EQ(GraphLayoutMetrics::forVisibleSize(GetParam().visible), GetParam().expected);
}

// The rows sit on both sides of the limits. Half of 700 is the 350 expected, while half of 400
// would be 200 and 220 is expected instead. For the far distance 0.85 × 400 = 340, but 0.85 × 700
// = 595 is held at 560. The first and last rows have their smaller side in different directions.
INSTANTIATE_TEST_SUITE_P(Sizes, GraphLayoutMetricsTest,
                         ::testing::Values(MetricsCase{{319, 1000}, {180, 90, 220, 272}},
                                           MetricsCase{{400, 400}, {180, 90, 220, 340}},
                                           MetricsCase{{2000, 2000}, {260, 140, 504, 560}},
                                           MetricsCase{{1000, 700}, {260, 140, 350, 560}}));

// The first argument of nodeBox is the longer side. A 3000 × 300 image has an aspect of 10, which
// is limited to 2.2, so its box is 100 wide and about 45.5 high. An asset without a size gets a
// square.
TEST(GraphLayout, node_boxes_keep_the_longer_side_and_clamp_the_aspect) {
    const struct {
        qint64 width, height;
        QSizeF box;
    } cases[] = {
        {3000, 300, {100, 100 / 2.2}}, {300, 3000, {100 / 2.2, 100}}, {0, 0, {100, 100}},
        {200, 100, {100, 50}},         {100, 200, {50, 100}},         {100, 100, {100, 100}},
    };
    for (const auto &row : cases) {
        const QSizeF box = GraphLayout::nodeBox(100, row.width, row.height);
        EXPECT_NEAR(box.width(), row.box.width(), 1e-9) << row.width << "x" << row.height;
        EXPECT_NEAR(box.height(), row.box.height(), 1e-9) << row.width << "x" << row.height;
    }
}

// Distance falls in a straight line from 272 at similarity 0 to 220 at similarity 1. At 0.5 it is
// 272 − 0.5 × 52 = 246, which puts the node below at 15000 − 246 = 14754. Direction follows the
// position in the list, not the similarity.
TEST(GraphLayout, the_first_four_neighbours_go_above_right_below_and_left_by_similarity) {
    GraphLayout layout = layoutWithCenter();
    const GraphLayoutMetrics metrics; // 180, 90, 220, 272
    layout.setConnections({connection(2, 1), connection(3, 0), connection(4, 0.5f), connection(5, 2.0f),
                           connection(6, 1)},
                          middle, metrics);
    const struct {
        int number;
        QPointF centre;
    } expected[] = {
        {2, {15000, 15220}}, // above, similarity 1 at the minimum distance
        {3, {15272, 15000}}, // right, similarity 0 at the maximum
        {4, {15000, 14754}}, // below, halfway
        {5, {14780, 15000}}, // left, similarity above 1 counts as 1
    };
    // Stops the test here if neighbours are missing, since the loop dereferences their frames.
    ASSERT_EQ(layout.connections().size(), 4); // the fifth is not shown
    for (const auto &row : expected) {
        // Names the asset in a failure, which would otherwise point at expectCentre without saying
        // which row it was.
        SCOPED_TRACE(row.number);
        expectCentre(*layout.frameOf(squareAsset(row.number).id), row.centre);
    }
    expectCentre(*layout.frameOf(squareAsset(1).id), middle);
    EXPECT_EQ(layout.frameOf(squareAsset(1).id)->size(), QSizeF(180, 180));
    // The neighbour left out must have no trace in the layout: no frame, no edge and no place in
    // the centre's child count.
    EXPECT_FALSE(layout.frameOf(squareAsset(6).id));
    EXPECT_EQ(layout.edges().size(), 4);
    EXPECT_EQ(layout.nodeChildrenCount().value(squareAsset(1).id), 4);
}

TEST(GraphLayout, without_a_centre_asset_nothing_is_laid_out) {
    GraphLayout layout;
    layout.setConnections({connection(2, 1)}, middle, {});
    EXPECT_TRUE(layout.nodeFrames().isEmpty());
}

TEST(GraphLayout, a_taken_spot_moves_the_neighbour_to_the_next_free_candidate) {
    GraphLayout layout = layoutWithCenter();
    // An empty list still places the centre, which is the obstacle for the search below.
    layout.setConnections({}, middle, {});
    // A wide node right above the centre: the search tries larger rings and the side offsets.
    const QRectF frame = layout.placementSearch(pi / 2, 30, middle, {90, 90});
    // A 90 × 90 box at distance 30 would span y 14985 to 15075, inside the centre's box of 14910
    // to 15090. Only freedom from overlap is checked, not which candidate won.
    EXPECT_FALSE(layout.collides(frame));
    EXPECT_TRUE(layout.collides(QRectF(middle - QPointF(45, 45), QSizeF(90, 90))));
}

TEST(GraphLayout, expansions_fan_out_around_the_outward_direction_and_skip_known_assets) {
    GraphLayout layout = layoutWithCenter();
    const GraphLayoutMetrics metrics;
    layout.setConnections({connection(2, 1), connection(3, 1)}, middle, metrics);
    const Uuid above = squareAsset(2).id;
    const QPointF pivot(15000, 15220);
    // The outward direction points from the centre to the node, here straight up, and is the axis
    // the children fan around.
    EXPECT_NEAR(layout.outwardAngle(above), pi / 2, 1e-9);

    // The centre and a placed neighbour take no child slot; two new ones go at +30° and −30°.
    const QList<Uuid> added = layout.expandNode(
        above, {connection(1, 1), connection(3, 1), connection(10, 1), connection(11, 0)}, metrics);
    EXPECT_EQ(added, (QList<Uuid>{squareAsset(10).id, squareAsset(11).id}));
    // The slot sets the angle and the similarity sets the distance: asset 10 goes to 120° at 220,
    // asset 11 to 60° at 272.
    expectCentre(*layout.frameOf(squareAsset(10).id), polar(pivot, 220, pi / 2 + pi / 6));
    expectCentre(*layout.frameOf(squareAsset(11).id), polar(pivot, 272, pi / 2 - pi / 6));
    EXPECT_EQ(layout.nodeParent().value(squareAsset(10).id), above);

    // A second expansion continues the fan: the third child at +60°.
    layout.expandNode(above, {connection(12, 0)}, metrics);
    expectCentre(*layout.frameOf(squareAsset(12).id), polar(pivot, 272, pi / 2 + pi / 3));
    // Two children from the first call and one from the second. Had the known assets taken slots,
    // the count and the angles above would differ.
    EXPECT_EQ(layout.nodeChildrenCount().value(above), 3);

    // Only known assets: nothing changes; an unknown node: nothing either.
    EXPECT_TRUE(layout.expandNode(above, {connection(10, 1), connection(1, 1)}, metrics).isEmpty());
    EXPECT_TRUE(layout.expandNode(squareAsset(99).id, {connection(13, 1)}, metrics).isEmpty());
    // The two first neighbours and the three children; the refused calls added none.
    EXPECT_EQ(layout.connections().size(), 5);
    EXPECT_EQ(layout.edges().last(), (GraphEdge{above, squareAsset(12).id}));
}

// The centre has no outward direction of its own, so the hash of its id supplies a fixed one, the
// same in every run.
TEST(GraphLayout, the_centre_expands_in_the_direction_of_its_stable_hash) {
    GraphLayout layout;
    Asset center = squareAsset(1);
    layout.setCenterAsset(center);
    layout.setConnections({}, middle, {});
    // "00000000-0000-0000-0000-000000000001" hashes to 47 (mod 360): its first child goes at 47° + 30°.
    EXPECT_NEAR(layout.outwardAngle(center.id), 47 * pi / 180, 1e-9);
    // The default metrics put similarity 1 at distance 220.
    layout.expandNode(center.id, {connection(7, 1)}, {});
    expectCentre(*layout.frameOf(squareAsset(7).id), polar(middle, 220, 77 * pi / 180));
}

TEST(GraphLayout, a_node_dropped_on_another_moves_to_the_nearest_free_spot) {
    GraphLayout layout = layoutWithCenter();
    layout.setConnections({connection(2, 1)}, middle, {});
    const Uuid above = squareAsset(2).id;
    const QRectF free(16000, 16000, 90, 90);
    // This frame starts at 16000, far from the centre's box, which ends at 15090, so it must come
    // back unchanged.
    EXPECT_EQ(layout.resolveOverlap(above, free), free);
    const QRectF onCentre(middle.x() - 45, middle.y() - 45, 90, 90);
    const QRectF resolved = layout.resolveOverlap(above, onCentre);
    EXPECT_NE(resolved, onCentre);
    // The second argument leaves the node's own stored frame out of the check, so it cannot
    // collide with itself.
    EXPECT_FALSE(layout.collides(resolved, above));
    EXPECT_EQ(resolved.size(), onCentre.size());
}

// In the first four rows the edge ends on the side facing its start. In the last one it leaves
// through the top and still enters from the left, so the end side cannot be derived from the start
// side alone.
TEST(GraphEdgeGeometry, edges_leave_sideways_unless_the_target_is_clearly_above_or_below) {
    const QRectF parent(0, 0, 100, 100);
    const struct {
        const char *name;
        QRectF child;
        GraphAnchorSide start, end;
    } cases[] = {
        {"right", {200, 0, 100, 100}, GraphAnchorSide::right, GraphAnchorSide::left},
        {"left", {-200, 0, 100, 100}, GraphAnchorSide::left, GraphAnchorSide::right},
        {"above", {0, 200, 100, 100}, GraphAnchorSide::top, GraphAnchorSide::bottom},
        {"below", {0, -200, 100, 100}, GraphAnchorSide::bottom, GraphAnchorSide::top},
        // Centre 10 units short of clearly beside, 40 above the parent's centre: out through the top.
        {"close above right", {60, 40, 100, 100}, GraphAnchorSide::top, GraphAnchorSide::left},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const GraphEdgeGeometry edge = GraphEdgeGeometry::between(parent, row.child, 3);
        EXPECT_EQ(edge.startSide, row.start);
        EXPECT_EQ(edge.endSide, row.end);
    }
    const GraphEdgeGeometry straight = GraphEdgeGeometry::between(parent, {200, 0, 100, 100}, 3);
    EXPECT_EQ(straight.start, QPointF(103, 50)); // one dot radius outside each side
    EXPECT_EQ(straight.end, QPointF(197, 50));
}

// Up to 40 the handle is 0.6 of the distance (30 gives 18), it stays at 24 from 40 to 96, and
// beyond that it is a quarter (200 gives 50). The row of 0.5 gives 0.6, as a distance of 1 would,
// so very close ends keep a usable handle.
TEST(GraphEdgeGeometry, handles_grow_with_the_distance_between_the_ends) {
    const struct {
        double distance, handle;
    } cases[] = {{0.5, 0.6}, {30, 18}, {40, 24}, {96, 24}, {200, 50}, {400, 100}};
    for (const auto &row : cases)
        EXPECT_DOUBLE_EQ(GraphEdgeGeometry::handleLength(row.distance), row.handle) << row.distance;
}

} // namespace
} // namespace tarvel::test
