#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace tarvel {

// The side of a node's rectangle where an edge attaches (canvas coordinates, y up).
enum class GraphAnchorSide { right, left, top, bottom };

// The curve of one edge between two node rectangles: it leaves the parent preferably sideways, enters the
// child on the side facing the parent, and ends one dot radius outside each rectangle.
struct GraphEdgeGeometry {
    GraphAnchorSide startSide = GraphAnchorSide::right;
    GraphAnchorSide endSide = GraphAnchorSide::left;
    QPointF start; // the start dot's centre
    QPointF end;   // the end dot's centre
    QPainterPath curve;

    // The edge from `from` to `to` with dots of `dotRadius`.
    static GraphEdgeGeometry between(const QRectF &from, const QRectF &to, double dotRadius);

    static QPointF anchorPoint(const QRectF &rect, GraphAnchorSide side);
    static QPointF direction(GraphAnchorSide side);
    static GraphAnchorSide startSideOf(const QRectF &from, const QRectF &to);
    static GraphAnchorSide endSideOf(const QRectF &to, const QRectF &from);
    // The length of the curve's handles for ends `distance` apart.
    static double handleLength(double distance);
};

} // namespace tarvel
