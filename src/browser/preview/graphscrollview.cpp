/*
 * Maps between a view whose y runs down and a canvas whose y runs up, using one origin, one
 * magnification and the view's height. Every conversion reads these current values, so callers set
 * the view size first and convert again after each change.
 */
#include "browser/preview/graphscrollview.h"

#include <algorithm>

namespace tarvel {

QRectF GraphScrollView::visibleRect() const {
    return {m_origin, QSizeF(m_viewSize.width() / m_magnification, m_viewSize.height() / m_magnification)};
}

void GraphScrollView::setMagnification(double magnification, QPointF canvasPoint) {
    // Taken before the magnification changes, since toView depends on it. With origin x 100 at
    // magnification 1, canvas x 300 shows at 200; at 2 the origin becomes 300 - 200 / 2 = 200, and
    // the point still shows at 200.
    const QPointF shownAt = toView(canvasPoint);
    m_magnification = std::clamp(magnification, minMagnification, maxMagnification);
    m_origin = QPointF(canvasPoint.x() - shownAt.x() / m_magnification,
                       canvasPoint.y() - (m_viewSize.height() - shownAt.y()) / m_magnification);
}

QPointF GraphScrollView::clampedOrigin(QPointF origin) const {
    const QSizeF visible = visibleRect().size();
    // std::clamp needs an upper bound no lower than the lower one; the inner max ensures it when
    // the view shows more than the whole canvas, and the origin is then 0.
    return {std::clamp(origin.x(), 0.0, std::max(m_canvasSide - visible.width(), 0.0)),
            std::clamp(origin.y(), 0.0, std::max(m_canvasSide - visible.height(), 0.0))};
}

QPointF GraphScrollView::originCentering(QPointF canvasPoint) const {
    const QSizeF visible = visibleRect().size();
    return {canvasPoint.x() - visible.width() / 2, canvasPoint.y() - visible.height() / 2};
}

QPointF GraphScrollView::toCanvas(QPointF viewPoint) const {
    return {m_origin.x() + viewPoint.x() / m_magnification,
            m_origin.y() + (m_viewSize.height() - viewPoint.y()) / m_magnification};
}

QPointF GraphScrollView::toView(QPointF canvasPoint) const {
    return {(canvasPoint.x() - m_origin.x()) * m_magnification,
            m_viewSize.height() - (canvasPoint.y() - m_origin.y()) * m_magnification};
}

QRectF GraphScrollView::toView(const QRectF &canvasRect) const {
    // The y flip swaps top and bottom, which would leave a negative height without normalized().
    return QRectF(toView(canvasRect.topLeft()), toView(canvasRect.bottomRight())).normalized();
}

QTransform GraphScrollView::canvasToView() const {
    QTransform transform;
    // QTransform applies the last call first: shift by the origin, scale and flip, then move down
    // by the view's height, matching toView.
    transform.translate(0, m_viewSize.height());
    transform.scale(m_magnification, -m_magnification);
    transform.translate(-m_origin.x(), -m_origin.y());
    return transform;
}

} // namespace tarvel
