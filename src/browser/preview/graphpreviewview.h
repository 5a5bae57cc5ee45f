#pragma once

#include "browser/preview/graphconnection.h"
#include "browser/preview/graphedgegeometry.h"
#include "browser/preview/graphlayout.h"
#include "browser/preview/graphscrollview.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QList>
#include <QEasingCurve>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

class Clock;
class GraphAnimator;
class GraphNodeView;
class LibraryManager;
class OverlayScrollBar;
class ThumbnailLoader;

// One drawn edge: its curve and end dots, coloured by the node it leads to.
struct GraphEdgeLayer {
    GraphEdgeGeometry geometry;
    int colorIndex = 0;   // into the node palette
    double lineWidth = 1; // canvas units: 1.5 screen points at any magnification
    double dotRadius = 3; // canvas units: 3 screen points
    double opacity = 0;   // of the curve; new curves fade in once a layout has settled
};

// The similarity graph: one asset in the middle of a large canvas with its most similar assets around it
// as thumbnail nodes joined by curved edges. The content view controller feeds it the centre and its
// neighbours and asks it to grow around a node the user double-clicks; the view lays the nodes out
// (GraphLayout), animates them in, draws the edges, zooms (Ctrl with =/-, Ctrl-scroll, pinch, the owner's
// slider) and pans (Space and drag, the wheel, its overlay scrollers), and reports clicks, activations,
// right clicks, zoom changes and Esc through its callbacks.
//
// One widget paints everything visible: edges and nodes are painted objects, not widgets. Every animation
// and delayed step runs on the injectable clock.
class GraphPreviewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int paletteSize = 16;
    static constexpr double zoomStep = 1.25;

    GraphPreviewView(LibraryManager &library, ThumbnailLoader &loader, Clock &clock, QWidget *parent = nullptr);
    ~GraphPreviewView() override;

    // ---- Callbacks to the owner ----
    std::function<void()> onRequestClose;
    std::function<void(const Uuid &)> onNodeSelected; // a double click: grow around the node
    std::function<void(const Uuid &)> onNodeClicked;  // a click, double click or right click
    // A right click on a node, or the Menu key or Shift+F10 on the selected node (else the centre): the
    // request says where the node's menu opens and whether a key asked.
    std::function<void(const Uuid &, const QContextMenuEvent &request)> onNodeRightClick;
    std::function<void(double)> onZoomChanged;

    // ---- What the owner drives ----
    const std::optional<Asset> &centerAsset() const { return m_layout.centerAsset(); }
    void setCenterAsset(std::optional<Asset> asset) { m_layout.setCenterAsset(std::move(asset)); }
    const std::optional<Uuid> &selectedNodeID() const { return m_selectedNodeID; }
    void setSelectedNodeID(std::optional<Uuid> id) { m_selectedNodeID = std::move(id); }
    const QHash<Uuid, QRectF> &nodeFrames() const { return m_layout.nodeFrames(); }
    const GraphLayout &layout() const { return m_layout; }

    // Forgets the graph; the centre asset, the magnification and the Esc monitor stay.
    void clearNodes();
    // Creates (or refreshes) the centre's node.
    void showCenterNode(const Asset &asset);
    void scrollToCanvasCenter();
    // Lays out the centre and up to four neighbours; `origin` (in this view's coordinates) is where the
    // centre flies in from.
    void setConnections(const QList<GraphConnection> &connections, std::optional<QRectF> origin, bool animated);
    // Places the new ones of `connections` around the node `nodeID`.
    void expandNode(const Uuid &nodeID, const QList<GraphConnection> &connections, bool animated);
    // Resizes the canvas for the visible size and magnification; with `recenter` the graph stays in the
    // canvas's middle and in place on screen.
    void updateCanvasSize(bool recenter);
    // Empties the graph, returns to magnification 1 and removes the Esc monitor.
    void reset();
    void updateEdgeLayers();
    void fadeInEdgeLayers();
    void updateNodeSelection();
    void updateNodeBorderWidths();

    // ---- Zoom ----
    const GraphScrollView &scrollView() const { return m_scroll; }
    double magnification() const { return m_scroll.magnification(); }
    // The owner's zoom: clamped, centred on the middle of the view, then reported.
    void setMagnification(double magnification);
    void zoomIn();
    void zoomOut();

    // How opaque the whole view is (the owner fades it in and out, as does the content view's fade from
    // a preview back to it); below 0.01 Esc passes it by.
    void setFadeOpacity(double opacity);
    double fadeOpacity() const;

    // ---- State for the owner and the tests ----
    // The overlay scrollers over the right and bottom edges: which part of the canvas shows, in view points.
    OverlayScrollBar &verticalScroller() const { return *m_verticalScroller; }
    OverlayScrollBar &horizontalScroller() const { return *m_horizontalScroller; }
    GraphLayoutMetrics layoutMetrics() const;
    bool isAnimating() const { return m_isAnimating; }
    bool isSpacePressed() const { return m_isSpacePressed; }
    bool isPanning() const { return m_isPanning; }
    GraphNodeView *centerNode() const { return m_centerNode; }
    GraphNodeView *nodeView(const Uuid &id) const { return m_nodeViews.value(id); }
    const QHash<QString, GraphEdgeLayer> &edgeLayers() const { return m_edgeLayers; }
    // The palette index of a node: the same id has the same colour in every run.
    int nodeColorIndex(const Uuid &id);
    static QString edgeKey(const Uuid &parent, const Uuid &child);
    // The node painted at `viewPoint`, topmost first; none over empty canvas.
    GraphNodeView *nodeAt(QPointF viewPoint) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Layout and animation (graphpreviewview.cpp).
    void syncViewSize();
    void syncNodeViews(const QList<GraphConnection> &connections);
    GraphNodeView *makeNodeView(const Asset &asset);
    void applyLayout(bool animated, std::optional<QRectF> origin);
    void animateNodesIn(quint64 token, const QRectF &centerFrame);
    void finishLayoutAnimation(quint64 token);
    void revealNodes(const QList<Uuid> &ids, bool animated);
    // Moves the graph by half the canvas's growth, so that it stays in the middle and in place on screen.
    void recenterCanvas(double growth);
    void moveVisibleOrigin(QPointF origin, bool animated, std::chrono::milliseconds duration);
    void animateFrame(GraphNodeView &node, const QRectF &target, double targetAlpha, std::chrono::milliseconds duration,
                      QEasingCurve::Type easing, std::function<void()> finished = {});
    GraphNodeView *viewFor(const Uuid &id) const;

    // Scrollers (graphpreviewview_scrollers.cpp).
    void makeScrollers(Clock &clock);
    // Every change of what shows ends here: the scrollers take the new transform and the view repaints.
    void viewportChanged();
    void syncScrollers();
    void scrollerMoved(Qt::Orientation orientation);
    bool forwardScrollerWheel(QObject *watched, QEvent *event);

    // Edges and selection (graphpreviewview_edges.cpp).
    std::optional<QRectF> edgeAnchorFrame(const Uuid &id) const;

    // Zoom, pan and keys (graphpreviewview_input.cpp).
    void magnificationFollowUp();
    void zoomAt(double magnification, QPointF viewPoint);
    void clampVisibleOrigin(bool animated);
    bool handleCommandScroll(QWheelEvent *event);
    void handleMagnify(double delta, QPointF viewPoint);
    void panBegan(QPointF viewPoint);
    void panTo(QPointF viewPoint);
    void panEnded();
    void recenterViewport();
    void updateCursor();
    bool handlesMonitoredEscape() const;
    void installKeyMonitor();
    void removeKeyMonitor();
    void handleNodeSelect(const Uuid &id);
    void handleNodeActivate(const Uuid &id);
    void handleNodeRightClick(const Uuid &id);
    void handleNodeDrag(const Uuid &id, const QRectF &frame);
    void handleNodeDragEnd(const Uuid &id);
    void centerOnNode(const Uuid &id, double magnificationChange);
    void installNodeCallbacks(GraphNodeView &node);

    LibraryManager &m_library;
    ThumbnailLoader &m_loader;
    GraphAnimator *m_animator;
    GraphLayout m_layout;
    GraphScrollView m_scroll;
    OverlayScrollBar *m_verticalScroller = nullptr;
    OverlayScrollBar *m_horizontalScroller = nullptr;
    bool m_isSyncingScrollers = false; // the scrollers are being told, not moved by the user
    GraphNodeView *m_centerNode = nullptr;
    QHash<Uuid, GraphNodeView *> m_nodeViews; // the neighbours; the centre is not in it
    QHash<QString, GraphEdgeLayer> m_edgeLayers;
    QHash<Uuid, int> m_nodeColors;
    std::optional<Uuid> m_selectedNodeID;
    bool m_isAnimating = false;
    quint64 m_animationToken = 0;
    bool m_isSpacePressed = false;
    bool m_isPanning = false;
    std::optional<QPointF> m_lastPanLocation;
    bool m_hasKeyMonitor = false;
    QPointer<GraphNodeView> m_pressedNode; // the node under the current left-button press
    int m_clickCount = 1;
    QPoint m_rightClickPosition;
    QContextMenuEvent::Reason m_rightClickReason = QContextMenuEvent::Mouse;
};

} // namespace tarvel
