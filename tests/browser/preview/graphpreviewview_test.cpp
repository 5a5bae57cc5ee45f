/*
 * Drives a real graph view with synthetic keys, wheel events and mouse events, and checks its
 * zoom, scroll position, selection, node frames and scrollers. showGraph fills the test library,
 * wires the view's callbacks to recording lists and lays the graph out; the tests then act on the
 * view and read back both its state and those lists. Two coordinate systems meet here: the canvas,
 * where y grows upwards, and the view, where it grows downwards, with toView and toCanvas
 * converting between them. Animations advance on manual clocks, so no test waits in real time for
 * one to finish.
 */
#include "browser/preview/graphnodeview.h"
#include "browser/preview/graphpreviewview.h"

#include "browser/grid/gridfixture.h"
#include "browser/grid/overlayscrollbar.h"
#include "design/appearance.h"
#include "support/manualanimationclock.h"

#include <QApplication>
#include <QDir>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Where the style puts a scroller's knob: where QScrollBar itself looks for it under a press.
QPoint knobCentre(const QScrollBar &bar) {
    // QScrollBar fills this option in a protected method, so the fields are copied here by hand.
    // The style works out the knob's place and length from the range, the value and the page step;
    // a field left at its default would move the computed knob away from the drawn one.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    // Styles look at this state flag as well as the orientation field.
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    // The point is in the bar's own coordinates; callers map it to the graph before pressing
    // there.
    return bar.style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar)
        .center();
}

class GraphPreviewViewTest : public GridTest {
protected:
    // A graph of 1000 × 800 with `count` neighbours around a centre, laid out without animation.
    void showGraph(int count, bool animated = false) {
        // The centre is an asset like the others but stays out of the connections list, so counts
        // of neighbours do not include it.
        center = addAsset(QStringLiteral("Centre"), QSize(400, 300), FileType::image, QColor(220, 90, 60));
        const QColor colours[] = {QColor(60, 150, 220), QColor(90, 200, 120), QColor(240, 190, 60),
                                  QColor(160, 100, 220), QColor(230, 120, 170), QColor(80, 200, 200)};
        // Similarity falls by 0.2 per neighbour (1, 0.8, 0.6, 0.4), so distances differ, and the
        // growing width gives the boxes different shapes. The layout places the first four
        // connections, so a count above four would add assets that get no node.
        for (int index = 0; index < count; ++index)
            connections.append({addAsset(QStringLiteral("Neighbour %1").arg(index), QSize(300 + 60 * index, 400),
                                         FileType::image, colours[index % 6]),
                                1.0f - 0.2f * float(index)});
        graph = std::make_unique<GraphPreviewView>(*manager, *loader, clock);
        graph->resize(1000, 800);
        graph->show();
        // The callbacks are in place before the graph is built, so set-up may already leave
        // entries in the lists; tests that count zoom reports clear the list first.
        graph->onZoomChanged = [this](double value) { zooms.append(value); };
        graph->onRequestClose = [this] { ++closeRequests; };
        graph->onNodeClicked = [this](const Uuid &id) { events.append("clicked " + nameOf(id)); };
        // onNodeSelected answers a double click and is therefore logged as activated. The
        // selection made by a single click is reported through onNodeClicked.
        graph->onNodeSelected = [this](const Uuid &id) { events.append("activated " + nameOf(id)); };
        graph->onNodeRightClick = [this](const Uuid &id, const QContextMenuEvent &) { events.append("menu " + nameOf(id)); };
        // The order matters: the layout places no neighbours until it has a centre asset, so the
        // centre is set, shown and selected first, the canvas is sized and scrolled next, and the
        // connections come last.
        graph->setCenterAsset(center);
        graph->showCenterNode(center);
        graph->setSelectedNodeID(center.id);
        graph->updateCanvasSize(false);
        graph->scrollToCanvasCenter();
        graph->setConnections(connections, std::nullopt, animated);
    }

