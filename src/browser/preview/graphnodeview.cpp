/*
 * Paints one node and turns the mouse gestures handed to it into callbacks. Construction starts a
 * thumbnail load whose result arrives through the image setter, which also drops the scaled copy
 * that painting rebuilds when needed. Painting converts the canvas frame to view points through
 * the scroll view. Press, move and release share a stored start point and frame, by which a click
 * is told from a drag. A new node has an alpha of 0 and paints nothing until that is raised.
 */
#include "browser/preview/graphnodeview.h"

#include "browser/preview/graphscrollview.h"
#include "design/iconlibrary.h"
#include "library/librarymanager.h"
#include "library/thumbnailloader.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvel {

GraphNodeView::GraphNodeView(const Asset &asset, LibraryManager &library, ThumbnailLoader &loader, QObject *parent)
    : QObject(parent)
    , m_assetID(asset.id)
    , m_library(library)
    , m_loader(loader) {
    loadThumbnail(asset);
}

// A resumed load reads this node's members, so it is cancelled as the node goes away.
GraphNodeView::~GraphNodeView() { m_thumbnailTask.cancel(); }

void GraphNodeView::loadThumbnail(const Asset &asset) {
    // Cancelling comes first so that the old load's token keeps its result from replacing the
    // placeholder or the new image.
    m_thumbnailTask.cancel();
    setImage({});
    m_thumbnailTask = startTask(this, [this, asset](CancellationToken token) {
        return fetchThumbnail(asset, std::move(token));
    });
}

// Both parameters are taken by value because they are used after the co_await, when the caller's
// objects may be gone.
QCoro::Task<void> GraphNodeView::fetchThumbnail(Asset asset, CancellationToken token) {
    const std::optional<QUrl> folder = m_library.thumbnailsDirectory();
    if (!folder)
        co_return; // no library open: the placeholder stays
    // The small thumbnail at its stored size, shared with the grid through the loader's cache.
    const std::optional<QImage> image =
        co_await m_loader.loadThumbnail(asset.id, folder->toLocalFile(), false, 0, true);
    // The token is tested after the wait, since the load may have been cancelled meanwhile. A load
    // without a result leaves the placeholder, and a thumbnail of an asset other than the node's
    // own is discarded.
    if (token.isCancelled() || !image || asset.id != m_assetID)
        co_return;
    setImage(*image);
}

void GraphNodeView::setImage(const QImage &image) {
    m_image = image;
    // The scaled copy is checked only by its size when painting, so a new image shown at the same
    // size would otherwise still appear as the old one.
    m_scaledImage = {};
    if (onImageChanged)
        onImageChanged();
}

