// How the user moves around the graph and acts on its nodes: zoom by keys, Ctrl-scroll, pinch and the
// owner's slider; pan with Space held; Esc to leave; double click on empty canvas to return to the
// centre; clicks, double clicks, drags and right clicks on nodes.
#include "browser/preview/graphpreviewview.h"

#include "browser/preview/graphanimator.h"
#include "browser/preview/graphnodeview.h"
#include "design/lastinputorigin.h"
#include "design/widgetopacity.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tarvel {

using namespace std::chrono_literals;

namespace {

constexpr auto viewportSlideDuration = 180ms;
constexpr auto dropDuration = 180ms;
constexpr double trackpadZoomStep = 1.12;
constexpr double pinchGain = 1.6;
constexpr double minimumPinchFactor = 0.2;
// A wheel notch scrolls this far (in view points) where the device gives no pixel delta.
constexpr double wheelNotchDistance = 48;

double clampedMagnification(double magnification) {
    return std::clamp(magnification, GraphScrollView::minMagnification, GraphScrollView::maxMagnification);
}

} // namespace

// ---- Zoom ----

void GraphPreviewView::magnificationFollowUp() {
    updateCanvasSize(true);
    updateEdgeLayers();
    updateNodeBorderWidths();
    if (onZoomChanged)
        onZoomChanged(magnification());
}

// Holds the canvas point at the middle of the view in place. Unlike zoomAt it has no early return,
// so a call that changes nothing, such as zoomIn at the upper limit, still runs the follow-up and
// reports through onZoomChanged.
void GraphPreviewView::setMagnification(double value) {
    m_scroll.setMagnification(clampedMagnification(value), m_scroll.visibleRect().center());
    magnificationFollowUp();
}

void GraphPreviewView::zoomIn() { setMagnification(std::min(magnification() * zoomStep, GraphScrollView::maxMagnification)); }

void GraphPreviewView::zoomOut() { setMagnification(std::max(magnification() / zoomStep, GraphScrollView::minMagnification)); }

void GraphPreviewView::zoomAt(double value, QPointF viewPoint) {
    const double target = clampedMagnification(value);
    // Compared after clamping, so scrolling or pinching further at a limit does no work and
    // reports nothing.
    if (target == magnification())
        return;
    m_scroll.setMagnification(target, m_scroll.toCanvas(viewPoint)); // the point under the pointer stays
    magnificationFollowUp();
    // Keeping the pointer's canvas point fixed can push the view past the canvas edge. With origin
    // x 0 at magnification 1, zooming to 0.5 with the pointer at x 600 gives 600 - 600 / 0.5 =
    // -600, and this slides it back to 0.
    clampVisibleOrigin(true);
}

void GraphPreviewView::clampVisibleOrigin(bool animated) {
    const QPointF origin = m_scroll.clampedOrigin(m_scroll.visibleOrigin());
    if (origin != m_scroll.visibleOrigin())
        moveVisibleOrigin(origin, animated, viewportSlideDuration);
}

// The result says whether Ctrl was held, not whether the zoom changed. It is true even for a zero
// delta or with Space down, so that wheelEvent doesn't scroll the canvas with the same event.
bool GraphPreviewView::handleCommandScroll(QWheelEvent *event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier))
        return false;
    const bool precise = !event->pixelDelta().isNull();
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y();
    if (m_isSpacePressed || delta == 0)
        return true;
    const double step = precise ? trackpadZoomStep : zoomStep;
    // Only the sign of the delta counts, not its size. Multiplying one way and dividing the other
    // makes opposite steps cancel out, apart from rounding and the limits: 1 to 1.12 and back to
    // 1.
    zoomAt(delta > 0 ? magnification() * step : magnification() / step, event->position());
    return true;
}

void GraphPreviewView::handleMagnify(double delta, QPointF viewPoint) {
    if (m_isSpacePressed)
        return;
    // A delta of 0.1 gives 1.16. The floor takes over below -0.5, where the sum is 0.2; without it
    // the factor would reach 0 at -0.625 and then turn negative.
    const double factor = std::max(1 + pinchGain * delta, minimumPinchFactor);
    zoomAt(magnification() * factor, viewPoint);
}