    QString nameOf(const Uuid &id) const { return asset(id).name; }
    // Reads the current scroll position and zoom, so the result is stale after either changes.
    // Rounding to whole pixels can move it up to half a pixel from the true centre.
    QPoint shownCentre(const Uuid &id) const {
        return graph->scrollView().toView(graph->nodeFrames().value(id).center()).toPoint();
    }
    // Moves the clock two seconds in one step, well past the node and edge animations tested here.
    void settleAnimations() { clock.advance(2s); }
    // A precise delta goes into the event as pixels, as a touchpad sends it; otherwise it goes in
    // as an angle, where 120 is one notch of a wheel. The pointer is at (500, 400), the middle of
    // the 1000 × 800 view.
    void sendWheel(QPoint delta, Qt::KeyboardModifiers modifiers, bool precise) {
        const QPointF at(500, 400);
        QWheelEvent event(at, graph->mapToGlobal(at), precise ? delta : QPoint(), precise ? QPoint() : delta,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        // Delivered synchronously to the view itself, so its state can be checked on the next
        // line.
        QApplication::sendEvent(graph.get(), &event);
    }

    Asset center;
    QList<GraphConnection> connections;
    // As a member of the derived fixture it is destroyed before the manager, loader and clock it
    // was built with.
    std::unique_ptr<GraphPreviewView> graph;
    QList<double> zooms;
    QStringList events;
    int closeRequests = 0;
};

TEST_F(GraphPreviewViewTest, zoom_keys_step_by_a_quarter_within_0_3_and_18) {
    showGraph(1);
    const struct {
        double start;
        Qt::Key key;
        double expected;
    } cases[] = {{1, Qt::Key_Equal, 1.25}, {1, Qt::Key_Plus, 1.25}, {16, Qt::Key_Equal, 18}, {18, Qt::Key_Equal, 18},
                 {1, Qt::Key_Minus, 0.8},  {0.35, Qt::Key_Minus, 0.3}};
    for (const auto &row : cases) {
        graph->setMagnification(row.start);
        // Drops whatever setting the start value reported, so the list holds the key's own report
        // alone.
        zooms.clear();
        QTest::keyClick(graph.get(), row.key, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(graph->magnification(), row.expected) << row.start;
        EXPECT_EQ(zooms, QList<double>{row.expected}) << "a key zoom is reported even when capped";
    }
    // The limit also holds for values set from code, not just for keys.
    graph->setMagnification(40);
    EXPECT_EQ(graph->magnification(), 18);
}

// One notch equals one key step, 1.25 up or 0.8 down, while 10 precise pixels give 1.12. Whatever
// the step, the canvas point under the pointer must stay under it.
TEST_F(GraphPreviewViewTest, ctrl_scroll_zooms_at_the_pointer_and_a_plain_scroll_moves_the_canvas) {
    showGraph(1);
    const struct {
        QPoint delta;
        bool precise;
        double expected;
    } cases[] = {{{0, 120}, false, 1.25}, {{0, 10}, true, 1.12}, {{0, -120}, false, 0.8}};
    for (const auto &row : cases) {
        graph->setMagnification(1);
        // The same view point is converted before and after the zoom; equal canvas points mean
        // that the zoom was anchored at the pointer.
        const QPointF underPointer = graph->scrollView().toCanvas(QPointF(500, 400));
        sendWheel(row.delta, Qt::ControlModifier, row.precise);
        EXPECT_DOUBLE_EQ(graph->magnification(), row.expected);
        const QPointF after = graph->scrollView().toCanvas(QPointF(500, 400));
        EXPECT_NEAR(after.x(), underPointer.x(), 1e-6);
        EXPECT_NEAR(after.y(), underPointer.y(), 1e-6);
    }
    // Unlike a key zoom at the limit, which is still reported, a wheel zoom there stays silent.
    graph->setMagnification(18);
    zooms.clear();
    sendWheel({0, 120}, Qt::ControlModifier, false);
    EXPECT_TRUE(zooms.isEmpty()) << "at the limit nothing changes and nothing is reported";

    graph->setMagnification(1);
    const QPointF origin = graph->scrollView().visibleOrigin();
    // Without Ctrl the wheel scrolls. The origin's y rises because the canvas grows upwards.
    sendWheel({0, 120}, Qt::NoModifier, false);
    EXPECT_EQ(graph->magnification(), 1);
    EXPECT_GT(graph->scrollView().visibleOrigin().y(), origin.y()) << "wheel up shows what lies above";

    QTest::keyPress(graph.get(), Qt::Key_Space);
    sendWheel({0, 120}, Qt::ControlModifier, false);
    EXPECT_EQ(graph->magnification(), 1) << "Space held: Ctrl-scroll is swallowed";
}

TEST_F(GraphPreviewViewTest, space_drag_pans_with_the_pointer_and_esc_asks_to_close_once) {
    showGraph(1);
    // At magnification 4 a pointer move of 40 pixels is 10 canvas units, so a pan that ignored the
    // zoom would fail the comparison below.
    graph->setMagnification(4);
    QTest::keyPress(graph.get(), Qt::Key_Space);
    EXPECT_TRUE(graph->isSpacePressed());
    const QPoint empty(20, 20);
    const QPointF canvasBefore = graph->scrollView().toCanvas(empty);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(graph->isPanning());
    // A move changes no button, so the event's button is none, while its buttons argument says
    // that the left one is still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), graph->mapToGlobal(QPointF(60, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph.get(), &move);
    // The canvas point that was under the pointer moved with it.
    const QPointF canvasAfter = graph->scrollView().toCanvas(QPointF(60, 50));
    EXPECT_NEAR(canvasAfter.x(), canvasBefore.x(), 1e-6);
    EXPECT_NEAR(canvasAfter.y(), canvasBefore.y(), 1e-6);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, QPoint(60, 50));
    QTest::keyRelease(graph.get(), Qt::Key_Space);
    // Letting go of the mouse and then of Space must clear both states; a pan left running would
    // keep following later moves.
    EXPECT_FALSE(graph->isSpacePressed());
    EXPECT_FALSE(graph->isPanning());

    QTest::keyClick(graph.get(), Qt::Key_Escape);
    EXPECT_EQ(closeRequests, 1);
}

// showGraph starts with the centre selected, so the first click also has to take the selection
// away from it.
TEST_F(GraphPreviewViewTest, clicks_select_double_clicks_activate_and_right_clicks_ask_for_the_menu) {
    showGraph(2);
    const Uuid first = connections[0].asset.id;
    QTest::mouseClick(graph.get(), Qt::LeftButton, {}, shownCentre(first));
    EXPECT_EQ(graph->selectedNodeID(), first);
    EXPECT_TRUE(graph->nodeView(first)->isSelected());
    EXPECT_FALSE(graph->centerNode()->isSelected());
    // A double click as the window system delivers it: press, release, double-click press, release.
    const QPointF second = shownCentre(connections[1].asset.id);
    // Qt delivers the second press of a double click as its own event type. The log shows the
    // result: the node is reported as clicked twice and then as activated.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        // On a release the button is already up, so it no longer appears among the held buttons.
        QMouseEvent event(type, second, graph->mapToGlobal(second), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph.get(), &event);
    }
    QTest::mouseClick(graph.get(), Qt::RightButton, {}, shownCentre(center.id));
    // The right click first counts as a click, which selects the centre, and then asks for the
    // menu, so the menu opens on a selected node.
    EXPECT_EQ(events, (QStringList{"clicked Neighbour 0", "clicked Neighbour 1", "clicked Neighbour 1",
                                   "activated Neighbour 1", "clicked Centre", "menu Centre"}));
    EXPECT_TRUE(graph->centerNode()->isSelected());
}