QRectF GraphNodeView::imageRect(const QRectF &frame, QSizeF imageSize) {
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return frame;
    // The smaller ratio makes both sides fit: an image of 200 by 100 in a frame of 90 by 90 scales
    // by 0.45 to 90 by 45, with 22.5 units free above and below.
    const double scale = std::min(frame.width() / imageSize.width(), frame.height() / imageSize.height());
    const QSizeF fitted = imageSize * scale;
    return {frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

QRectF GraphNodeView::displayedImageRect() const {
    // The placeholder symbol is square.
    const QSizeF size = m_image.isNull() ? QSizeF(1, 1) : QSizeF(m_image.size());
    const QRectF rect = imageRect(m_frame, size);
    return rect.isEmpty() ? m_frame : rect;
}

void GraphNodeView::setSelected(bool selected) { m_isSelected = selected; }

bool GraphNodeView::applyBorderWidth(double magnification) {
    // The width is in canvas units: a magnification of 0.5 gives 2, which is one point on screen.
    // From 2 upwards it stays at 0.5, so at 4 the ring shows two points wide. Magnifications near
    // zero get a fixed width instead of a division by almost nothing.
    const double width = magnification > 0.0001 ? std::max(1 / magnification, 0.5) : 10000;
    if (std::abs(m_borderWidth - width) <= 0.001)
        return false;
    m_borderWidth = width;
    return true;
}

double GraphNodeView::ringRadius(QSizeF size, double inset) {
    // An inset of 1 gives a radius of 3, and one of 4 or more gives square corners. Half the
    // shorter side is the other limit, so a box of 6 by 20 gets at most 3.
    return std::min(std::max(std::min(size.width(), size.height()) / 2, 0.0), std::max(cornerRadius - inset, 0.0));
}

void GraphNodeView::paint(QPainter &painter, const GraphScrollView &scroll, const GraphNodePalette &palette) {
    if (m_alpha <= 0)
        return;
    const double magnification = scroll.magnification();
    const QRectF shown = scroll.toView(displayedImageRect());
    painter.save();
    painter.setOpacity(m_alpha);
    QPainterPath mask;
    // The radius is worked out in canvas units and then scaled, so the corners grow with the node:
    // 4 units become 8 points at a magnification of 2.
    mask.addRoundedRect(shown, ringRadius(shown.size() / magnification, 0) * magnification,
                        ringRadius(shown.size() / magnification, 0) * magnification);
    if (m_image.isNull()) {
        if (const std::optional<Icon> photo = IconLibrary::shared().templateIcon(QStringLiteral("photo")))
            IconLibrary::shared().paint(painter, shown.adjusted(shown.width() / 4, shown.height() / 4,
                                                                -shown.width() / 4, -shown.height() / 4),
                                        *photo, palette.placeholder);
    } else {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        // Sized in device pixels to stay sharp: 90 points at a ratio of 2 need 180 pixels. A side
        // that rounds to zero is raised to one pixel.
        const QSize pixels = (shown.size() * ratio).toSize().expandedTo(QSize(1, 1));
        if (m_scaledImage.size() != pixels) {
            // Scaled once per size, not per frame: panning repaints every visible node.
            m_scaledImage = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            // Without the ratio the pixmap would be drawn at its pixel size, twice too large at a
            // ratio of 2.
            m_scaledImage.setDevicePixelRatio(ratio);
        }
        painter.setClipPath(mask, Qt::IntersectClip);
        painter.drawPixmap(shown.topLeft(), m_scaledImage);
        painter.setClipping(false);
    }
    if (m_isSelected) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const double outerWidth = m_borderWidth;
        const double innerWidth = m_borderWidth;
        const auto ring = [&](double inset, double width, const QColor &color) {
            const QRectF canvasRect = displayedImageRect().adjusted(inset, inset, -inset, -inset);
            const QRectF rect = scroll.toView(canvasRect);
            const double radius = ringRadius(canvasRect.size(), inset) * magnification;
            painter.setPen(QPen(color, width * magnification));
            painter.drawRoundedRect(rect, radius, radius);
        };
        // A pen is centred on its path, so an inset of half the width puts the ring's outer edge
        // on the image's edge. With a width of 1 the outer ring covers 0 to 1 and the inner one 1
        // to 2.
        ring(outerWidth / 2, outerWidth, palette.outerRing);
        ring(outerWidth + innerWidth / 2, innerWidth, palette.innerRing);
    }
    painter.restore();
}

void GraphNodeView::mousePressed(QPointF canvasPoint, QPointF viewPoint) {
    if (onRequestFocus)
        onRequestFocus();
    if (pans()) {
        if (onPanEvent)
            onPanEvent(GraphPanPhase::began, viewPoint);
        return;
    }
    m_dragStartPoint = canvasPoint;
    m_dragStartFrame = m_frame;
    m_isDragging = false;
}

void GraphNodeView::mouseDragged(QPointF canvasPoint, QPointF viewPoint) {
    if (pans()) {
        if (onPanEvent)
            onPanEvent(GraphPanPhase::changed, viewPoint);
        return;
    }
    if (!m_dragStartPoint || !m_dragStartFrame)
        return;
    // Measured from the press, not from the last move, so the reported frame is the starting frame
    // plus the whole movement and rounding does not add up.
    const QPointF delta = canvasPoint - *m_dragStartPoint;
    // A move of (1, 1) is about 1.4 units and still counts as a click, while (2, 0) starts a drag.
    // Once started, the drag goes on even if the pointer returns close to where it began.
    if (!m_isDragging && std::hypot(delta.x(), delta.y()) < dragThreshold)
        return;
    m_isDragging = true;
    // The node's own frame is not changed here; the wanted one is only reported.
    if (onDrag)
        onDrag(m_assetID, m_dragStartFrame->translated(delta));
}

void GraphNodeView::mouseReleased(QPointF viewPoint, int clickCount) {
    if (pans()) {
        if (onPanEvent)
            onPanEvent(GraphPanPhase::ended, viewPoint);
        return;
    }
    // The callbacks may change the graph; the gesture's state is read first.
    const bool wasDragging = std::exchange(m_isDragging, false);
    m_dragStartPoint.reset();
    m_dragStartFrame.reset();
    // A release that ends a drag does not also select. Otherwise a count of 2 activates and any
    // other count selects, so releases counted 1 and then 2 select first and activate second.
    if (wasDragging) {
        if (onDragEnd)
            onDragEnd(m_assetID);
    } else if (clickCount == 2) {
        if (onActivate)
            onActivate(m_assetID);
    } else if (onSelect) {
        onSelect(m_assetID);
    }
}

void GraphNodeView::rightMousePressed() {
    if (onRightClick)
        onRightClick(m_assetID);
}

} // namespace tarvel
