/*
 * Checks dropdownBodyRect with a table of anchors, body sizes and edges, each with the exact
 * rectangle expected. The body lies 4 away from its anchor and is then shifted to stay 4 inside
 * the bounds. The cases also fix which correction wins when both cannot be met.
 */
#include "browser/popovers/dropdownplacement.h"

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

struct PlacementCase {
    const char *name;
    QRect anchor;
    QSize body;
    DropdownEdge edge;
    DropdownTopCorrection topCorrection;
    QRect expected;
};

class DropdownPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// The origin is 0, so the limits are easy to work out: a body 215 wide may begin at 1000 - 4 - 215
// = 781 at the latest.
const QRect bounds(0, 0, 1000, 700);

TEST_P(DropdownPlacementTest, places_the_body_next_to_its_anchor_inside_the_bounds) {
    const PlacementCase &c = GetParam();
    // The generated test names are bare indexes, so the case name is added to the failure message.
    EXPECT_EQ(dropdownBodyRect(c.anchor, c.body, c.edge, bounds, c.topCorrection), c.expected) << c.name;
}

// Below: 50 + 32 + 4 = 86. Above: 400 - 4 - 200 = 196. Too tall below: 700 - 4 - 300 = 396. In the
// last case the bottom limit gives 700 - 4 - 900 = -204, and the top correction must not move it
// back to 4.
INSTANTIATE_TEST_SUITE_P(
    Edges, DropdownPlacementTest,
    ::testing::Values(
        PlacementCase{"below, left edges aligned", {100, 50, 80, 32}, {215, 200}, DropdownEdge::bottom,
                      DropdownTopCorrection::allowed, {100, 86, 215, 200}},
        PlacementCase{"above", {100, 400, 80, 32}, {215, 200}, DropdownEdge::top, DropdownTopCorrection::allowed,
                      {100, 196, 215, 200}},
        PlacementCase{"left, tops aligned", {400, 300, 80, 32}, {215, 100}, DropdownEdge::left,
                      DropdownTopCorrection::allowed, {181, 300, 215, 100}},
        PlacementCase{"right, tops aligned", {400, 300, 80, 32}, {215, 100}, DropdownEdge::right,
                      DropdownTopCorrection::allowed, {484, 300, 215, 100}},
        PlacementCase{"near the right edge ends 4 inside", {900, 50, 80, 32}, {215, 200}, DropdownEdge::bottom,
                      DropdownTopCorrection::allowed, {781, 86, 215, 200}},
        PlacementCase{"near the left edge begins 4 inside", {10, 300, 80, 32}, {215, 100}, DropdownEdge::left,
                      DropdownTopCorrection::allowed, {4, 300, 215, 100}},
        PlacementCase{"too tall below is pushed up over the anchor", {100, 600, 80, 32}, {215, 300},
                      DropdownEdge::bottom, DropdownTopCorrection::allowed, {100, 396, 215, 300}},
        PlacementCase{"above near the top is pushed down", {100, 50, 80, 32}, {215, 200}, DropdownEdge::top,
                      DropdownTopCorrection::allowed, {100, 4, 215, 200}},
        PlacementCase{"a fixed popover is never corrected at the top", {100, 50, 80, 32}, {215, 200},
                      DropdownEdge::top, DropdownTopCorrection::never, {100, -154, 215, 200}},
        PlacementCase{"the bottom correction wins over the top one", {100, 50, 80, 32}, {215, 900},
                      DropdownEdge::bottom, DropdownTopCorrection::allowed, {100, -204, 215, 900}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::to_string(info.index); });

} // namespace
} // namespace tarvel::test
