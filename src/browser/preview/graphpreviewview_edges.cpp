// The graph's edges, node colours and selection, and the painting of everything visible.
#include "browser/preview/graphpreviewview.h"

#include "browser/preview/graphanimator.h"
#include "browser/preview/graphnodeview.h"
#include "browser/preview/stablehash.h"
#include "design/tokencolors.h"

#include <QPainter>
#include <QPaintEvent>

#include <array>

namespace tarvel {

using namespace std::chrono_literals;

namespace {

// Turns the layout's edges into coloured curves with end dots, and paints them together with the
// nodes. Edge shapes are computed from the nodes' current frames and stored until the next update,
// so they have to be refreshed after nodes move or the magnification changes; fading in comes
// after that. Stored line widths and dot radii are divided by the magnification and multiplied by
// it again when painted, which keeps them constant on screen. Hit testing walks the nodes in the
// reverse of the painting order, so the two must change together.
constexpr double edgeLineWidth = 1.5; // screen points
constexpr double edgeDotRadius = 3;   // screen points
constexpr auto edgeFadeDuration = 200ms;

// The node palette: every tag colour but gray, in declared order.
TagColor paletteColor(int index) { return TagColor(index + 1); }

} // namespace

// The order matters: the parent comes first, so an edge from A to B has a different key from one
// from B to A.
QString GraphPreviewView::edgeKey(const Uuid &parent, const Uuid &child) {
    return parent.toString() + QLatin1Char('-') + child.toString();
}

// The map is only a cache. The index depends on nothing but the id, so clearing the map does not
// change a node's colour.
int GraphPreviewView::nodeColorIndex(const Uuid &id) {
    if (const auto found = m_nodeColors.constFind(id); found != m_nodeColors.cend())
        return *found;
    // A hash of 35 gives 35 % 16 = 3, which paletteColor turns into TagColor(4).
    const int index = int(stableHash(id.toString()) % paletteSize);
    m_nodeColors.insert(id, index);
    return index;
}

std::optional<QRectF> GraphPreviewView::edgeAnchorFrame(const Uuid &id) const {
    // Edges touch the picture as it shows, not the node's box.
    if (const GraphNodeView *node = viewFor(id))
        return node->displayedImageRect();
    // Used when the id has no node; the result is empty if the layout does not know it either.
    return m_layout.frameOf(id);
}

void GraphPreviewView::updateEdgeLayers() {
    const QList<GraphEdge> &edges = m_layout.edges();
    if (edges.isEmpty()) {
        m_edgeLayers.clear();
        update();
        return;
    }
    const double scale = std::max(magnification(), 0.0001);
    QSet<QString> keys;
    for (const GraphEdge &edge : edges)
        keys.insert(edgeKey(edge.parent, edge.child));
    // Only edges that have gone are dropped. The others keep their layer and its opacity, so they
    // do not fade in a second time.
    m_edgeLayers.removeIf([&keys](const QHash<QString, GraphEdgeLayer>::iterator &it) { return !keys.contains(it.key()); });
    for (const GraphEdge &edge : edges) {
        const std::optional<QRectF> from = edgeAnchorFrame(edge.parent);
        const std::optional<QRectF> to = edgeAnchorFrame(edge.child);
        if (!from || !to)
            continue; // its old layer, if any, keeps its last path
        // The reference points into the hash and is valid only until the next insertion, so it is
        // fetched anew for each edge.
        GraphEdgeLayer &layer = m_edgeLayers[edgeKey(edge.parent, edge.child)]; // a new one starts invisible
        layer.colorIndex = nodeColorIndex(edge.child);
        // At magnification 2 this stores 0.75 canvas units, which paintEvent scales back to 1.5 on
        // screen.
        layer.lineWidth = edgeLineWidth / scale;
        layer.dotRadius = edgeDotRadius / scale;
        // Comes after the dot radius is set, because the curve is computed with it.
        layer.geometry = GraphEdgeGeometry::between(*from, *to, layer.dotRadius);
    }
    update();
}

void GraphPreviewView::fadeInEdgeLayers() {
    if (m_layout.edges().isEmpty())
        return;
    QList<QString> fading;
    for (auto it = m_edgeLayers.cbegin(); it != m_edgeLayers.cend(); ++it) {
        // Edges already at full opacity are left out, so they do not blink when others join them.
        if (it->opacity < 1)
            fading.append(it.key());
    }
    if (fading.isEmpty())
        return;
    // Keys are captured instead of layers, since an update during the fade can remove layers or
    // move them within the hash. Keys that have gone are skipped.
    m_animator->animate(edgeFadeDuration, QEasingCurve::Linear, [this, fading](double t) {
        for (const QString &key : fading) {
            if (auto layer = m_edgeLayers.find(key); layer != m_edgeLayers.end())
                layer->opacity = t;
        }
        update();
    });
}

// Compares by asset id, so the selection also reaches nodes created after it was set. With no
// selected id every node is deselected.
void GraphPreviewView::updateNodeSelection() {
    if (m_centerNode)
        m_centerNode->setSelected(m_selectedNodeID && m_centerNode->assetID() == *m_selectedNodeID);
    for (GraphNodeView *node : std::as_const(m_nodeViews))
        node->setSelected(m_selectedNodeID && node->assetID() == *m_selectedNodeID);
    update();
}

void GraphPreviewView::updateNodeBorderWidths() {
    if (m_centerNode)
        m_centerNode->applyBorderWidth(magnification());
    for (GraphNodeView *node : std::as_const(m_nodeViews))
        node->applyBorderWidth(magnification());
    update();
}

GraphNodeView *GraphPreviewView::nodeAt(QPointF viewPoint) const {
    // Node frames are in canvas coordinates, so the point is converted once and compared directly.
    const QPointF point = m_scroll.toCanvas(viewPoint);
    // Painted last is on top: the neighbours in reverse order, then the centre.
    const QList<GraphConnection> &connections = m_layout.connections();
    for (auto it = connections.crbegin(); it != connections.crend(); ++it) {
        GraphNodeView *node = m_nodeViews.value(it->asset.id);
        // A node still waiting for its entrance has zero opacity and must not catch clicks.
        if (node && node->alpha() > 0 && node->frame().contains(point))
            return node;
    }
    if (m_centerNode && m_centerNode->frame().contains(point))
        return m_centerNode;
    return nullptr;
}

void GraphPreviewView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // Needed on every paint, because the widget is marked opaque and Qt does not clear it.
    painter.fillRect(event->rect(), colors::pageBackground().resolve());
    // Resolved once per frame: the appearance shows at the next paint.
    std::array<QColor, paletteSize> palette;
    for (int index = 0; index < paletteSize; ++index)
        palette[size_t(index)] = colors::tagColor(paletteColor(index)).resolve();
    const GraphNodePalette nodePalette{colors::contentMuted().resolve(), colors::actionsPrimaryDefault().resolve(),
                                       colors::pageBackground().resolve()};
    const QRectF visible = m_scroll.visibleRect();
    const QTransform toView = m_scroll.canvasToView();
    const double scale = magnification();
    painter.setRenderHint(QPainter::Antialiasing);

