// The graph's overlay scrollers: a vertical one over the right edge and a horizontal one over the bottom
// edge show which part of the canvas is on screen, follow every pan and zoom and move the view when dragged.
#include "browser/preview/graphpreviewview.h"

#include "browser/grid/overlayscrollbar.h"

#include <QScopedValueRollback>
#include <QWheelEvent>

#include <algorithm>

namespace tarvel {
namespace {

// The scrollers count in view points, not canvas units: at high magnification a canvas unit spans many
// points, and whole canvas units would make the knob and the view jump.
void showSpan(OverlayScrollBar &scroller, double hidden, double shown, double before) {
    scroller.setRange(0, qRound(std::max(hidden, 0.0)));
    scroller.setPageStep(qRound(shown));
    scroller.setValue(qRound(before));
}

} // namespace

void GraphPreviewView::makeScrollers(Clock &clock) {
    m_verticalScroller = new OverlayScrollBar(clock, this, Qt::Vertical);
    m_horizontalScroller = new OverlayScrollBar(clock, this, Qt::Horizontal);
    for (OverlayScrollBar *scroller : {m_verticalScroller, m_horizontalScroller}) {
        connect(scroller, &QScrollBar::valueChanged, this,
                [this, orientation = scroller->orientation()] { scrollerMoved(orientation); });
        scroller->installEventFilter(this);
    }
}

void GraphPreviewView::viewportChanged() {
    syncScrollers();
    update();
}

void GraphPreviewView::syncScrollers() {
    const QScopedValueRollback syncing(m_isSyncingScrollers, true);
    const QSizeF shown = m_scroll.viewSize();
    const double canvas = m_scroll.canvasSide() * magnification();
    const QPointF origin = m_scroll.visibleOrigin() * magnification();
    showSpan(*m_horizontalScroller, canvas - shown.width(), shown.width(), origin.x());
    // The bar's top is the canvas's top, and the canvas's y grows upwards.
    showSpan(*m_verticalScroller, canvas - shown.height(), shown.height(),
             canvas - shown.height() - origin.y());
    // Each leaves the bottom-right corner to the other, as the pair never overlaps.
    m_verticalScroller->keepToEdgeOf(size() - QSize(0, OverlayScrollBar::barWidth));
    m_horizontalScroller->keepToEdgeOf(size() - QSize(OverlayScrollBar::barWidth, 0));
    for (OverlayScrollBar *scroller : {m_verticalScroller, m_horizontalScroller}) {
        scroller->setVisible(scroller->maximum() > scroller->minimum());
        scroller->raise();
    }
}

void GraphPreviewView::scrollerMoved(Qt::Orientation orientation) {
    if (m_isSyncingScrollers)
        return;
    // Only the dragged axis moves: the other keeps its fraction of a point.
    QPointF origin = m_scroll.visibleOrigin();
    if (orientation == Qt::Horizontal) {
        origin.setX(m_horizontalScroller->value() / magnification());
    } else {
        const double canvas = m_scroll.canvasSide() * magnification();
        origin.setY((canvas - m_scroll.viewSize().height() - m_verticalScroller->value()) / magnification());
    }
    m_scroll.setVisibleOrigin(origin);
    viewportChanged();
}

bool GraphPreviewView::forwardScrollerWheel(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel || (watched != m_verticalScroller && watched != m_horizontalScroller))
        return false;
    // The wheel over a scroller does what it does over the canvas (Ctrl zooms at the pointer), not
    // QScrollBar's one-axis stepping.
    const auto *wheel = static_cast<QWheelEvent *>(event);
    QWheelEvent forwarded(static_cast<QWidget *>(watched)->mapTo(this, wheel->position()),
                          wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    wheelEvent(&forwarded);
    return true;
}

} // namespace tarvel
