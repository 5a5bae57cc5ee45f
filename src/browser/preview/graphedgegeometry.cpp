/*
 * Turns two node rectangles into one cubic curve between them. The side it leaves by and the side
 * it enters by are chosen first; each then gives an anchor at its middle and an outward unit
 * vector. The vectors push the ends out by the dot radius and also aim the curve's handles, so the
 * curve meets both sides at a right angle. Results depend on the arguments alone.
 */
#include "browser/preview/graphedgegeometry.h"

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

// How far beyond the parent's side the child's centre must lie to count as clearly beside it.
constexpr double besideMargin = 16;
// A target more than this share of the parent's height above or below leaves through the top or bottom.
constexpr double verticalExitShare = 0.3;

// y grows upwards: a rectangle's y() is its lowest edge.
double minY(const QRectF &rect) { return rect.y(); }
// Written out because QRectF calls the edge at y + height its bottom, while with y up it is the
// top.
double maxY(const QRectF &rect) { return rect.y() + rect.height(); }

} // namespace

QPointF GraphEdgeGeometry::anchorPoint(const QRectF &rect, GraphAnchorSide side) {
    switch (side) {
    case GraphAnchorSide::right:
        return {rect.right(), rect.center().y()};
    case GraphAnchorSide::left:
        return {rect.left(), rect.center().y()};
    case GraphAnchorSide::top:
        return {rect.center().x(), maxY(rect)};
    case GraphAnchorSide::bottom:
        return {rect.center().x(), minY(rect)};
    }
    return rect.center();
}

QPointF GraphEdgeGeometry::direction(GraphAnchorSide side) {
    switch (side) {
    case GraphAnchorSide::right:
        return {1, 0};
    case GraphAnchorSide::left:
        return {-1, 0};
    case GraphAnchorSide::top:
        return {0, 1};
    case GraphAnchorSide::bottom:
        return {0, -1};
    }
    return {};
}

GraphAnchorSide GraphEdgeGeometry::startSideOf(const QRectF &from, const QRectF &to) {
    const double dx = to.center().x() - from.center().x();
    const double dy = to.center().y() - from.center().y();
    const GraphAnchorSide vertical = dy >= 0 ? GraphAnchorSide::top : GraphAnchorSide::bottom;
    // For a parent 100 by 100 centred on the origin, a child centred at x = 66 or beyond leaves
    // through the right whatever its height. At x = 40 it leaves through the top when y is 31, but
    // still through the right when y is 30.
    const bool leavesVertically = std::abs(dy) > verticalExitShare * from.height();
    if (dx >= 0) {
        if (from.right() + besideMargin <= to.center().x())
            return GraphAnchorSide::right;
        return leavesVertically ? vertical : GraphAnchorSide::right;
    }
    if (to.center().x() <= from.left() - besideMargin)
        return GraphAnchorSide::left;
    return leavesVertically ? vertical : GraphAnchorSide::left;
}

GraphAnchorSide GraphEdgeGeometry::endSideOf(const QRectF &to, const QRectF &from) {
    const double dx = from.center().x() - to.center().x();
    const double dy = from.center().y() - to.center().y();
    // A tie goes to the horizontal side, so an exact diagonal enters from the left or right, and
    // equal centres give right.
    if (std::abs(dy) <= std::abs(dx))
        return dx >= 0 ? GraphAnchorSide::right : GraphAnchorSide::left;
    return dy >= 0 ? GraphAnchorSide::top : GraphAnchorSide::bottom;
}

double GraphEdgeGeometry::handleLength(double distance) {
    if (distance < 1)
        return 0.6;
    // Short edges get relatively long handles: a distance of 20 gives 12, 60 gives 24 and 200
    // gives 50. The quarter share takes over from 96 upwards.
    return std::max(0.25 * distance, std::min(0.6 * distance, 24.0));
}

GraphEdgeGeometry GraphEdgeGeometry::between(const QRectF &from, const QRectF &to, double dotRadius) {
    GraphEdgeGeometry edge;
    edge.startSide = startSideOf(from, to);
    edge.endSide = endSideOf(to, from);
    const QPointF startDirection = direction(edge.startSide);
    const QPointF endDirection = direction(edge.endSide);
    edge.start = anchorPoint(from, edge.startSide) + dotRadius * startDirection;
    edge.end = anchorPoint(to, edge.endSide) + dotRadius * endDirection;
    const QPointF delta = edge.end - edge.start;
    const double handle = handleLength(std::hypot(delta.x(), delta.y()));
    edge.curve.moveTo(edge.start);
    edge.curve.cubicTo(edge.start + handle * startDirection, edge.end + handle * endDirection, edge.end);
    return edge;
}

} // namespace tarvel