// A press becomes a drag once the pointer has moved two points. Below that the node must not move
// at all, and the release counts as a click.
TEST_F(GraphPreviewViewTest, a_drag_under_two_points_is_a_click_and_a_drop_on_a_node_moves_to_free_space) {
    showGraph(1);
    const Uuid neighbour = connections[0].asset.id;
    const QRectF start = graph->nodeFrames().value(neighbour);
    const QPoint press = shownCentre(neighbour);
    // Sends a move with the left button held, in view coordinates.
    const auto moveTo = [this](QPointF point) {
        QMouseEvent move(QEvent::MouseMove, point, graph->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(graph.get(), &move);
    };
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, press);
    moveTo(press + QPointF(1.9, 0));
    EXPECT_EQ(graph->nodeFrames().value(neighbour), start);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, press);
    EXPECT_EQ(events, QStringList{"clicked Neighbour 0"});

    // Dragged onto the centre and dropped: it slides to the nearest free spot, edges following.
    const QPoint centre = shownCentre(center.id);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, press);
    // Exactly two points is enough to start the drag; the next move carries the node onto the
    // centre.
    moveTo(press + QPointF(0, 2));
    moveTo(centre);
    const QRectF dropped = graph->nodeFrames().value(neighbour);
    // While the button is down the node follows the pointer even over another node; the overlap is
    // resolved on release. The tolerance of 1 covers the rounding of the two pointer positions to
    // whole pixels.
    EXPECT_NEAR(dropped.center().x(), graph->nodeFrames().value(center.id).center().x(), 1);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, centre);
    // The slide to the free spot is animated, so the node view reaches its final frame only after
    // the clock has moved.
    settleAnimations();
    const QRectF resolved = graph->nodeFrames().value(neighbour);
    // The node's own id is passed so that its stored frame is left out of the collision check.
    EXPECT_FALSE(graph->layout().collides(resolved, neighbour));
    // The layout's frame and the frame drawn must agree again once the slide is over.
    EXPECT_EQ(graph->nodeView(neighbour)->frame(), resolved);
    EXPECT_EQ(events.size(), 1) << "a drag neither selects nor activates";
}

