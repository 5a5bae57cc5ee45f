#pragma once

#include "platform/cancellationtoken.h"
#include "platform/scheduledcall.h"
#include "platform/uuid.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

class QPainter;

namespace tarvel {

class AssetThumbnailView;
class ScrubDiagnostics;

// Where one step of the tall-image scroll shows the page: the full image at the cell's width scrolls once
// from top to bottom at 100 points a second, with a position bar at the cell's right edge.
struct TallScrollGeometry {
    static constexpr double pointsPerSecond = 100;
    static constexpr double minimumDuration = 0.1; // seconds; a shorter scroll is not worth starting

    // The image's height at the view's width, the part of it the view shows (0 to 1) and the share of the
    // image that scrolls past.
    double scaledHeight = 0;
    double visibleFraction = 1;
    double travel = 0;
    double durationSeconds = 0;

    static TallScrollGeometry of(QSizeF view, QSizeF image);
    // The band of the image shown at `progress`, in unit coordinates (y downwards).
    QRectF sourceRect(double progress) const;
    // The position bar at `progress` in a view of `view`; empty when nothing scrolls.
    QRectF indicatorRect(QSizeF view, double progress) const;
};

// The tall-image hover of a grid cell: after the pointer has rested 0.3 s on a screenshot taller than its
// cell, the cell reads the whole image (on hoverDecodeThreads) and scrolls it once from top to bottom.
// Leaving the cell cancels it, its read included, and shows the cropped thumbnail again. A loaded image
// carries a never-reset generation and the asset's id, so one that arrives after the pointer left, or for
// another asset, is dropped.
class TallImageHoverScroll final : public QObject {
    Q_OBJECT

public:
    // Reads the whole image file, stopping soon once `cancellation` is cancelled; none when it cannot. Pool
    // thread.
    using ImageReader =
        std::function<std::optional<QImage>(const QString &path, const CancellationToken &cancellation)>;

    static constexpr int restDelayMs = 300;
    static constexpr int stepMs = 16;

    TallImageHoverScroll(AssetThumbnailView &cell, ScrubDiagnostics &diagnostics);
    ~TallImageHoverScroll() override;

    void setImageReader(ImageReader reader) { m_reader = std::move(reader); }

    // Hover entry on a tall cell: starts the scroll after the rest delay.
    void schedule();
    // Hover exit and reuse: cancels the wait, the load and the scroll.
    void end();

    // Draws the scrolling page and its position bar over the thumbnail.
    void paint(QPainter &painter, const QRectF &bounds) const;

    bool isActive() const { return m_isActive; }
    bool isWaiting() const { return m_restTimer.isPending(); }
    bool isScrolling() const { return m_stepTimer.isActive(); }
    bool hasFullImage() const { return !m_fullImage.isNull(); }
    double progress() const { return m_progress; }

    // One step of the scroll at `progress` (0 to 1).
    void render(double progress);

private:
    void start();
    void applyImage(quint64 generation, const Uuid &assetID, const std::optional<QImage> &image);
    void step();

    AssetThumbnailView &m_cell;
    ScrubDiagnostics &m_diagnostics;
    ImageReader m_reader;
    ScheduledCall m_restTimer;
    bool m_isActive = false;
    quint64 m_generation = 0; // of the newest load; never reset
    CancellationToken m_load; // cancelled when the hover ends
    QImage m_fullImage;
    TallScrollGeometry m_geometry;
    double m_progress = 0;
    bool m_isShown = false;
    QTimer m_stepTimer;
    QElapsedTimer m_scrollClock;
};

} // namespace tarvel