void GraphPreviewView::wheelEvent(QWheelEvent *event) {
    event->accept();
    if (handleCommandScroll(event))
        return;
    // A plain scroll moves the canvas; wheel up shows what lies above (y grows upwards on the canvas).
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * wheelNotchDistance
                                                       : QPointF(event->pixelDelta());
    // Dividing by the magnification keeps the distance on screen the same at any zoom: one notch
    // up is 48 view points, which at magnification 2 raises the origin by 24 canvas units.
    const QPointF origin = m_scroll.visibleOrigin() + QPointF(-delta.x(), delta.y()) / magnification();
    m_scroll.setVisibleOrigin(m_scroll.clampedOrigin(origin));
    viewportChanged();
}

bool GraphPreviewView::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            handleMagnify(gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- Pan ----

void GraphPreviewView::panBegan(QPointF viewPoint) {
    m_isPanning = true;
    m_lastPanLocation = viewPoint;
    updateCursor();
}

void GraphPreviewView::panTo(QPointF viewPoint) {
    // Without a panBegan first there is no point to measure from, as when Space goes down while
    // the button is already held; such moves are ignored.
    if (!m_isPanning || !m_lastPanLocation)
        return;
    const QPointF delta = viewPoint - *m_lastPanLocation;
    // Below magnification 1 the divisor stays 1. A 10-point drag moves the origin 5 units at
    // magnification 2, which is 10 points on screen, and 10 units at 0.5, which is 5 points.
    const double factor = std::max(magnification(), 1.0);
    // The content follows the pointer: view y grows downwards, canvas y upwards.
    m_scroll.setVisibleOrigin(m_scroll.visibleOrigin() + QPointF(-delta.x(), delta.y()) / factor);
    // Each step is measured from the previous one, as the origin has already taken in the movement
    // so far.
    m_lastPanLocation = viewPoint;
    viewportChanged();
}

void GraphPreviewView::panEnded() {
    m_isPanning = false;
    m_lastPanLocation.reset();
    updateCursor();
}

void GraphPreviewView::recenterViewport() {
    const QRectF visible = m_scroll.visibleRect();
    // A view with no size yet has no middle to centre on. With a 1000 by 800 view at magnification
    // 1 and a canvas side of 30000, the origin below becomes (14500, 14600).
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    moveVisibleOrigin(m_scroll.originCentering(m_scroll.canvasRect().center()), true, viewportSlideDuration);
}

// Derived from the Space and pan flags alone, so whoever changes either flag calls this
// afterwards.
void GraphPreviewView::updateCursor() {
    if (!m_isSpacePressed)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(m_isPanning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

// ---- Keys ----

void GraphPreviewView::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // Reached when the application filter let the key through, for instance because the monitor
    // isn't installed or handlesMonitoredEscape declined it.
    if (key == Qt::Key_Escape) {
        if (onRequestClose)
            onRequestClose();
        return;
    }
    if (key == Qt::Key_Space) {
        m_isSpacePressed = true;
        updateCursor();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // On keyboards where plus is the shifted equals key, accepting both lets Ctrl zoom in
        // without Shift.
        if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
            zoomIn();
            return;
        }
        if (key == Qt::Key_Minus) {
            zoomOut();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void GraphPreviewView::contextMenuEvent(QContextMenuEvent *event) {
    // The pointer's menu opened on the press; a key's is the selected node's, else the centre's.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        QWidget::contextMenuEvent(event);
        return;
    }
    GraphNodeView *node = m_selectedNodeID ? viewFor(*m_selectedNodeID) : nullptr;
    if (!node)
        node = m_centerNode;
    if (!node)
        return;
    // The menu opens over the part of the node that is on screen: in a view 800 wide, a node from
    // x 700 to 900 gives x 750. A node wholly outside gives an empty rectangle, and the view's own
    // centre is used.
    const QRectF shown = m_scroll.toView(node->frame()).intersected(QRectF(rect()));
    m_rightClickPosition = mapToGlobal((shown.isEmpty() ? QRectF(rect()) : shown).center().toPoint());
    // handleNodeRightClick builds its request from this reason and the position above, so both are
    // set before the node is told of the press.
    m_rightClickReason = QContextMenuEvent::Keyboard;
    node->rightMousePressed();
}

void GraphPreviewView::keyReleaseEvent(QKeyEvent *event) {
    // A held key can produce repeated release events too; taking one of those for the real release
    // would end the pan midway.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_isSpacePressed = false;
        // The pan ends here even if the button is still down, because mouseReleaseEvent calls
        // panEnded only while Space is held.
        m_isPanning = false;
        m_lastPanLocation.reset();
        updateCursor();
    }
    QWidget::keyReleaseEvent(event);
}

void GraphPreviewView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    installKeyMonitor();
    // Shown in answer to a key (Esc from a preview over it, a menu item chosen with the keys), it shows
    // its ring.
    setFocus(LastInputOrigin::shared().focusReason());
}

void GraphPreviewView::installKeyMonitor() {
    // Qt moves a filter that is installed again to the front of the queue, so repeated show events
    // must not get that far.
    if (m_hasKeyMonitor)
        return;
    qApp->installEventFilter(this);
    m_hasKeyMonitor = true;
}

void GraphPreviewView::removeKeyMonitor() {
    if (!m_hasKeyMonitor)
        return;
    qApp->removeEventFilter(this);
    m_hasKeyMonitor = false;
}

bool GraphPreviewView::handlesMonitoredEscape() const {
    // A widget faded to nothing still counts as visible to Qt; the opacity test keeps such a graph
    // from swallowing Esc.
    if (!window() || QApplication::activeWindow() != window() || !isVisible() || fadeOpacity() <= 0.01)
        return false;
    // An open menu (a node's, opened over the graph) takes its own Esc: the window stays the active one and
    // the graph keeps the focus beneath it.
    if (QApplication::activePopupWidget())
        return false;
    // Another field of the window with the focus keeps its Esc.
    const QWidget *focus = QApplication::focusWidget();
    return !focus || focus == this || isAncestorOf(focus);
}

bool GraphPreviewView::eventFilter(QObject *watched, QEvent *event) {
    // The scrollers have this filter installed on them as well as the application. Application
    // filters run first and returning true stops the event there, so one wheel step isn't applied
    // twice.
    if (forwardScrollerWheel(watched, event))
        return true;
    // Esc anywhere in the application closes the graph while it is what the user looks at; the key is
    // swallowed where it is first seen, so the graph's own key handler never sees it twice.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        handlesMonitoredEscape()) {
        if (onRequestClose)
            onRequestClose();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GraphPreviewView::setFadeOpacity(double opacity) { setWidgetOpacity(*this, opacity); }

double GraphPreviewView::fadeOpacity() const { return widgetOpacity(*this); }

// ---- Mouse ----

void GraphPreviewView::mousePressEvent(QMouseEvent *event) {
    const QPointF point = event->position();
    GraphNodeView *node = nodeAt(point);
    if (event->button() == Qt::RightButton) {
        if (node) {
            m_rightClickPosition = event->globalPosition().toPoint();
            m_rightClickReason = QContextMenuEvent::Mouse;
            node->rightMousePressed();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_clickCount = 1;
    if (node) {
        // Remembered until the release, so that moves and the release reach the same node even
        // after the pointer has left it.
        m_pressedNode = node;
        node->mousePressed(m_scroll.toCanvas(point), point);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (m_isSpacePressed)
        panBegan(point);
}

void GraphPreviewView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (GraphNodeView *node = nodeAt(point)) {
        // Qt sends press, release, double click, release. The second press arrives only here, so
        // the node is pressed again, and its two releases carry the counts 1 and 2.
        m_clickCount = 2;
        m_pressedNode = node;
        node->mousePressed(m_scroll.toCanvas(point), point);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A quick second press with Space held is the start of another pan, not a request to recentre.
    if (m_isSpacePressed) {
        panBegan(point);
        return;
    }
    const QPointF canvasPoint = m_scroll.toCanvas(point);
    // A point inside a node's frame isn't empty canvas, even where nodeAt returned no node for it.
    for (const QRectF &frame : nodeFrames()) {
        if (frame.contains(canvasPoint))
            return;
    }
    recenterViewport();
}

void GraphPreviewView::mouseMoveEvent(QMouseEvent *event) {
    const QPointF point = event->position();
    // The pressed node comes first even with Space down: it can ask shouldPan and hand the
    // movement back through onPanEvent.
    if (m_pressedNode) {
        m_pressedNode->mouseDragged(m_scroll.toCanvas(point), point);
        return;
    }
    if (m_isSpacePressed)
        panTo(point);
}

void GraphPreviewView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the node is told, so that code run by the release finds no node still
    // pressed.
    if (GraphNodeView *node = std::exchange(m_pressedNode, nullptr)) {
        node->mouseReleased(event->position(), m_clickCount);
        return;
    }
    if (m_isSpacePressed)
        panEnded();
}

// ---- Node actions ----

void GraphPreviewView::installNodeCallbacks(GraphNodeView &node) {
    // The nodes belong to this view: plain captures of it cannot outlive it.
    node.onSelect = [this](const Uuid &id) { handleNodeSelect(id); };
    node.onActivate = [this](const Uuid &id) { handleNodeActivate(id); };
    node.onDrag = [this](const Uuid &id, const QRectF &frame) { handleNodeDrag(id, frame); };
    node.onDragEnd = [this](const Uuid &id) { handleNodeDragEnd(id); };
    node.onRightClick = [this](const Uuid &id) { handleNodeRightClick(id); };
    node.onRequestFocus = [this] { setFocus(Qt::MouseFocusReason); };
    node.onImageChanged = [this] { update(); };
    node.shouldPan = [this] { return m_isSpacePressed; };
    // The points must be in view coordinates. Canvas coordinates shift as the pan moves the
    // origin, which would distort the next delta.
    node.onPanEvent = [this](GraphPanPhase phase, QPointF point) {
        switch (phase) {
        case GraphPanPhase::began:
            panBegan(point);
            break;
        case GraphPanPhase::changed:
            panTo(point);
            break;
        case GraphPanPhase::ended:
            panEnded();
            break;
        }
    };
}

void GraphPreviewView::handleNodeSelect(const Uuid &id) {
    m_selectedNodeID = id;
    updateNodeSelection();
    if (onNodeClicked)
        onNodeClicked(id);
}

void GraphPreviewView::handleNodeActivate(const Uuid &id) {
    handleNodeSelect(id);
    // A change of 0 keeps the magnification, though centerOnNode still calls onZoomChanged. The
    // order is fixed: onNodeClicked, the slide to the node, then onNodeSelected.
    centerOnNode(id, 0);
    if (onNodeSelected)
        onNodeSelected(id);
}

void GraphPreviewView::handleNodeRightClick(const Uuid &id) {
    handleNodeSelect(id);
    if (onNodeRightClick) {
        // The request is a local object and is gone once the callback returns.
        const QContextMenuEvent request(m_rightClickReason, mapFromGlobal(m_rightClickPosition), m_rightClickPosition);
        onNodeRightClick(id, request);
    }
}

void GraphPreviewView::handleNodeDrag(const Uuid &id, const QRectF &frame) {
    // The layout takes each dragged frame as it comes, overlaps included; handleNodeDragEnd reads
    // the last one back and resolves it.
    m_layout.setFrame(id, frame);
    if (GraphNodeView *node = viewFor(id))
        node->setFrame(frame);
    updateEdgeLayers();
}

void GraphPreviewView::handleNodeDragEnd(const Uuid &id) {
    const std::optional<QRectF> dropped = m_layout.frameOf(id);
    if (!dropped)
        return;
    const QRectF resolved = m_layout.resolveOverlap(id, *dropped);
    if (resolved == *dropped) {
        updateEdgeLayers();
        return;
    }
    // The layout holds the final place at once, while the node's view takes dropDuration to get
    // there.
    m_layout.setFrame(id, resolved);
    GraphNodeView *node = viewFor(id);
    if (!node)
        return;
    // The animation may finish after this view is gone, so its callback holds a guarded pointer
    // and not a plain one.
    QPointer<GraphPreviewView> self(this);
    animateFrame(*node, resolved, node->alpha(), dropDuration, QEasingCurve::OutCubic, [self] {
        if (self)
            self->updateEdgeLayers();
    });
}

void GraphPreviewView::centerOnNode(const Uuid &id, double magnificationChange) {
    const GraphNodeView *node = m_nodeViews.value(id, nullptr);
    // An unknown id falls back to the centre node, and with neither nothing moves.
    if (!node)
        node = m_centerNode;
    if (!node)
        return;
    const QRectF visible = m_scroll.visibleRect();
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    const QPointF centre = node->frame().center();
    moveVisibleOrigin(m_scroll.originCentering(centre), true, viewportSlideDuration);
    // The change is added, not multiplied, and then clamped: 17.5 plus 1 gives 18.
    const double target = clampedMagnification(magnification() + magnificationChange);
    if (target != magnification()) {
        m_scroll.setMagnification(target, centre);
        viewportChanged();
    }
    if (onZoomChanged)
        onZoomChanged(magnification());
}

} // namespace tarvel
