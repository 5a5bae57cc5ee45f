#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace tarvel {

// The graph's view onto its large canvas: which part of the canvas shows (the visible rectangle, in canvas
// units) at what magnification in a view of a given size, and the conversions between view points (y
// down) and canvas points (y up). A plain value: the graph view owns one and animates its origin.
class GraphScrollView final {
public:
    static constexpr double minMagnification = 0.3;
    static constexpr double maxMagnification = 18;
    static constexpr double minimumCanvasSide = 30000;

    QSizeF viewSize() const { return m_viewSize; }
    void setViewSize(QSizeF size) { m_viewSize = size; }
    double magnification() const { return m_magnification; }
    double canvasSide() const { return m_canvasSide; }
    void setCanvasSide(double side) { m_canvasSide = side; }
    QPointF visibleOrigin() const { return m_origin; }
    void setVisibleOrigin(QPointF origin) { m_origin = origin; }

    // The visible part of the canvas, in canvas units (the view's size over the magnification).
    QRectF visibleRect() const;
    QRectF canvasRect() const { return {0, 0, m_canvasSide, m_canvasSide}; }

    // Sets the magnification (clamped to the limits) so that `canvasPoint` stays where it shows.
    void setMagnification(double magnification, QPointF canvasPoint);
    // The visible origin kept inside the canvas.
    QPointF clampedOrigin(QPointF origin) const;
    // The origin that puts `canvasPoint` in the middle of the view.
    QPointF originCentering(QPointF canvasPoint) const;

    QPointF toCanvas(QPointF viewPoint) const;
    QPointF toView(QPointF canvasPoint) const;
    QRectF toView(const QRectF &canvasRect) const;
    // Canvas to view, for painting paths.
    QTransform canvasToView() const;

private:
    QSizeF m_viewSize;
    double m_magnification = 1;
    double m_canvasSide = minimumCanvasSide;
    QPointF m_origin; // the visible rectangle's lowest-left corner, in canvas units
};

} // namespace tarvel
