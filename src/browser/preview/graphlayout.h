#pragma once

#include "browser/preview/graphconnection.h"
#include "platform/uuid.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tarvel {

// Node sizes and neighbour distances for the visible part of the canvas.
struct GraphLayoutMetrics {
    double centerSize = 180;
    double childSize = 90;
    double minDistance = 220;
    double maxDistance = 272;

    // From the visible size in canvas units (the smaller side decides).
    static GraphLayoutMetrics forVisibleSize(QSizeF visible);

    bool operator==(const GraphLayoutMetrics &) const = default;
};

// One drawn edge: the node a neighbour was placed around, and the neighbour.
struct GraphEdge {
    Uuid parent;
    Uuid child;

    bool operator==(const GraphEdge &) const = default;
};

// Where the nodes of the similarity graph go: the centre in the middle of the canvas, its first four
// neighbours above, right, below and left of it, and each expansion's neighbours fanned out around the
// node that was expanded, nearer the more similar they are, never on top of a node already placed.
//
// Canvas coordinates grow upwards (y up, as the drawing maths reads): a rectangle's y() is its lowest
// edge. The view flips them when it paints.
class GraphLayout final {
public:
    static constexpr int ringSize = 4;
    static constexpr double collisionMargin = 10;
    static constexpr double searchRadiusStep = 28;
    static constexpr int searchRings = 8;

    // The box of a node of base size `size` for an image of `width` × `height` pixels: the longer side is
    // `size`, the aspect clamped to 1/2.2…2.2; a zero side counts as 1.
    static QSizeF nodeBox(double size, qint64 width, qint64 height);
    // The distance from the pivot to a neighbour of `similarity` (clamped to 0…1): the most similar
    // nearest.
    static double distanceFor(float similarity, const GraphLayoutMetrics &metrics);

    const std::optional<Asset> &centerAsset() const { return m_centerAsset; }
    void setCenterAsset(std::optional<Asset> asset) { m_centerAsset = std::move(asset); }
    const QList<GraphConnection> &connections() const { return m_connections; }
    const QHash<Uuid, QRectF> &nodeFrames() const { return m_nodeFrames; }
    const QList<GraphEdge> &edges() const { return m_edges; }
    const QHash<Uuid, Uuid> &nodeParent() const { return m_nodeParent; }
    const QHash<Uuid, int> &nodeChildrenCount() const { return m_nodeChildrenCount; }
    std::optional<QRectF> frameOf(const Uuid &id) const;

    // Lays out the centre in the middle of the canvas and the first four of `connections` around it (the
    // rest are dropped). Without a centre asset nothing changes.
    void setConnections(const QList<GraphConnection> &connections, QPointF canvasMiddle,
                        const GraphLayoutMetrics &metrics);
    // Places those of `connections` not yet in the graph around the node `nodeID`; the ids placed, in
    // order. Nothing for a node without a frame.
    QList<Uuid> expandNode(const Uuid &nodeID, const QList<GraphConnection> &connections,
                           const GraphLayoutMetrics &metrics);
    // Forgets every node and edge; the centre asset stays.
    void clear();
    // Moves a node's rectangle (a drag); nothing for an unknown node.
    void setFrame(const Uuid &id, const QRectF &frame);
    // Moves every rectangle by `offset` (the canvas grew around the graph).
    void translate(QPointF offset);

    // The nearest free place for a node dropped at `frame`: the frame itself when it overlaps nothing
    // else, else the first free spot on 28-unit rings around it.
    QRectF resolveOverlap(const Uuid &id, const QRectF &frame) const;

    // The direction (radians) from a node's parent to the node; for the centre, or a node on its parent,
    // a fixed direction from the id's stable hash.
    double outwardAngle(const Uuid &id) const;
    // Whether `rect`, grown by the margin, meets any node other than `excluded`.
    bool collides(const QRectF &rect, const std::optional<Uuid> &excluded = std::nullopt) const;
    // The first free box of `box` size on rings from `distance` outwards in the direction `angle` (and
    // ±0.4, ±0.8, ±1.2 radians around it) from `pivot`; the last candidate when all collide.
    QRectF placementSearch(double angle, double distance, QPointF pivot, QSizeF box,
                           const std::optional<Uuid> &excluded = std::nullopt) const;

private:
    // The next fan direction around `parent`, counting its children.
    double nextChildAngle(const Uuid &parent);
    void place(const Uuid &parent, const GraphConnection &connection, double angle, QPointF pivot,
               const GraphLayoutMetrics &metrics);

    std::optional<Asset> m_centerAsset;
    QList<GraphConnection> m_connections; // the ring, then each expansion's additions in order
    QHash<Uuid, QRectF> m_nodeFrames;     // the centre included
    QList<GraphEdge> m_edges;             // placement order
    QHash<Uuid, Uuid> m_nodeParent;
    QHash<Uuid, int> m_nodeChildrenCount;
};

} // namespace tarvel
