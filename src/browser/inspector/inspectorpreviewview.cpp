#include "browser/inspector/inspectorpreviewview.h"

#include "browser/grid/genericpicture.h"
#include "browser/inspector/navigationbadgeview.h"
#include "browser/inspector/previewplaybutton.h"
#include "browser/videoplaybackfailurelog.h"
#include "design/tokencolors.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "media/videoplayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

constexpr int navigationBadgeInset = 8;
// The thumbnail loader decodes to multiples of this, rounded down (thumbnailloader.cpp).
constexpr int thumbnailDecodeStep = 64;
constexpr double errorInset = 10;

// width / height for the height rule: images more than 2.5 times as tall as wide count as at most 3000
// pixels tall, and nothing is narrower than 1:100.
double aspectRatio(const Asset &asset) {
    if (asset.width < 1 || asset.height < 1)
        return 1;
    const double width = double(asset.width);
    double ratio = width / double(asset.height);
    if (ratio > 0 && ratio < 0.4)
        ratio = width / std::min(double(asset.height), InspectorPreviewView::tallImageHeightCap);
    return std::max(ratio, 0.01);
}

} // namespace

InspectorPreviewView::InspectorPreviewView(AssetGridServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_playButton(new PreviewPlayButton(this)) {
    setFixedHeight(int(maxHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_playButton->hide();
    connect(m_playButton, &PreviewPlayButton::clicked, this, [this] { togglePlayback(); });
}

InspectorPreviewView::~InspectorPreviewView() {
    m_thumbnailTask.cancel();
    if (m_player)
        m_player->pause();
}

void InspectorPreviewView::configure(const Asset &asset) { configure(asset, 0, 1); }

void InspectorPreviewView::configure(const Asset &asset, int index, int total) {
    const bool sameAsset = m_asset && m_asset->id == asset.id;
    m_asset = asset;
    if (!sameAsset) {
        m_thumbnailTask.cancel();
        tearDownPlayer();
        m_thumbnail = QImage();
        m_requestedPixelSize = 0;
        m_playerError.clear();
        m_playButton->setShowsPause(false);
    }
    m_assetAspectRatio = aspectRatio(asset);
    setHeightConstant(ruleHeight());
    if ((m_thumbnail.isNull() && !(sameAsset && m_thumbnailTask.isRunning())) ||
        wantedPixelSize() > m_requestedPixelSize)
        startThumbnailLoad();
    m_playButton->setVisible(asset.fileType == FileType::video);
    showBadge(index, total);
    update();
}

// ---- Height ----

double InspectorPreviewView::ruleHeight() const {
    if (width() <= 0)
        return maxHeight;
    const double ratio = m_assetAspectRatio > 0 ? m_assetAspectRatio : 1;
    return std::min(width() / ratio, maxHeight);
}

void InspectorPreviewView::setHeightConstant(double height) {
    m_heightConstant = height;
    setFixedHeight(int(std::lround(height)));
}

void InspectorPreviewView::updateHeightConstraint() {
    if (isLayoutFrozen) {
        if (frozenHeight)
            setHeightConstant(*frozenHeight);
        return;
    }
    if (width() <= 0)
        return;
    // Half a pixel of slack lets repeated layout passes settle.
    const double height = ruleHeight();
    if (std::abs(m_heightConstant - height) > 0.5)
        setHeightConstant(height);
}

void InspectorPreviewView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateHeightConstraint();
    // A box grown past the pixels last asked for (the pane widened, the first layout) asks again.
    if (m_asset && wantedPixelSize() > m_requestedPixelSize)
        startThumbnailLoad();
    m_playButton->move((width() - m_playButton->width()) / 2, (height() - m_playButton->height()) / 2);
    if (m_navigationBadge)
        m_navigationBadge->move(width() - navigationBadgeInset - m_navigationBadge->width(),
                                navigationBadgeInset);
}

// ---- Badge ----

void InspectorPreviewView::showBadge(int index, int total) {
    m_shouldShowBadge = total > 1;
    if (!m_shouldShowBadge) {
        if (m_navigationBadge)
            m_navigationBadge->hide();
        return;
    }
    if (!m_navigationBadge)
        m_navigationBadge = new NavigationBadgeView(this);
    m_navigationBadge->update(index, total);
    m_navigationBadge->move(width() - navigationBadgeInset - m_navigationBadge->width(),
                            navigationBadgeInset);
    m_navigationBadge->raise();
    m_navigationBadge->setVisible(!isInPreviewMode);
}

// ---- Thumbnail ----

int InspectorPreviewView::wantedPixelSize() const {
    // Before its first layout the box has no width yet; it is then taken as wide as it is tall at most.
    const double side = width() > 0 ? std::max(width(), height()) : maxHeight;
    const int pixels = int(std::ceil(side * devicePixelRatioF()));
    return (pixels + thumbnailDecodeStep - 1) / thumbnailDecodeStep * thumbnailDecodeStep;
}

void InspectorPreviewView::startThumbnailLoad() {
    const Uuid id = m_asset->id;
    const int pixelSize = wantedPixelSize();
    m_requestedPixelSize = pixelSize;
    m_thumbnailTask.cancel();
    // The copy at this size shows at once when the cache holds it, so a selection change paints it in the
    // same frame. Else the largest copy it holds stands in (the grid's, sized for a cell) until the sharp
    // one is decoded: taken as the answer, it left the preview blurred for good.
    const std::optional<QImage> exact =
        m_services.thumbnailCache.image(isDrawing() ? ThumbnailLoader::drawingCacheKey(id, pixelSize)
                                                    : ThumbnailLoader::cacheKey(id, false, pixelSize, false));
    if (exact) {
        m_thumbnail = *exact;
        update();
        return;
    }
    if (m_thumbnail.isNull()) {
        if (std::optional<QImage> smaller = m_services.thumbnailCache.image(ThumbnailLoader::cacheKey(id, false, 0, true)))
            m_thumbnail = *smaller;
    }
    m_thumbnailTask = startTask(this, [this, id, pixelSize](CancellationToken token) {
        return loadThumbnail(id, pixelSize, std::move(token));
    });
}

QCoro::Task<void> InspectorPreviewView::loadThumbnail(Uuid assetID, int pixelSize, CancellationToken token) {
    const std::optional<QUrl> folder = m_services.library.thumbnailsDirectory();
    if (!folder || token.isCancelled())
        co_return;
    const std::optional<QImage> image = co_await m_services.thumbnailLoader.loadThumbnail(
        assetID, folder->toLocalFile(), false, pixelSize, false);
    // A late result for an asset no longer shown (or a cancelled request) is dropped.
    if (token.isCancelled() || !m_asset || m_asset->id != assetID)
        co_return;
    // A drawing's stored thumbnail serves where it has the box's pixels; else it stands in while the box
    // shows nothing yet, and the drawing is drawn for them: made at a small drawing's natural size, the
    // thumbnail showed it as blocks.
    // Thumbnails the library is still to draw are not drawn here beside them: the inspector shows the asset
    // again once the library has drawn them.
    const bool drawsIt = isDrawing() && !(image && ThumbnailLoader::covers(*image, pixelSize)) &&
                         !m_services.library.areThumbnailsLeftToDraw(assetID);
    if (image && (!drawsIt || m_thumbnail.isNull())) {
        m_thumbnail = *image;
        update();
    }
    const std::optional<QUrl> file = drawsIt ? m_services.library.assetFileURL(*m_asset) : std::nullopt;
    if (!file)
        co_return;
    const std::optional<QImage> drawing =
        co_await m_services.thumbnailLoader.loadDrawing(assetID, file->toLocalFile(), pixelSize, token);
    if (token.isCancelled() || !drawing || !m_asset || m_asset->id != assetID)
        co_return;
    m_thumbnail = *drawing;
    update();
}

bool InspectorPreviewView::isDrawing() const {
    return m_asset && (m_asset->fileType == FileType::svg || m_asset->fileType == FileType::pdf);
}

// ---- Playback ----

void InspectorPreviewView::togglePlayback() {
    if (!m_asset || m_asset->fileType != FileType::video)
        return;
    if (m_isPlaying) {
        m_player->pause();
        setPlaying(false);
        return;
    }
    if (!m_player)
        makePlayer();
    if (!m_player)
        return;
    m_playerError.clear();
    m_player->play();
    setPlaying(true);
}

void InspectorPreviewView::setPlaying(bool playing) {
    m_isPlaying = playing;
    m_playButton->setShowsPause(playing);
}

void InspectorPreviewView::makePlayer() {
    const std::optional<QUrl> file = m_services.library.assetFileURL(*m_asset);
    if (!file)
        return;
    m_player = new VideoPlayer(VideoPlayer::Sound::played, this);
    // Everything the player reports is tied to this player: tearDownPlayer disconnects it, so nothing of
    // an asset no longer shown arrives late.
    // The player also reports an empty frame (at the end of the video): the last picture stays.
    connect(m_player, &VideoPlayer::frameArrived, this, [this](const QImage &frame) {
        if (frame.isNull())
            return;
        m_videoFrame = frame;
        update();
    });
    connect(m_player, &VideoPlayer::failed, this, [this] {
        m_playerError = VideoPlayer::failureText;
        setPlaying(false);
        update();
    });
    connect(m_player, &VideoPlayer::mediaEnded, this, &InspectorPreviewView::playerDidFinishPlaying);
    logPlaybackFailures(*m_player, *file);
    m_player->setSource(*file);
}

void InspectorPreviewView::playerDidFinishPlaying() {
    // No loop: back at the start, paused, until the user plays again.
    m_player->setPosition(0);
    m_player->pause();
    setPlaying(false);
}

void InspectorPreviewView::tearDownPlayer() {
    if (m_player) {
        m_player->disconnect(this);
        m_player->pause();
        m_player->deleteLater();
        m_player = nullptr;
    }
    m_videoFrame = QImage();
    m_isPlaying = false;
}

// ---- Painting and clicks ----

void InspectorPreviewView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(box);
    painter.fillPath(box, colors::actionsSecondaryDefault().resolve());

    const QImage &picture = m_videoFrame.isNull() ? m_thumbnail : m_videoFrame;
    if (!picture.isNull()) {
        // Fitted inside the box, never cropped.
        const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, picture);
    } else if (m_asset) {
        // No picture yet, or none to be had (the thumbnail missing, the drawing too costly to draw): the
        // generic picture the grid's cell shows.
        GenericPicture::paint(painter, QRectF(rect()), m_asset->fileType, devicePixelRatioF());
    }
    if (!m_playerError.isEmpty()) {
        const QRectF band(0, height() / 2.0 + PreviewPlayButton::side / 2.0 + 4, width(),
                          height() / 2.0 - PreviewPlayButton::side / 2.0 - 4);
        painter.fillRect(band, QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
        painter.drawText(band.adjusted(errorInset, 4, -errorInset, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         m_playerError);
    }
}

void InspectorPreviewView::mouseDoubleClickEvent(QMouseEvent *event) {
    emit didDoubleClick();
    event->accept();
}

} // namespace tarvel
