/*
 * Waits for the pointer to rest, reads the full image on a pool thread, then scrolls it through
 * the cell. schedule leads to start, whose result comes back to applyImage; that sets the geometry
 * and starts the step timer, and each step turns elapsed time into a progress for render. The
 * cell's repaint is expected to reach paint, which reads the state left by these. end can
 * interrupt any stage.
 */
#include "browser/grid/tallimagehoverscroll.h"

#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/hoverdecodethreads.h"
#include "browser/grid/scrubdiagnostics.h"
#include "library/librarymanager.h"
#include "media/imagedecoder.h"
#include "platform/poolrun.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvel {
namespace {

std::optional<QImage> readImage(const QString &path, const CancellationToken &cancellation) {
    Result<QImage> image = ImageDecoder::decode(path, 0, {}, cancellation);
    if (!image)
        return std::nullopt;
    return *image;
}

} // namespace

// A 1000 x 5000 image in a 200 x 300 view is 1000 high when scaled, so 700 points scroll past in 7
// seconds, with visibleFraction 0.3 and travel 0.7. Empty sizes keep the defaults, whose zero
// duration starts no scroll.
TallScrollGeometry TallScrollGeometry::of(QSizeF view, QSizeF image) {
    TallScrollGeometry geometry;
    if (image.width() <= 0 || view.width() <= 0 || view.height() <= 0)
        return geometry;
    geometry.scaledHeight = view.width() / image.width() * image.height();
    const double overflow = geometry.scaledHeight - std::min(view.height(), geometry.scaledHeight);
    geometry.durationSeconds = overflow / pointsPerSecond;
    geometry.visibleFraction = geometry.scaledHeight > 0 ? std::min(view.height() / geometry.scaledHeight, 1.0) : 1;
    geometry.travel = std::max(1 - geometry.visibleFraction, 0.0);
    return geometry;
}

// At progress 1 the band starts at travel and ends at the image's bottom, as the two fractions add
// up to 1.
QRectF TallScrollGeometry::sourceRect(double progress) const {
    return QRectF(0, travel * progress, 1, visibleFraction);
}

QRectF TallScrollGeometry::indicatorRect(QSizeF view, double progress) const {
    if (!(travel > 0))
        return {};
    // In a 200 x 300 view showing 0.3 of the image, the bar is 90 high and its top runs from 0 to
    // 210. The position uses the height after the 12-point minimum, so a lengthened bar still ends
    // at the bottom edge.
    const double height = std::max(visibleFraction * view.height(), 12.0);
    return QRectF(view.width() - 5, (view.height() - height) * progress, 3, height);
}

TallImageHoverScroll::TallImageHoverScroll(AssetThumbnailView &cell, ScrubDiagnostics &diagnostics)
    : m_cell(cell)
    , m_diagnostics(diagnostics)
    , m_reader(&readImage) {
    m_stepTimer.setInterval(stepMs);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &TallImageHoverScroll::step);
}

TallImageHoverScroll::~TallImageHoverScroll() {
    m_restTimer.cancel();
    // The pool task has its own copies of reader, path and token and may outlive this object; the
    // token tells it to stop.
    m_load.cancel();
}

void TallImageHoverScroll::schedule() {
    m_restTimer.cancel();
    m_restTimer = m_cell.services().clock.callAfter(std::chrono::milliseconds(restDelayMs), this, [this] {
        // Asked again after the delay, as the cell may have changed meanwhile.
        if (m_cell.isHovered() && m_cell.isTallImage() && !m_isActive)
            start();
    });
}

void TallImageHoverScroll::start() {
    const std::optional<Asset> &asset = m_cell.asset();
    if (!asset || !m_cell.isTallImage())
        return;
    // Stays set even when no file or image turns up, so schedule starts nothing more until end
    // clears it.
    m_isActive = true;
    const std::optional<QUrl> file = m_cell.services().library.assetFileURL(*asset);
    if (!file)
        return;
    const quint64 generation = ++m_generation;
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // The id is copied because `asset` refers into the cell, which may show another asset by the
    // time the read ends.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, assetID = asset->id] {
        applyImage(generation, assetID, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(
        runOnPool(&hoverDecodeThreads(),
                  [reader = m_reader, path = file->toLocalFile(), load = m_load]() -> std::optional<QImage> {
                      // A hover that ended before the load's turn wants it no more.
                      if (load.isCancelled())
                          return std::nullopt;
                      return reader(path, load);
                  }));
}

void TallImageHoverScroll::applyImage(quint64 generation, const Uuid &assetID, const std::optional<QImage> &image) {
    // A load for an earlier hover, or for an asset the cell no longer shows, is dropped.
    if (generation != m_generation || !m_isActive || !m_cell.asset() || m_cell.asset()->id != assetID || !image)
        return;
    m_fullImage = *image;
    m_geometry = TallScrollGeometry::of(m_cell.size(), m_fullImage.size());
    // 0.1 seconds is 10 points of overflow. At or below that m_isShown stays false, and paint
    // leaves the thumbnail alone.
    if (m_geometry.durationSeconds <= TallScrollGeometry::minimumDuration)
        return;
    m_scrollClock.start();
    m_stepTimer.start();
    render(0);
}

void TallImageHoverScroll::step() {
    const double elapsed = double(m_scrollClock.nsecsElapsed()) / 1e9;
    // Taken from the clock, not from counted ticks, so late ticks skip ahead without lengthening
    // the scroll: 3.5 of 7 seconds is 0.5. applyImage has ruled out a zero duration.
    const double progress = std::min(elapsed / m_geometry.durationSeconds, 1.0);
    render(progress);
    if (progress >= 1)
        m_stepTimer.stop();
}

void TallImageHoverScroll::render(double progress) {
    if (m_fullImage.isNull())
        return;
    QElapsedTimer timer;
    timer.start();
    m_progress = progress;
    m_isShown = true;
    // repaint draws before it returns, unlike update, so the timer covers the drawing; the
    // progress must be set by then.
    m_cell.repaint();
    const std::optional<Asset> &asset = m_cell.asset();
    m_diagnostics.logRenderSlow(asset ? asset->name : QStringLiteral("unknown"), double(timer.nsecsElapsed()) / 1e6,
                                m_cell.size(), m_fullImage.size());
}

void TallImageHoverScroll::end() {
    m_restTimer.cancel();
    m_load.cancel();
    // A cancelled token would make the next hover's read give up at once, so that hover needs a
    // new one.
    m_load = CancellationToken();
    m_stepTimer.stop();
    m_isActive = false;
    m_isShown = false;
    m_fullImage = QImage();
    m_progress = 0;
    m_cell.update();
}

void TallImageHoverScroll::paint(QPainter &painter, const QRectF &bounds) const {
    if (!m_isShown || m_fullImage.isNull())
        return;
    const QRectF unit = m_geometry.sourceRect(m_progress);
    // Unit fractions become image pixels: halfway through a 1000 x 5000 image with travel 0.7, the
    // band starts at 1750 and is 1500 high.
    const QRectF source(0, unit.y() * m_fullImage.height(), m_fullImage.width(), unit.height() * m_fullImage.height());
    painter.drawImage(bounds, m_fullImage, source);
    const QRectF bar = m_geometry.indicatorRect(bounds.size(), m_progress).translated(bounds.topLeft());
    if (bar.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(bar, 1.5, 1.5);
    painter.fillPath(path, QColor(255, 255, 255, 153)); // white at 60 %, on any appearance
}

} // namespace tarvel