TEST_F(GraphPreviewViewTest, nodes_grow_in_on_the_clock_and_edges_fade_in_once_they_have_settled) {
    // With animation on, nodes start fully transparent and stay so until the clock moves, which
    // makes the first check exact.
    showGraph(4, true);
    EXPECT_TRUE(graph->isAnimating());
    for (const GraphConnection &connection : std::as_const(connections))
        EXPECT_EQ(graph->nodeView(connection.asset.id)->alpha(), 0);
    // Partway through, the graph must still count as animating.
    clock.advance(100ms);
    EXPECT_TRUE(graph->isAnimating());
    settleAnimations();
    EXPECT_FALSE(graph->isAnimating());
    for (const GraphConnection &connection : std::as_const(connections)) {
        EXPECT_EQ(graph->nodeView(connection.asset.id)->alpha(), 1);
        EXPECT_EQ(graph->nodeView(connection.asset.id)->frame(), graph->nodeFrames().value(connection.asset.id));
    }
    // One edge per neighbour. Without this check the opacity loop would pass on an empty list.
    ASSERT_EQ(graph->edgeLayers().size(), 4);
    for (const GraphEdgeLayer &layer : graph->edgeLayers())
        EXPECT_EQ(layer.opacity, 1);
    // The colour of a node comes from its id alone, never gray.
    const Uuid fixed = *Uuid::parse(u"11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(graph->nodeColorIndex(fixed), 0);
}

// The canvas side grows from 30000 to 48000, that is by 9000 on each side, so node frames shift by
// (9000, 9000) in canvas coordinates. The scroll position has to shift with them, or the graph
// would jump on screen.
TEST_F(GraphPreviewViewTest, the_canvas_grows_with_zoom_out_and_keeps_the_graph_in_place) {
    showGraph(1);
    EXPECT_EQ(graph->scrollView().canvasSide(), 30000);
    graph->resize(1500, 1000);
    // Lets events posted by the resize run before positions are read.
    QApplication::processEvents();
    const QRectF before = graph->nodeFrames().value(center.id);
    const QPointF shownBefore = graph->scrollView().toView(before.center());
    graph->setMagnification(0.5);
    EXPECT_EQ(graph->scrollView().canvasSide(), 48000);
    const QRectF after = graph->nodeFrames().value(center.id);
    EXPECT_EQ(after.center() - before.center(), QPointF(9000, 9000));
    // On screen only the zoom about the view's middle shows: the canvas growing moved nothing.
    const QPointF middle(750, 500);
    // Halving the zoom halves the distance from the view's middle: a point shown at x 850 moves to
    // 800, since the middle is at 750.
    const QPointF shownAfter = graph->scrollView().toView(after.center());
    EXPECT_NEAR(shownAfter.x(), (middle + (shownBefore - middle) * 0.5).x(), 1e-6);
    EXPECT_NEAR(shownAfter.y(), (middle + (shownBefore - middle) * 0.5).y(), 1e-6);
    // The border is measured in canvas units: 2 × 0.5 makes one point on screen.
    EXPECT_DOUBLE_EQ(graph->centerNode()->borderWidth(), 2) << "rings stay one screen point wide";
}

TEST_F(GraphPreviewViewTest,
       overlay_scrollers_follow_pans_and_zooms_move_the_view_when_dragged_and_fade_out) {
    // Drives the scrollers' fade, apart from the fixture's clock, which drives their hide delay.
    // It is created before the graph.
    ManualAnimationClock animations;
    showGraph(1);
    // Pans and knob drags are sent to the window, not the widget, so that Qt routes them to the
    // scroller or the canvas under the pointer, as it does with real input.
    QWindow *window = graph->windowHandle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    OverlayScrollBar &vertical = graph->verticalScroller();
    OverlayScrollBar &horizontal = graph->horizontalScroller();
    // Each knob stands for the visible rectangle on the whole canvas: the part of the bar before it is
    // the canvas left of (above) what shows, the part after it the canvas right of (below) it.
    const auto expectKnobsShowTheView = [&](const char *step) {
        const double scale = graph->magnification();
        const double side = graph->scrollView().canvasSide();
        const QRectF visible = graph->scrollView().visibleRect();
        // The bars hold whole screen pixels while the visible rectangle has fractions, so one
        // pixel of difference, in canvas units, is allowed. Dividing a bar's value by the scale
        // turns it into canvas units.
        const double tolerance = 1 / scale;
        EXPECT_NEAR(horizontal.value() / scale, visible.left(), tolerance) << step;
        EXPECT_NEAR((horizontal.maximum() - horizontal.value()) / scale, side - visible.right(), tolerance)
            << step;
        EXPECT_NEAR(horizontal.pageStep() / scale, visible.width(), tolerance) << step;
        EXPECT_NEAR(vertical.value() / scale, side - visible.bottom(), tolerance) << step; // y grows upwards
        EXPECT_NEAR((vertical.maximum() - vertical.value()) / scale, visible.top(), tolerance) << step;
        EXPECT_NEAR(vertical.pageStep() / scale, visible.height(), tolerance) << step;
    };
    expectKnobsShowTheView("shown");
    EXPECT_TRUE(vertical.isVisible());
    EXPECT_TRUE(horizontal.isVisible());
    // QRect's right() is the last column inside the rectangle, hence width − 1; bottom() below
    // works the same way.
    EXPECT_EQ(vertical.geometry().right(), graph->width() - 1) << "over the right edge";
    EXPECT_EQ(horizontal.geometry().bottom(), graph->height() - 1) << "over the bottom edge";
    // The bars must leave the corner where they meet to one of them at most.
    EXPECT_FALSE(vertical.geometry().intersects(horizontal.geometry()));

    // Space and drag pans; the knobs go with it.
    int before = horizontal.value();
    QTest::keyPress(graph.get(), Qt::Key_Space);
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(window, QPoint(200, 360));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 360));
    QTest::keyRelease(graph.get(), Qt::Key_Space);
    // Dragging 100 pixels to the left uncovers what lies to the right, so the horizontal value
    // grows by 100.
    EXPECT_EQ(horizontal.value(), before + 100);
    expectKnobsShowTheView("panned");

    before = vertical.value();
    sendWheel({0, -120}, Qt::NoModifier, false);
    EXPECT_GT(vertical.value(), before) << "wheel down shows what lies below";
    expectKnobsShowTheView("scrolled");

    sendWheel({0, 120}, Qt::ControlModifier, false);
    EXPECT_DOUBLE_EQ(graph->magnification(), 1.25);
    expectKnobsShowTheView("zoomed at the pointer");
    // Two steps down from 1.25 go through 1 to 0.8.
    QTest::keyClick(graph.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(graph.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(graph->magnification(), 0.8);
    expectKnobsShowTheView("zoomed out by keys");

    // Dragging a knob moves the view the same way: down shows what lies below, right what lies right.
    const QPointF originBefore = graph->scrollView().visibleOrigin();
    // The knob is located just before the drag, because the earlier pans and zooms have moved it.
    // The graph is the window here, so its coordinates are also the window's.
    const QPoint verticalKnob = vertical.mapTo(graph.get(), knobCentre(vertical));
    QTest::mousePress(window, Qt::LeftButton, {}, verticalKnob);
    QTest::mouseMove(window, verticalKnob + QPoint(0, 40));
    QTest::mouseRelease(window, Qt::LeftButton, {}, verticalKnob + QPoint(0, 40));
    EXPECT_LT(graph->scrollView().visibleOrigin().y(), originBefore.y());
    // Compared exactly: writing one bar's rounded value back to both axes would shift the other
    // one by a fraction.
    EXPECT_EQ(graph->scrollView().visibleOrigin().x(), originBefore.x()) << "the other axis stays exactly";
    expectKnobsShowTheView("vertical knob dragged");
    const QPoint horizontalKnob = horizontal.mapTo(graph.get(), knobCentre(horizontal));
    QTest::mousePress(window, Qt::LeftButton, {}, horizontalKnob);
    QTest::mouseMove(window, horizontalKnob + QPoint(40, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, horizontalKnob + QPoint(40, 0));
    EXPECT_GT(graph->scrollView().visibleOrigin().x(), originBefore.x());
    expectKnobsShowTheView("horizontal knob dragged");
    // Pressing a knob must not take the focus, or the graph would stop getting its keys.
    EXPECT_EQ(QApplication::focusWidget(), graph.get()) << "the graph keeps the keys (Space, Esc)";

    // Over a scroller the wheel does what it does over the canvas: Ctrl zooms.
    const QPointF overScroller(vertical.width() / 2.0, vertical.height() / 2.0);
    // Sent to the bar itself, with the position in the bar's coordinates. One notch takes 0.8 ×
    // 1.25 back to 1.
    QWheelEvent zoomOverScroller(overScroller, vertical.mapToGlobal(overScroller), QPoint(), QPoint(0, 120),
                                 Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&vertical, &zoomOverScroller);
    EXPECT_DOUBLE_EQ(graph->magnification(), 1);
    expectKnobsShowTheView("zoomed over the scroller");

    // Shown while things move, faded out a moment after the pointer has left them.
    QTest::mouseMove(window, QPoint(500, 400));
    // Enough time for a whole fade passes on the animation clock, yet the bars stay opaque,
    // because the hide delay on the fixture's clock has not run out.
    animations.advance(std::chrono::milliseconds(OverlayScrollBar::fadeMs));
    EXPECT_EQ(vertical.opacity(), 1);
    EXPECT_EQ(horizontal.opacity(), 1);
    // Now the delay runs out first and starts the fade, and the animation clock then completes it.
    // Swapping the two steps would leave the bars visible.
    clock.advance(std::chrono::milliseconds(OverlayScrollBar::hideDelayMs));
    animations.advance(std::chrono::milliseconds(OverlayScrollBar::fadeMs));
    EXPECT_EQ(vertical.opacity(), 0);
    EXPECT_EQ(horizontal.opacity(), 0);
}

// Saves one picture for each appearance to the temporary folder for a person to look at; no pixels
// are compared, so a failure here means that the images never arrived.
TEST_F(GraphPreviewViewTest, looks_right_in_light_and_dark) {
    ManualAnimationClock animations;
    showGraph(4);
    graph->expandNode(connections[0].asset.id,
                      {{addAsset("Child A", QSize(500, 300), FileType::image, QColor(40, 90, 160)), 0.7f},
                       {addAsset("Child B", QSize(300, 300), FileType::image, QColor(200, 60, 90)), 0.3f}},
                      false);
    // Images do not arrive on the manual clock, so this really waits until the centre and the
    // shown neighbours, the two children included, have theirs. Grabbing earlier could save nodes
    // without pictures.
    ASSERT_TRUE(waitUntil([this] {
        for (const GraphConnection &connection : graph->layout().connections()) {
            if (graph->nodeView(connection.asset.id)->image().isNull())
                return false;
        }
        return !graph->centerNode()->image().isNull();
    }));
    // Zooming out first and centring afterwards brings the expanded branch into the picture as
    // well.
    graph->setMagnification(0.6);
    graph->scrollToCanvasCenter();
    graph->setSelectedNodeID(connections[1].asset.id);
    graph->updateNodeSelection();
    settleAnimations();
    // The scrollers as a scroll shows them.
    graph->verticalScroller().flash();
    graph->horizontalScroller().flash();
    animations.advance(std::chrono::milliseconds(OverlayScrollBar::fadeMs));
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        graph->grab().save(QDir::temp().filePath(dark ? "tarvel-graph-dark.png" : "tarvel-graph-light.png"));
    }
    // The appearance is shared by the whole process, so it is set back to light for the tests that
    // follow.
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
} // namespace tarvel::test
