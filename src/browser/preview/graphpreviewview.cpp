// The graph's nodes: creating and removing their views, laying them out, animating them in and keeping
// the canvas large enough around them.
#include "browser/preview/graphpreviewview.h"

#include "browser/preview/graphanimator.h"
#include "browser/preview/graphnodeview.h"
#include "browser/preview/stablehash.h"
#include "design/contextmenukeys.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace tarvel {

using namespace std::chrono_literals;

namespace {

// Keeps one painted node for the centre and one per neighbour, and takes their frames, in canvas
// coordinates, from the layout. A new graph and an expansion take the same path: the layout
// changes first, then the set of nodes is matched to it, then the frames are applied at once or by
// animation. An animated run is a chain of delayed steps that carry a token, so a newer layout
// makes the older steps return without effect. Edges come last because their ends depend on where
// the nodes stand. A resize adjusts the canvas first and lays out again only when no animation is
// running.
constexpr auto centerFlightDuration = 280ms;
// Shorter than the centre's 280 ms flight, so the first nodes start to appear while the centre is
// still moving.
constexpr auto nodesInDelay = 60ms;
constexpr auto nodeInDuration = 240ms;
constexpr double nodeStagger = 0.06;     // seconds between nodes appearing
constexpr double nodeJitter = 0.01;      // seconds per step of a node's own jitter (0 to 6 steps)
constexpr auto revealDelay = 360ms;      // after an expansion, once its nodes have grown in
constexpr auto revealDuration = 250ms;
constexpr double revealMargin = 80;
// The canvas side is the longer visible side divided by the magnification, times this: 1000 by 600
// at magnification 1 gives 8000, unless the minimum side is larger.
constexpr double canvasGrowthFactor = 8;

// Blends position and size separately: t = 0 gives `from`, t = 1 gives `to`, and x going from 100
// to 200 is 125 at t = 0.25.
QRectF lerp(const QRectF &from, const QRectF &to, double t) {
    return {from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
            from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t};
}

} // namespace