    // Curves below the nodes, dots above them.
    for (const GraphEdgeLayer &layer : std::as_const(m_edgeLayers)) {
        // Grown by the line width: a straight edge's bounds have no height, and would meet nothing.
        const QRectF bounds = layer.geometry.curve.controlPointRect().adjusted(-layer.lineWidth, -layer.lineWidth,
                                                                              layer.lineWidth, layer.lineWidth);
        // Skips curves that have not begun to fade in and those outside the visible part of the
        // canvas.
        if (layer.opacity <= 0 || !bounds.intersects(visible))
            continue;
        painter.setOpacity(layer.opacity);
        // The path is mapped to view coordinates before drawing and the painter itself is not
        // scaled, so the pen width has to be scaled here.
        painter.setPen(QPen(palette[size_t(layer.colorIndex)], layer.lineWidth * scale, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(toView.map(layer.geometry.curve));
    }
    // The painter keeps the last curve's opacity; without this the nodes and dots would be drawn
    // with it.
    painter.setOpacity(1);
    const auto paintNode = [&](GraphNodeView *node) {
        if (node && node->frame().intersects(visible))
            node->paint(painter, m_scroll, nodePalette);
    };
    paintNode(m_centerNode);
    // Follows the layout's list and not the hash, whose order is arbitrary: nodeAt relies on this
    // order to find the topmost node.
    for (const GraphConnection &connection : m_layout.connections())
        paintNode(m_nodeViews.value(connection.asset.id));
    painter.setPen(Qt::NoPen);
    // A second pass, since the dots must lie over the nodes. They do not use the layer's opacity
    // and show in full from the start.
    for (const GraphEdgeLayer &layer : std::as_const(m_edgeLayers)) {
        painter.setBrush(palette[size_t(layer.colorIndex)]);
        const double radius = layer.dotRadius * scale;
        for (const QPointF &dot : {layer.geometry.start, layer.geometry.end}) {
            if (visible.contains(dot))
                painter.drawEllipse(m_scroll.toView(dot), radius, radius);
        }
    }
}

} // namespace tarvel
