/*
 * Keeps a frame for each placed node, with the edges, parents and child counts that belong to it.
 * A new ring of connections starts the graph over and an expansion adds to it; both place one
 * neighbour at a time, turning its similarity into a distance and searching there for a free box.
 * Earlier placements block later ones, so the order of the connections shapes the result. The
 * centre asset has to be set before its connections.
 */
#include "browser/preview/graphlayout.h"

#include "browser/preview/stablehash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tarvel {

namespace {

constexpr double maxAspect = 2.2;
constexpr double pi = std::numbers::pi;
// The search's angular offsets around the wanted direction, nearest first.
constexpr std::array<double, 7> searchOffsets{0, 0.4, -0.4, 0.8, -0.8, 1.2, -1.2};

QRectF boxAround(QPointF centre, QSizeF size) {
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

} // namespace

// The default sizes are what the formulas below give for a side of exactly 320, so nothing jumps
// at that limit. A visible size of 800 by 600 uses 600 and gives 260 for the centre, 132 for
// children, and distances from 300 to 510.
GraphLayoutMetrics GraphLayoutMetrics::forVisibleSize(QSizeF visible) {
    const double side = std::min(visible.width(), visible.height());
    if (side < 320)
        return {};
    return {std::clamp(0.45 * side, 180.0, 260.0), std::clamp(0.22 * side, 90.0, 140.0),
            std::clamp(0.5 * side, 220.0, 504.0), std::clamp(0.85 * side, 220.0, 560.0)};
}

QSizeF GraphLayout::nodeBox(double size, qint64 width, qint64 height) {
    // With a size of 90, an image of 1000 by 2000 gets a box of 45 by 90, and one of 4000 by 1000
    // is held to 90 by about 41.
    const double aspect = double(std::max<qint64>(width, 1)) / double(std::max<qint64>(height, 1));
    if (aspect <= 1 / maxAspect)
        return {size / maxAspect, size};
    if (aspect > maxAspect)
        return {size, size / maxAspect};
    if (aspect >= 1)
        return {size, size / aspect};
    return {size * aspect, size};
}

double GraphLayout::distanceFor(float similarity, const GraphLayoutMetrics &metrics) {
    // Between distances of 300 and 510, a similarity of 1 gives 300, 0.5 gives 405 and 0 gives
    // 510.
    const double t = 1 - std::clamp(double(similarity), 0.0, 1.0);
    return metrics.minDistance + t * (metrics.maxDistance - metrics.minDistance);
}

std::optional<QRectF> GraphLayout::frameOf(const Uuid &id) const {
    if (const auto found = m_nodeFrames.constFind(id); found != m_nodeFrames.cend())
        return *found;
    return std::nullopt;
}

bool GraphLayout::collides(const QRectF &rect, const std::optional<Uuid> &excluded) const {
    // Only the tested rectangle is grown, so the gap kept between two nodes is 10 units, not 20.
    // Rectangles that merely touch do not intersect, so a gap of exactly 10 passes.
    const QRectF grown = rect.adjusted(-collisionMargin, -collisionMargin, collisionMargin, collisionMargin);
    for (auto it = m_nodeFrames.cbegin(); it != m_nodeFrames.cend(); ++it) {
        if (excluded && it.key() == *excluded)
            continue;
        if (grown.intersects(it.value()))
            return true;
    }
    return false;
}

QRectF GraphLayout::placementSearch(double angle, double distance, QPointF pivot, QSizeF box,
                                    const std::optional<Uuid> &excluded) const {
    QRectF candidate;
    // All seven directions are tried on one ring before the radius grows by 28, so a node turns
    // aside before it moves further away than its similarity asks. At most 56 candidates are
    // tested, the last ring lying 196 units beyond the first.
    for (int ring = 0; ring < searchRings; ++ring) {
        const double radius = distance + searchRadiusStep * ring;
        for (const double offset : searchOffsets) {
            const QPointF centre(pivot.x() + radius * std::cos(angle + offset),
                                 pivot.y() + radius * std::sin(angle + offset));
            candidate = boxAround(centre, box);
            if (!collides(candidate, excluded))
                return candidate;
        }
    }
    return candidate; // crowded: the last candidate, overlapping
}

void GraphLayout::place(const Uuid &parent, const GraphConnection &connection, double angle, QPointF pivot,
                        const GraphLayoutMetrics &metrics) {
    const QSizeF box = nodeBox(metrics.childSize, connection.asset.width, connection.asset.height);
    const QRectF frame = placementSearch(angle, distanceFor(connection.similarity, metrics), pivot, box);
    // The frame is stored at once because the search for the next neighbour must avoid it.
    m_nodeFrames.insert(connection.asset.id, frame);
    m_edges.append({parent, connection.asset.id});
    m_nodeParent.insert(connection.asset.id, parent);
}

void GraphLayout::setConnections(const QList<GraphConnection> &connections, QPointF canvasMiddle,
                                 const GraphLayoutMetrics &metrics) {
    if (!m_centerAsset)
        return;
    m_connections = connections.mid(0, ringSize);
    const Uuid centerID = m_centerAsset->id;
    m_nodeFrames.clear();
    // The centre goes in before its neighbours so that their searches keep clear of it.
    m_nodeFrames.insert(centerID,
                        boxAround(canvasMiddle, nodeBox(metrics.centerSize, m_centerAsset->width, m_centerAsset->height)));
    m_edges.clear();
    m_nodeParent.clear();
    m_nodeChildrenCount.clear();
    // Above, right, below, left of the centre.
    constexpr std::array<double, ringSize> ringAngles{pi / 2, 0, -pi / 2, pi};
    for (qsizetype index = 0; index < m_connections.size(); ++index) {
        place(centerID, m_connections[index], ringAngles[index % ringSize], canvasMiddle, metrics);
        // The ring counts as children, so expanding the centre later continues the fan from its
        // fifth step instead of starting at the first.
        ++m_nodeChildrenCount[centerID];
    }
}

QList<Uuid> GraphLayout::expandNode(const Uuid &nodeID, const QList<GraphConnection> &connections,
                                    const GraphLayoutMetrics &metrics) {
    QList<Uuid> added;
    const std::optional<QRectF> nodeFrame = frameOf(nodeID);
    if (!nodeFrame)
        return added;
    for (const GraphConnection &connection : connections) {
        // Tested against the frames as they are added, so an asset listed twice is placed once.
        if (m_nodeFrames.contains(connection.asset.id))
            continue; // the centre or a node already placed: it takes no child slot
        m_connections.append(connection);
        place(nodeID, connection, nextChildAngle(nodeID), nodeFrame->center(), metrics);
        added.append(connection.asset.id);
    }
    return added;
}

double GraphLayout::nextChildAngle(const Uuid &parent) {
    int &count = m_nodeChildrenCount[parent];
    const int n = count++;
    // Children alternate around the outward direction in widening steps of 30 degrees: +30, -30,
    // +60, -60 and so on. The integer division n / 2 gives both children of a pair the same step.
    const double step = (n % 2 == 0) ? pi / 6 : -pi / 6;
    return outwardAngle(parent) + step * double(n / 2 + 1);
}

double GraphLayout::outwardAngle(const Uuid &id) const {
    if (const auto parent = m_nodeParent.constFind(id); parent != m_nodeParent.cend()) {
        const std::optional<QRectF> own = frameOf(id);
        const std::optional<QRectF> parentFrame = frameOf(*parent);
        if (own && parentFrame && own->center() != parentFrame->center()) {
            const QPointF delta = own->center() - parentFrame->center();
            return std::atan2(delta.y(), delta.x());
        }
    }
    return double(stableHash(id.toString()) % 360) * pi / 180;
}

QRectF GraphLayout::resolveOverlap(const Uuid &id, const QRectF &frame) const {
    if (!collides(frame, id))
        return frame;
    // At radius 0 all seven directions give the dropped spot, already known to collide, so the
    // first real move is 28 units. The node's own id is excluded, or its old frame would block it.
    // In a crowded graph the result can still overlap.
    return placementSearch(outwardAngle(id), 0, frame.center(), frame.size(), id);
}

void GraphLayout::clear() {
    m_connections.clear();
    m_nodeFrames.clear();
    m_edges.clear();
    m_nodeParent.clear();
    m_nodeChildrenCount.clear();
}

void GraphLayout::setFrame(const Uuid &id, const QRectF &frame) {
    // Looked up rather than inserted, so an unknown id does not gain a frame that has no edge or
    // parent.
    if (auto found = m_nodeFrames.find(id); found != m_nodeFrames.end())
        *found = frame;
}

void GraphLayout::translate(QPointF offset) {
    // All frames move alike, so gaps and the outward directions derived from them stay the same.
    for (QRectF &frame : m_nodeFrames)
        frame.translate(offset);
}

} // namespace tarvel
