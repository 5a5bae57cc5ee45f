/*
 * Shows one asset's picture in a grid cell, from the cache at first and then from a background
 * load. configure and later size changes build a Request, try the cache with it and start a
 * coroutine that replaces any load still running. The coroutine checks its token after each wait,
 * and a result is shown only while the cell still holds the asset it was loaded for. Pictures
 * arrive through showImage, which schedules a repaint; paintEvent then layers picture,
 * placeholder, hover effects, rings and badge.
 */
#include "browser/grid/assetthumbnailview.h"

#include "browser/grid/genericpicture.h"
#include "browser/grid/scrubdiagnostics.h"
#include "browser/grid/tallimagehoverscroll.h"
#include "browser/grid/videohoverscrub.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tarvel {
namespace {

// The duration badge: a dark plate 20 high, 12 wider than its text, 4 from the bottom-right corner.
constexpr double badgeHeight = 20;
constexpr double badgeInset = 4;
constexpr double badgeTextPadding = 12;
constexpr int maximumFullPixelSize = 2048;

QFont badgeFont() {
    return fonts::system(12, QFont::Medium);
}

// The radius shrinks with the inset so nested rings keep parallel corners: an inset of 1.5 leaves
// a radius of 2.5.
QPainterPath roundedRing(const QRectF &bounds, double inset) {
    QPainterPath path;
    const double radius = std::max(AssetThumbnailView::cornerRadius - inset, 0.0);
    path.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
    return path;
}

} // namespace