GraphPreviewView::GraphPreviewView(LibraryManager &library, ThumbnailLoader &loader, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_loader(loader)
    , m_animator(new GraphAnimator(clock, this)) {
    setFocusPolicy(Qt::StrongFocus);
    enableContextMenuKeys();
    // Qt no longer erases the background with this set, so paintEvent has to fill the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    updateCursor();
    // The scrollers must exist before syncScrollers can give them their first range.
    makeScrollers(clock);
    syncScrollers();
}

GraphPreviewView::~GraphPreviewView() {
    removeKeyMonitor();
    // Several animation steps capture `this` without a guard, so none may run once the members
    // start to go.
    m_animator->cancelAll();
}

GraphLayoutMetrics GraphPreviewView::layoutMetrics() const {
    return GraphLayoutMetrics::forVisibleSize(m_scroll.visibleRect().size());
}

// The centre is looked up separately because m_nodeViews holds only neighbours. An unknown id
// gives null.
GraphNodeView *GraphPreviewView::viewFor(const Uuid &id) const {
    if (m_centerNode && centerAsset() && centerAsset()->id == id)
        return m_centerNode;
    return m_nodeViews.value(id);
}

// Steps still running on these nodes hold them through QPointer, so they do nothing once the nodes
// are deleted.
void GraphPreviewView::clearNodes() {
    m_layout.clear();
    m_nodeColors.clear();
    m_selectedNodeID.reset();
    m_edgeLayers.clear();
    qDeleteAll(m_nodeViews);
    m_nodeViews.clear();
    // The member is null before the delete runs, so nothing can reach the dying node through it.
    delete std::exchange(m_centerNode, nullptr);
    update();
}

void GraphPreviewView::showCenterNode(const Asset &asset) {
    // The same asset keeps its node, and with it the frame and opacity, so refreshing the centre
    // does not make it jump. Another asset gets a new node, which has no place until the next
    // layout.
    if (m_centerNode && m_centerNode->assetID() == asset.id) {
        m_centerNode->loadThumbnail(asset);
        m_centerNode->applyBorderWidth(magnification());
        updateNodeSelection();
        return;
    }
    delete std::exchange(m_centerNode, nullptr);
    m_centerNode = makeNodeView(asset);
    m_centerNode->setAlpha(1);
    updateNodeSelection();
}

GraphNodeView *GraphPreviewView::makeNodeView(const Asset &asset) {
    auto *node = new GraphNodeView(asset, m_library, m_loader, this);
    node->applyBorderWidth(magnification());
    installNodeCallbacks(*node);
    return node;
}

void GraphPreviewView::syncViewSize() {
    // The owner lays the graph out before the first resize event reaches it.
    m_scroll.setViewSize(QSizeF(size()));
}

void GraphPreviewView::scrollToCanvasCenter() {
    syncViewSize();
    const QRectF visible = m_scroll.visibleRect();
    // With no visible area there is no middle to centre on; the origin stays as it was.
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    m_scroll.setVisibleOrigin(m_scroll.originCentering(m_scroll.canvasRect().center()));
    viewportChanged();
}

void GraphPreviewView::setConnections(const QList<GraphConnection> &connections, std::optional<QRectF> origin,
                                      bool animated) {
    if (!centerAsset())
        return;
    // The layout goes first because it decides which connections are taken. The nodes are then
    // matched to its own list, not to the argument.
    m_layout.setConnections(connections, m_scroll.canvasRect().center(), layoutMetrics());
    syncNodeViews(m_layout.connections());
    applyLayout(animated, origin);
}

void GraphPreviewView::expandNode(const Uuid &nodeID, const QList<GraphConnection> &connections, bool animated) {
    // The node to grow around must already have a place in the layout, since the new ones are
    // arranged around it.
    if (!m_layout.frameOf(nodeID) || connections.isEmpty())
        return;
    const QList<Uuid> added = m_layout.expandNode(nodeID, connections, layoutMetrics());
    // Nothing new was placed, so the nodes stay put and no animation starts.
    if (added.isEmpty())
        return;
    syncNodeViews(m_layout.connections());
    applyLayout(animated, std::nullopt);
    if (!animated) {
        revealNodes(added, false);
        return;
    }
    QPointer<GraphPreviewView> self(this);
    // This step has no token, so a later layout does not stop it. Ids that have left the layout by
    // then are skipped in revealNodes.
    m_animator->after(revealDelay, [self, added] {
        if (self)
            self->revealNodes(added, true);
    });
}

// Matches the nodes to the list without rebuilding the ones that stay. Going from A, B to B, C
// deletes A, leaves B with its frame and opacity, and creates C.
void GraphPreviewView::syncNodeViews(const QList<GraphConnection> &connections) {
    QSet<Uuid> listed;
    for (const GraphConnection &connection : connections)
        listed.insert(connection.asset.id);
    for (auto it = m_nodeViews.begin(); it != m_nodeViews.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        // erase returns the next entry, which is why the loop header does not advance the
        // iterator.
        it = m_nodeViews.erase(it);
    }
    for (const GraphConnection &connection : connections) {
        if (GraphNodeView *existing = m_nodeViews.value(connection.asset.id)) {
            existing->applyBorderWidth(magnification());
            continue;
        }
        GraphNodeView *node = makeNodeView(connection.asset);
        // Zero opacity is also how animateNodesIn tells a newcomer from a node that already shows.
        node->setAlpha(0); // placed and shown by the next layout
        m_nodeViews.insert(connection.asset.id, node);
    }
    updateNodeSelection();
}

// Needs the centre asset, its node and its frame; if one is missing, nothing moves and the token
// stays the same.
void GraphPreviewView::applyLayout(bool animated, std::optional<QRectF> origin) {
    const std::optional<Asset> &center = centerAsset();
    const std::optional<QRectF> centerFrame = center ? m_layout.frameOf(center->id) : std::nullopt;
    if (!center || !m_centerNode || !centerFrame)
        return;
    // Raised for immediate layouts too, so that delayed steps of an earlier animated one find a
    // different number and stop.
    const quint64 token = ++m_animationToken;
    if (!animated) {
        m_centerNode->setFrame(*centerFrame);
        for (auto it = m_nodeViews.cbegin(); it != m_nodeViews.cend(); ++it) {
            if (const std::optional<QRectF> frame = m_layout.frameOf(it.key())) {
                it.value()->setFrame(*frame);
                it.value()->setAlpha(1);
            }
        }
        // Must follow the setFrame calls: the edge ends are read from the nodes, not from the
        // layout.
        updateEdgeLayers();
        fadeInEdgeLayers();
        // Reloaded only while the placeholder shows: a loaded image would flash back to it.
        if (m_centerNode->image().isNull())
            m_centerNode->loadThumbnail(*center);
        update();
        return;
    }
    m_isAnimating = true;
    if (origin) {
        // View y grows downwards and canvas y upwards, so the view's bottom left becomes the
        // corner with the smallest canvas coordinates. For a rectangle at (10, 20) sized 100 by
        // 50, the corners passed are (10, 70) and (110, 20).
        const QRectF canvasOrigin(m_scroll.toCanvas(origin->bottomLeft()), m_scroll.toCanvas(origin->topRight()));
        m_centerNode->setFrame(canvasOrigin.normalized());
    }
    animateFrame(*m_centerNode, *centerFrame, 1, centerFlightDuration, QEasingCurve::InOutCubic);
    QPointer<GraphPreviewView> self(this);
    const QRectF target = *centerFrame;
    m_animator->after(nodesInDelay, [self, token, target] {
        if (self)
            self->animateNodesIn(token, target);
    });
}

void GraphPreviewView::animateFrame(GraphNodeView &node, const QRectF &target, double targetAlpha,
                                    std::chrono::milliseconds duration, QEasingCurve::Type easing,
                                    std::function<void()> finished) {
    // Starting from the current frame and opacity lets a node that is already under way continue
    // from where it is.
    const QRectF from = node.frame();
    const double fromAlpha = node.alpha();
    // The node can be removed before the animation ends; the step then finds null and returns.
    QPointer<GraphNodeView> guarded(&node);
    m_animator->animate(
        duration, easing,
        [this, guarded, from, target, fromAlpha, targetAlpha](double t) {
            if (!guarded)
                return;
            guarded->setFrame(lerp(from, target, t));
            guarded->setAlpha(fromAlpha + (targetAlpha - fromAlpha) * t);
            update();
        },
        std::move(finished));
}

// Runs once the centre is on its way. Newcomers grow out of their parent one after another, while
// nodes that already show go straight to their place.
void GraphPreviewView::animateNodesIn(quint64 token, const QRectF &centerFrame) {
    if (token != m_animationToken)
        return;
    int index = 0;
    double latest = 0;
    QPointer<GraphPreviewView> self(this);
    for (const GraphConnection &connection : m_layout.connections()) {
        GraphNodeView *node = m_nodeViews.value(connection.asset.id);
        const std::optional<QRectF> target = m_layout.frameOf(connection.asset.id);
        if (!node || !target)
            continue;
        if (node->alpha() != 0) {
            // Takes no index, so the nodes already there do not delay the newcomers.
            node->setFrame(*target); // already shown
            continue;
        }
        // The third newcomer with a remainder of 4 waits 2 * 0.06 + 4 * 0.01 = 0.16 s. The largest
        // jitter, 0.06 s, equals one stagger step, so a node can start together with the next one
        // but not after it.
        const double delay =
            index * nodeStagger + double(stableHash(connection.asset.id.toString()) % 7) * nodeJitter;
        latest = std::max(latest, delay);
        ++index;
        const std::optional<QRectF> parentFrame = m_layout.frameOf(m_layout.nodeParent().value(connection.asset.id));
        // Without a framed parent the node grows out of the centre.
        node->setFrame(parentFrame ? *parentFrame : centerFrame);
        QPointer<GraphNodeView> guarded(node);
        const QRectF goal = *target;
        m_animator->after(std::chrono::milliseconds(qRound(delay * 1000)), [self, guarded, goal] {
            if (self && guarded)
                self->animateFrame(*guarded, goal, 1, nodeInDuration, QEasingCurve::OutCubic);
        });
    }
    // Fires when the last newcomer has had its full 240 ms: a latest delay of 0.16 s gives 400 ms.
    // With no newcomers it still comes 60 + 240 = 300 ms after the layout began, past the centre's
    // 280 ms flight.
    m_animator->after(std::chrono::milliseconds(qRound(latest * 1000)) + nodeInDuration, [self, token] {
        if (self)
            self->finishLayoutAnimation(token);
    });
    update();
}

// Only the newest layout may end the animating state and bring the edges in.
void GraphPreviewView::finishLayoutAnimation(quint64 token) {
    if (token != m_animationToken)
        return;
    m_isAnimating = false;
    updateEdgeLayers();
    fadeInEdgeLayers();
}

// Works from the layout's frames, which are the nodes' destinations, so it aims correctly even
// while they are still growing.
void GraphPreviewView::revealNodes(const QList<Uuid> &ids, bool animated) {
    QRectF united;
    for (const Uuid &id : ids) {
        if (const std::optional<QRectF> frame = m_layout.frameOf(id))
            united = united.isNull() ? *frame : united.united(*frame);
    }
    // A null rectangle means that none of the ids has a frame any more.
    if (united.isNull())
        return;
    // The margin counts on both sides: nodes covering 100 by 100 ask for 260 by 260.
    const QRectF wanted = united.adjusted(-revealMargin, -revealMargin, revealMargin, revealMargin);
    const QRectF visible = m_scroll.visibleRect();
    if (visible.contains(wanted))
        return;
    // If the wanted area is too large on either axis, both axes are centred on it. Otherwise, with
    // 0 to 1000 visible and 900 to 1160 wanted, x moves by 160.
    QPointF origin = visible.topLeft();
    if (wanted.width() > visible.width() || wanted.height() > visible.height()) {
        origin = QPointF(wanted.center().x() - visible.width() / 2, wanted.center().y() - visible.height() / 2);
    } else {
        // Per axis, just far enough to bring the nodes in (y grows upwards: y() is the lowest edge).
        if (wanted.left() < visible.left())
            origin.setX(wanted.left());
        else if (wanted.right() > visible.right())
            origin.setX(visible.x() + (wanted.right() - visible.right()));
        if (wanted.top() < visible.top())
            origin.setY(wanted.top());
        else if (wanted.bottom() > visible.bottom())
            origin.setY(visible.y() + (wanted.bottom() - visible.bottom()));
    }
    origin = m_scroll.clampedOrigin(origin);
    // At the canvas edge clamping can undo the whole move, which leaves nothing to animate.
    if (origin == visible.topLeft())
        return;
    moveVisibleOrigin(origin, animated, revealDuration);
}

void GraphPreviewView::moveVisibleOrigin(QPointF origin, bool animated, std::chrono::milliseconds duration) {
    if (!animated) {
        m_scroll.setVisibleOrigin(origin);
        viewportChanged();
        return;
    }
    const QPointF from = m_scroll.visibleOrigin();
    // Each step sets an absolute origin between the two ends and reports it, so the scrollers
    // follow the movement.
    m_animator->animate(duration, QEasingCurve::InOutCubic, [this, from, origin](double t) {
        m_scroll.setVisibleOrigin(from + (origin - from) * t);
        viewportChanged();
    });
}

void GraphPreviewView::updateCanvasSize(bool recenter) {
    syncViewSize();
    const QSizeF visible = m_scroll.visibleRect().size();
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    // The floor of 0.0001 keeps the division finite at magnification 0.
    const double side = std::max(std::max(visible.width(), visible.height()) /
                                     std::max(magnification(), 0.0001) * canvasGrowthFactor,
                                 GraphScrollView::minimumCanvasSide);
    const double oldSide = m_scroll.canvasSide();
    // Differences of up to one unit are ignored, so rounding alone does not shift the graph.
    if (std::abs(oldSide - side) > 1) {
        m_scroll.setCanvasSide(side);
        if (recenter)
            recenterCanvas(side - oldSide);
    }
    // Whatever else changed, the view's size or magnification did.
    viewportChanged();
}

// Growing from 8000 to 10000 moves the middle by 1000, so everything shifts by 1000 on both axes;
// a shrinking canvas gives a negative shift.
void GraphPreviewView::recenterCanvas(double growth) {
    const double shift = growth / 2;
    const QPointF offset(shift, shift);
    // Nodes keep their own frames, so the layout and the nodes must move by the same offset or the
    // next layout would make them jump.
    m_layout.translate(offset);
    if (m_centerNode)
        m_centerNode->setFrame(m_centerNode->frame().translated(offset));
    for (GraphNodeView *node : std::as_const(m_nodeViews))
        node->setFrame(node->frame().translated(offset));
    // Moving the visible origin along with the nodes is what leaves them in place on screen.
    m_scroll.setVisibleOrigin(m_scroll.visibleOrigin() + offset);
    updateEdgeLayers();
}

void GraphPreviewView::reset() {
    m_animator->cancelAll();
    // Cleared here because the step that normally does so has just been cancelled.
    m_isAnimating = false;
    delete std::exchange(m_centerNode, nullptr);
    qDeleteAll(m_nodeViews);
    m_nodeViews.clear();
    m_layout.clear();
    // Unlike clearNodes, this forgets the centre asset as well.
    m_layout.setCenterAsset(std::nullopt);
    m_nodeColors.clear();
    m_selectedNodeID.reset();
    m_edgeLayers.clear();
    m_scroll.setMagnification(1, m_scroll.visibleRect().center());
    magnificationFollowUp();
    removeKeyMonitor();
}

void GraphPreviewView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The view's size changes what shows, not where: the visible rectangle keeps its lowest-left corner.
    updateCanvasSize(true);
    // An immediate layout would raise the token and cut the running animation short.
    if (!m_isAnimating) {
        applyLayout(false, std::nullopt);
        updateEdgeLayers();
    }
}

} // namespace tarvel