AssetThumbnailView::AssetThumbnailView(AssetGridServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_videoScrub(std::make_unique<VideoHoverScrub>(*this, ScrubDiagnostics::shared()))
    , m_tallHover(std::make_unique<TallImageHoverScroll>(*this, ScrubDiagnostics::shared())) {
    // Presses, drags and the pointer's position belong to the grid's document view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The rounded clip and a picture narrower than the cell leave pixels unpainted, so Qt must
    // still draw what lies behind.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

AssetThumbnailView::~AssetThumbnailView() {
    // loadThumbnail uses the cell's members after each wait, so its token is cancelled before they
    // go.
    m_loadingTask.cancel();
}

bool AssetThumbnailView::isTall(const Asset &asset) {
    // A height below 1 would break the division. By the limits below, 300 by 1000 (0.3) is tall,
    // while 400 by 1000 (exactly 0.4) and a width of 0 are not.
    if (asset.height < 1 || asset.fileType == FileType::video)
        return false;
    const double aspect = double(asset.width) / double(asset.height);
    return aspect > 0 && aspect < 0.4;
}

std::optional<int> AssetThumbnailView::sizeBucket(int size) {
    if (size < 1)
        return std::nullopt;
    // Integer division rounds down: 200 gives 3 * 64 = 192, and 30 gives 0, raised to 64.
    return std::max(size / 64 * 64, 64);
}

double AssetThumbnailView::devicePixelScale() const {
    // Until the window has a native handle its own ratio is not asked for; the primary screen's
    // stands in, and 2 where there is no screen.
    if (window() && window()->windowHandle())
        return window()->devicePixelRatioF();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

int AssetThumbnailView::requestedPixelSize(const Asset &asset, bool full) const {
    const double scale = devicePixelScale();
    const int pixelWidth = int(scale * width());
    const int pixelHeight = int(scale * height());
    const int longest = std::max(pixelWidth, pixelHeight);
    if (longest < 1 || !full)
        return std::max(longest, 0);
    const double aspect = double(asset.width) / double(std::max<qint64>(asset.height, 1));
    if (!(aspect > 0))
        return longest;
    // A cell of 150 by 150 at scale 2 is 300 pixels wide: a 400 by 2000 asset (0.2) asks for 300 /
    // 0.2 = 1500, and a 400 by 4000 one would need 3000 and is held to 2048.
    return std::clamp(int(std::lround(double(std::max(pixelWidth, 1)) / aspect)), 1, maximumFullPixelSize);
}

void AssetThumbnailView::configure(const Asset &asset, bool isSelected) {
    m_asset = asset;
    m_isSelected = isSelected;
    // Stops the load for the former content before anything of the new request is shown.
    m_loadingTask.cancel();
    m_loadFailedFor.reset();

    const bool full = isTall(asset);
    const int size = requestedPixelSize(asset, full);
    // Remembered before the grid sets the cell's frame: the resize that follows then loads again
    // only if it changes the bucket or the kind.
    m_lastRequestedBucket = sizeBucket(size);
    m_lastRequestedIsFull = full;
    const Request request{asset, full, size >= 1 ? size : 0};
    applyCachedThumbnail(request, m_lastRequestedBucket);
    startThumbnailLoad(request);

    m_durationText = asset.formattedDuration().value_or(QString());
    update();
}

// Cancels the load first, then ends the hover effects while the asset is still set, and only then
// clears the state. The asset and the image go together, because paintImage reads the asset
// whenever there is an image.
void AssetThumbnailView::prepareForReuse() {
    m_loadingTask.cancel();
    m_loadingTask = {};
    m_videoScrub->stop();
    m_tallHover->end();
    m_asset.reset();
    m_image = QImage();
    m_showsPlaceholder = false;
    m_loadFailedFor.reset();
    m_durationText.clear();
    m_isSelected = false;
    m_isHovered = false;
    // The suppression does not survive reuse; a grid still in a resize has to set it again.
    m_suppressSizeDrivenRefresh = false;
    m_lastRequestedBucket.reset();
    m_lastRequestedIsFull = false;
    update();
}

void AssetThumbnailView::setSelected(bool selected) {
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

// Tries three cached pictures in order: the drawing made for this size, the thumbnail of exactly
// this size, then the one at the file's own size if its longest side reaches the bucket. A request
// for 300 has bucket 256, so a cached side of 256 will do and one of 200 will not. Without a
// bucket the request's own size is the limit.
void AssetThumbnailView::applyCachedThumbnail(const Request &request, std::optional<int> bucket) {
    const Uuid &id = request.asset.id;
    const QString sizedKey = ThumbnailLoader::cacheKey(id, request.full, request.maxPixelSize, false);
    const QString baseKey = ThumbnailLoader::cacheKey(id, request.full, 0, false);
    const int required = bucket.value_or(request.maxPixelSize);
    const std::optional<QImage> drawn =
        drawsItself(request)
            ? m_services.thumbnailCache.image(ThumbnailLoader::drawingCacheKey(id, request.maxPixelSize))
            : std::nullopt;
    if (drawn) {
        showImage(*drawn);
    } else if (std::optional<QImage> exact = m_services.thumbnailCache.image(sizedKey)) {
        showImage(*exact);
    } else if (std::optional<QImage> larger = m_services.thumbnailCache.image(baseKey);
               larger && std::max(larger->width(), larger->height()) >= required) {
        showImage(*larger);
    }
    // With no match the former picture stays up until the load ends; the placeholder is for a cell
    // that has none at all.
    m_showsPlaceholder = m_image.isNull();
    update();
}

void AssetThumbnailView::showImage(const QImage &image) {
    m_image = image;
    m_showsPlaceholder = false;
    update();
}

void AssetThumbnailView::startThumbnailLoad(Request request) {
    m_loadingTask.cancel();
    // The request is captured by value, since the caller's copy is gone by the time the coroutine
    // resumes.
    m_loadingTask = startTask(this, [this, request](CancellationToken token) {
        return loadThumbnail(request, std::move(token));
    });
}

// Asks for the stored thumbnail first and, for a drawing it cannot serve, renders the file itself.
// Without a thumbnails directory it ends with no failure recorded, so loadThumbnailIfNeeded can
// try again.
QCoro::Task<void> AssetThumbnailView::loadThumbnail(Request request, CancellationToken token) {
    if (token.isCancelled())
        co_return;
    const std::optional<QUrl> folder = m_services.library.thumbnailsDirectory();
    if (!folder)
        co_return;
    const QString thumbnails = folder->toLocalFile();
    std::optional<QImage> image = co_await m_services.thumbnailLoader.loadThumbnail(
        request.asset.id, thumbnails, request.full, request.maxPixelSize, false);
    // The cell may have been reused or resized during the wait, and a newer load may already be
    // under way.
    if (token.isCancelled())
        co_return;
    if (!image && request.full) {
        // A tall asset whose full-length file is missing still has its regular thumbnail.
        image = co_await m_services.thumbnailLoader.loadThumbnail(request.asset.id, thumbnails, false,
                                                                  request.maxPixelSize, false);
        if (token.isCancelled())
            co_return;
    }
    // A drawing's stored thumbnail serves where it has the cell's pixels or all the drawing's own (a small
    // drawing's, which the cell does not enlarge); else it stands in while the cell shows nothing yet, and
    // the drawing is drawn for them.
    if (!drawsItself(request) ||
        (image && ThumbnailLoader::servesDrawing(*image, request.maxPixelSize, naturalSize(request.asset)))) {
        applyLoadedThumbnail(request.asset.id, image);
        co_return;
    }
    // A missing thumbnail is passed on too: the cell then shows the placeholder while the drawing
    // is made. A picture already there is left alone.
    if (m_image.isNull())
        applyLoadedThumbnail(request.asset.id, image);
    // Thumbnails the library is still to draw are not drawn here beside them: the grid asks again once the
    // library has drawn them (or could not).
    if (m_services.library.areThumbnailsLeftToDraw(request.asset.id))
        co_return;
    const std::optional<QUrl> file = m_services.library.assetFileURL(request.asset);
    if (!file)
        co_return;
    // Withdrawn with the request when the cell leaves the view or asks for another size.
    const std::optional<QImage> drawn = co_await m_services.thumbnailLoader.loadDrawing(
        request.asset.id, file->toLocalFile(), request.maxPixelSize, token);
    // A drawing that could not be made leaves the cell as it is, with the thumbnail or placeholder
    // set above.
    if (token.isCancelled() || !drawn || !m_asset || m_asset->id != request.asset.id)
        co_return;
    showImage(*drawn);
}

bool AssetThumbnailView::isDrawing(const Asset &asset) {
    return asset.fileType == FileType::svg || asset.fileType == FileType::pdf;
}

QSize AssetThumbnailView::naturalSize(const Asset &asset) {
    // The stored sizes are 64-bit; clamping keeps the narrowing to int from overflowing or going
    // negative.
    return QSize(int(std::clamp<qint64>(asset.width, 0, INT_MAX)), int(std::clamp<qint64>(asset.height, 0, INT_MAX)));
}

// Tall drawings and requests at the file's own size (0) are left to the stored thumbnails.
bool AssetThumbnailView::drawsItself(const Request &request) {
    return isDrawing(request.asset) && !request.full && request.maxPixelSize > 0;
}

void AssetThumbnailView::applyLoadedThumbnail(const Uuid &assetID, const std::optional<QImage> &image) {
    if (!m_asset || m_asset->id != assetID)
        return;
    if (image) {
        showImage(*image);
        return;
    }
    // loadThumbnailIfNeeded compares this with the current asset, so the record cannot hold back a
    // load for another one.
    m_loadFailedFor = assetID;
    m_showsPlaceholder = true;
    update();
}

void AssetThumbnailView::refreshThumbnailForCurrentSize() {
    if (m_suppressSizeDrivenRefresh || !m_asset)
        return;
    const bool full = isTall(*m_asset);
    const int size = requestedPixelSize(*m_asset, full);
    const std::optional<int> bucket = sizeBucket(size);
    // Small changes stay within a bucket: from 300 to 310 pixels both give 256 and nothing is
    // asked, while 320 starts a new bucket and a new load.
    if (bucket == m_lastRequestedBucket && full == m_lastRequestedIsFull)
        return;
    m_lastRequestedBucket = bucket;
    m_lastRequestedIsFull = full;
    const Request request{*m_asset, full, size};
    applyCachedThumbnail(request, bucket);
    startThumbnailLoad(request);
}

void AssetThumbnailView::loadThumbnailIfNeeded() {
    if (!m_asset)
        return;
    if (!m_image.isNull() || m_loadFailedFor == m_asset->id) {
        // A cell resized while the grid held its refreshes (a resize of the grid, the grid shown at another
        // width than it laid out at) still shows the picture for its former size: it catches up here, once
        // the grid lets it.
        refreshThumbnailForCurrentSize();
        return;
    }
    const bool full = isTall(*m_asset);
    const int size = requestedPixelSize(*m_asset, full);
    const Request request{*m_asset, full, size};
    applyCachedThumbnail(request, sizeBucket(size));
    // The cache may have filled the image just now. A load still running is left to finish, since
    // restarting it at every scroll step could keep it from ever ending.
    if (m_image.isNull() && !m_loadingTask.isRunning())
        startThumbnailLoad(request);
}

void AssetThumbnailView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refreshThumbnailForCurrentSize();
}

// ---- Hover ----

void AssetThumbnailView::hoverEntered() {
    m_isHovered = true;
    update();
    // Only a video scrubs and only a tall image scrolls; isTall excludes videos, so the two
    // effects never start together.
    if (m_asset && m_asset->fileType == FileType::video)
        m_videoScrub->prepare();
    else if (isTallImage())
        m_tallHover->schedule();
}

void AssetThumbnailView::hoverMoved(QPointF position) {
    if (m_asset && m_asset->fileType == FileType::video)
        m_videoScrub->handleMove(position.x());
}

void AssetThumbnailView::hoverExited() {
    m_isHovered = false;
    update();
    // Both are ended whatever the cell shows, so the exit does not depend on the asset being the
    // one that was entered.
    m_videoScrub->stop();
    m_tallHover->end();
}

// ---- Painting ----

QRectF AssetThumbnailView::imageSourceRect() const {
    const QRectF whole(QPointF(0, 0), m_image.size());
    if (!isTallImage() || width() <= 0 || height() <= 0)
        return whole;
    // The band at the top of the page whose proportions are the cell's, else the centre filling the cell.
    const double imageAspect = double(m_asset->width) / double(std::max<qint64>(m_asset->height, 1));
    // The asset's stored proportions decide, not the loaded picture's. An asset of 200 by 1000
    // (0.2) in a square cell (1.0) shows the top 0.2 / 1.0 = 20% of the picture's height.
    const double viewAspect = double(width()) / double(height());
    if (imageAspect < viewAspect)
        return QRectF(0, 0, whole.width(), whole.height() * std::min(imageAspect / viewAspect, 1.0));
    // The cell is narrower than the image here: the largest area with the cell's proportions is
    // cut from the middle. For a 300 by 1000 picture in a 50 by 200 cell that is 250 by 1000,
    // starting at x = 25.
    const QSizeF filled = QSizeF(size()).scaled(whole.size(), Qt::KeepAspectRatio);
    return QRectF(whole.center() - QPointF(filled.width() / 2, filled.height() / 2), filled);
}

// Reading m_asset needs no check once there is an image: images are set only while an asset is,
// and prepareForReuse clears both.
void AssetThumbnailView::paintImage(QPainter &painter) const {
    if (m_image.isNull())
        return;
    const QRectF bounds = rect();
    const QRectF source = imageSourceRect();
    if (isTallImage()) {
        painter.drawImage(bounds, m_image, source);
        return;
    }
    // A 16 by 16 icon in a 150 by 150 cell is first fitted to 150 by 150, then bounded to 16 by 16
    // below. A drawing with no stored size keeps the fitted one.
    QSizeF fitted = source.size().scaled(bounds.size(), Qt::KeepAspectRatio);
    // A drawing smaller than its cell shows at its own size: its stored thumbnail has no more pixels, and
    // enlarged a 16-pixel icon showed as blocks.
    if (const QSize natural = naturalSize(*m_asset); isDrawing(*m_asset) && !natural.isEmpty())
        fitted = fitted.boundedTo(fitted.scaled(QSizeF(natural), Qt::KeepAspectRatio));
    const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawImage(target, m_image, source);
}

void AssetThumbnailView::paintPlaceholder(QPainter &painter) const {
    if (!m_showsPlaceholder || !m_asset)
        return;
    GenericPicture::paint(painter, rect(), m_asset->fileType, devicePixelRatioF());
}

void AssetThumbnailView::paintRings(QPainter &painter) const {
    const QRectF bounds = rect();
    painter.setBrush(Qt::NoBrush);
    // Selection hides the hover ring. Each stroke is centred on its path, so the accent line
    // covers the outer pixel and the page line the next one; the hover ring, 2 wide at inset 1,
    // fills the same band.
    if (m_isSelected) {
        // An accent line separated from the image by a line of the page's colour.
        painter.setPen(QPen(colors::actionsPrimaryDefault().resolve(), 1));
        painter.drawPath(roundedRing(bounds, 0.5));
        painter.setPen(QPen(colors::pageBackground().resolve(), 1));
        painter.drawPath(roundedRing(bounds, 1.5));
    } else if (m_isHovered) {
        painter.setPen(QPen(QColor(0, 0, 0, 64), 2));
        painter.drawPath(roundedRing(bounds, 1));
    }
}

void AssetThumbnailView::paintDurationBadge(QPainter &painter) const {
    if (m_durationText.isEmpty())
        return;
    const QFont font = badgeFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_durationText);
    const double badgeWidth = textWidth + badgeTextPadding;
    // A text 30 wide gives a plate of 42 by 20; in a 150 by 150 cell it starts at x = 150 - 42 - 4
    // = 104 and y = 150 - 20 - 4 = 126.
    const QRectF plate(width() - badgeWidth - badgeInset, height() - badgeHeight - badgeInset, badgeWidth,
                       badgeHeight);
    QPainterPath path;
    path.addRoundedRect(plate, 4, 4);
    painter.fillPath(path, QColor(0, 0, 0, 179));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, m_durationText);
}

void AssetThumbnailView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), cornerRadius, cornerRadius);
    // Holds for everything painted below, so the hover effects are cut to the rounded corners as
    // well.
    painter.setClipPath(clip);

    paintImage(painter);
    paintPlaceholder(painter);
    m_videoScrub->paint(painter, rect());
    m_tallHover->paint(painter, rect());
    // Rings and badge come after the hover effects, which would otherwise paint over them.
    paintRings(painter);
    paintDurationBadge(painter);
}

} // namespace tarvel
