#include "browser/preview/previewcontentview.h"

#include "browser/grid/assetgridservices.h"
#include "browser/preview/previewcontentviewdelegate.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewvideoplayer.h"
#include "design/appiconbutton.h"
#include "design/design.h"
#include "library/librarymanager.h"
#include "media/videoplayer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tarvel {

namespace {

constexpr int playButtonBottomInset = 24;

bool isZoomInKey(int key) { return key == Qt::Key_Equal || key == Qt::Key_Plus; }

} // namespace

PreviewContentView::PreviewContentView(AssetGridServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_scrollView(new QScrollArea(this))
    , m_containerView(new QWidget)
    , m_imageView(new PreviewImageView(m_containerView))
    , m_errorLabel(new QLabel(this))
    , m_playButton(new AppIconButton(QStringLiteral("play.fill"), QString(), AppIconButtonVariant::secondary,
                                     AppIconButtonSize::large, this))
    , m_imageLoader(new PreviewImageLoader(services, this)) {
    setObjectName(QStringLiteral("PreviewContentView"));
    // The view takes the keyboard as a whole, by Tab or a click anywhere on it; its scroll area only
    // moves the picture.
    setFocusPolicy(Qt::StrongFocus);
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->viewport()->setAutoFillBackground(false);
    // Thin scrollers in a grey that reads on light and dark pages alike, not the desktop style's arrows.
    m_scrollView->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
        "QScrollBar:horizontal { height: 8px; background: transparent; margin: 2px; }"
        "QScrollBar::handle { background: rgba(128, 128, 128, 140); border-radius: 2px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    m_scrollView->setWidget(m_containerView);
    m_containerView->setAutoFillBackground(false); // after setWidget, which turns the fill on
    // Ctrl with the wheel zooms; the canvas sees only plain scrolling.
    m_scrollView->viewport()->installEventFilter(this);

    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    m_playButton->setToolTip(tr("Play or Pause (Space)"));
    m_playButton->hide();
    connect(m_playButton, &PaintedButton::clicked, this, &PreviewContentView::togglePlayback);

    connect(m_imageLoader, &PreviewImageLoader::pictureReady, this, &PreviewContentView::applyPicture);
    // Said even over the thumbnail: a blurred picture that never sharpens would hide that the file is gone.
    connect(m_imageLoader, &PreviewImageLoader::failed, this, &PreviewContentView::showError);
}

PreviewContentView::~PreviewContentView() {
    removeEventMonitors();
    m_player.reset();
}

// ---- Content ----

void PreviewContentView::showAsset(const Asset &asset) {
    m_currentAsset = asset;
    m_player.reset();
    m_currentZoom = 1;
    m_picture = {};
    m_imageView->setImage({});
    m_errorLabel->hide();
    if (asset.fileType == FileType::video)
        showVideo(asset);
    else
        showImage(asset);
    updatePlayButton();
    updateCursor();
}

void PreviewContentView::showImage(const Asset &asset) {
    // At first the view shows no more of the picture than its own height: of a tall page, that much
    // comes first.
    m_imageLoader->load(asset, fittedPixelSize(), int(std::ceil(height() * devicePixelRatioF())));
    updateImageLayout();
}

void PreviewContentView::showVideo(const Asset &asset) {
    // The poster frame (the video's thumbnail) shows at once, as a picture's thumbnail does, while the player
    // opens the file: until its first frame, 261 to 1,010 ms after Return, the preview showed nothing new.
    m_imageLoader->loadThumbnailOnly(asset);
    // Every path to the file goes through the library, which refuses one that leads out of its folder.
    const std::optional<QUrl> file = m_services.library.assetFileURL(asset);
    if (!file) {
        showError(tr("The file of this asset is not in the library."));
        return;
    }
    m_player = std::make_unique<PreviewVideoPlayer>(*file);
    connect(m_player.get(), &PreviewVideoPlayer::frameReady, this,
            [this](const QImage &frame, QSize videoSize) {
                // A poster frame still being loaded would cover the video.
                if (m_picture.quality != PreviewPicture::Quality::full)
                    m_imageLoader->cancel();
                applyPicture({frame, videoSize, PreviewPicture::Quality::full});
            });
    connect(m_player.get(), &PreviewVideoPlayer::playingChanged, this, &PreviewContentView::updatePlayButton);
    connect(m_player.get(), &PreviewVideoPlayer::failed, this, [this](const QString &message) {
        m_imageLoader->cancel(); // the message alone, with no poster frame arriving under it
        showError(message);
        updatePlayButton();
    });
    m_player->play();
}

void PreviewContentView::clearContent() {
    m_player.reset();
    m_imageLoader->cancel();
    m_imageView->setImage({});
    m_picture = {};
    m_currentAsset.reset();
    m_errorLabel->hide();
    updatePlayButton();
}

bool PreviewContentView::isShowingVideo() const {
    return m_currentAsset && m_currentAsset->fileType == FileType::video;
}

QString PreviewContentView::errorText() const { return m_errorLabel->isVisible() ? m_errorLabel->text() : QString(); }

void PreviewContentView::applyPicture(const PreviewPicture &picture) {
    const bool sizeChanged = picture.naturalSize != m_picture.naturalSize;
    m_picture = picture;
    m_imageView->setImage(picture.image);
    if (picture.quality != PreviewPicture::Quality::thumbnail)
        m_errorLabel->hide();
    if (sizeChanged)
        updateImageLayout();
    else
        sharpenIfMagnified();
}

void PreviewContentView::showError(const QString &message) {
    // The message alone: text over a stretched thumbnail would be hard to read, and the thumbnail would
    // pass for the picture.
    m_picture = {};
    m_imageView->setImage({});
    m_errorLabel->setText(message);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::contentSubtle().resolve().name(QColor::HexArgb)));
    m_errorLabel->setGeometry(rect().adjusted(32, 0, -32, 0));
    m_errorLabel->show();
    m_errorLabel->raise();
}

void PreviewContentView::togglePlayback() {
    if (m_player)
        m_player->togglePlayback();
}

void PreviewContentView::updatePlayButton() {
    // A video that failed is not playing, whatever the player's state says.
    const bool video = isShowingVideo() && m_player && m_player->errorText().isEmpty();
    m_playButton->setVisible(video);
    if (!video)
        return;
    m_playButton->setSymbolName(m_player->isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QSize side = m_playButton->sizeHint();
    m_playButton->setGeometry(QRect(QPoint((width() - side.width()) / 2, height() - playButtonBottomInset - side.height()), side));
    m_playButton->raise();
}

// ---- Layout and zoom ----

// The layout reads this view's own size, not the scroll area's: a view placed while hidden learns its
// size at once, its children only when it is shown, and the first decode is asked for before that.
QRectF PreviewContentView::imageFrame(QSize natural, double zoom) const {
    const double viewWidth = width();
    const double viewHeight = height();
    if (natural.isEmpty() || viewWidth <= 0 || viewHeight <= 0)
        return {}; // nothing to fit, or nowhere to fit it: no division by a zero side
    const auto layoutFor = [&](double width) {
        const double available = width - 2 * margin;
        const double fit = available < natural.width() ? available / natural.width() : 1;
        return fit * zoom;
    };
    double scale = layoutFor(viewWidth);
    // A picture taller than the view brings the vertical scroller, which takes its width from the view.
    if (natural.height() * scale + 2 * margin > viewHeight)
        scale = layoutFor(viewWidth - m_scrollView->verticalScrollBar()->sizeHint().width());
    const double availableWidth = viewWidth - 2 * margin;
    const double availableHeight = viewHeight - 2 * margin;
    const double drawnWidth = natural.width() * scale;
    const double drawnHeight = natural.height() * scale;
    const double x = drawnWidth < availableWidth ? (availableWidth - drawnWidth) / 2 + margin : margin;
    const double y = drawnHeight < availableHeight ? (availableHeight - drawnHeight) / 2 + margin : margin;
    return QRectF(x, y, drawnWidth, drawnHeight);
}

// Exactly the frame's pixels, scroller included: a picture decoded even a few pixels larger is scaled
// again on the main thread when it is first painted (13 ms for a 12-megapixel photo's first sharp frame).
int PreviewContentView::fittedPixelSize() const {
    if (!m_currentAsset || m_currentAsset->width <= 0 || m_currentAsset->height <= 0)
        return 0;
    // The frame's whole pixels, as the picture's widget is placed: the unrounded width may lie a hair
    // above them, and one pixel more would be too many.
    const QRect frame = imageFrame(QSize(m_currentAsset->width, m_currentAsset->height), 1).toRect();
    if (frame.isEmpty())
        return 0;
    return int(std::ceil(std::max(frame.width(), frame.height()) * devicePixelRatioF()));
}

void PreviewContentView::updateImageLayout() {
    const QRectF frame = imageFrame(m_picture.naturalSize, m_currentZoom);
    if (frame.isEmpty())
        return;
    m_scrollView->setHorizontalScrollBarPolicy(m_currentZoom > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_containerView->resize(int(std::max(frame.width() + 2 * margin, double(width()))),
                            int(std::max(frame.height() + 2 * margin, double(height()))));
    m_imageView->setGeometry(frame.toRect());
    // Frames come at the size they are drawn at, so the main thread draws them as they are: each was
    // scaled here, on the main thread, as it was painted.
    if (m_player)
        m_player->player().setFrameSize((QSizeF(m_imageView->size()) * devicePixelRatioF()).toSize());
    sharpenIfMagnified();
}

void PreviewContentView::sharpenIfMagnified() {
    // Past the pixels of the first decode the picture would blur: the whole file is read then, and a drawing
    // is drawn again for the pixels shown.
    const QSize drawn = m_imageView->size() * devicePixelRatioF();
    const int shown = std::max(drawn.width(), drawn.height());
    if (m_picture.image.isNull() ||
        shown <= std::max(m_picture.image.width(), m_picture.image.height()) * 1.05)
        return;
    if (m_imageLoader->isDrawing())
        m_imageLoader->drawAt(shown);
    else if (m_picture.quality == PreviewPicture::Quality::reduced)
        m_imageLoader->loadFullResolution();
}

void PreviewContentView::scrollTo(QPointF origin) {
    QScrollBar *horizontal = m_scrollView->horizontalScrollBar();
    QScrollBar *vertical = m_scrollView->verticalScrollBar();
    const QSize clip = m_scrollView->viewport()->size();
    const double maxX = std::max(0, m_containerView->width() - clip.width());
    const double maxY = std::max(0, m_containerView->height() - clip.height());
    horizontal->setValue(int(std::lround(std::clamp(origin.x(), 0.0, maxX))));
    vertical->setValue(int(std::lround(std::clamp(origin.y(), 0.0, maxY))));
}

void PreviewContentView::reportZoom() {
    if (delegate)
        delegate->previewZoomDidChange(m_currentZoom);
}

void PreviewContentView::setZoom(double zoom) {
    m_currentZoom = zoom;
    updateImageLayout();
    const QSize clip = m_scrollView->viewport()->size();
    scrollTo(QPointF((m_containerView->width() - clip.width()) / 2.0, (m_containerView->height() - clip.height()) / 2.0));
    updateCursor();
    reportZoom();
}

void PreviewContentView::zoomAtPoint(double zoom, QPointF pointInView) {
    if (m_picture.naturalSize.isEmpty())
        return;
    const QPointF point = m_scrollView->viewport()->mapFrom(this, pointInView);
    const QPointF origin(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
    const double oldZoom = m_currentZoom;
    m_currentZoom = zoom;
    updateImageLayout();
    const double ratio = zoom / oldZoom;
    scrollTo(QPointF((point.x() + origin.x()) * ratio - point.x(), (point.y() + origin.y()) * ratio - point.y()));
    updateCursor();
    reportZoom();
}

void PreviewContentView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
    m_errorLabel->setGeometry(rect().adjusted(32, 0, -32, 0));
    updateImageLayout();
    updatePlayButton();
}

bool PreviewContentView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            zoomWithWheel(*wheel);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewContentView::zoomWithWheel(const QWheelEvent &event) {
    // A notch of the wheel counts as 10 points of scrolling, a touchpad's pixels as they come.
    const double delta = event.pixelDelta().isNull() ? event.angleDelta().y() / 12.0 : event.pixelDelta().y();
    if (delta == 0)
        return;
    const double zoom = std::clamp(m_currentZoom * (1 + 0.01 * delta), minimumZoom, maxZoom);
    if (zoom != m_currentZoom)
        zoomAtPoint(zoom, m_scrollView->viewport()->mapTo(this, event.position()));
}

// ---- Panning ----

void PreviewContentView::updateCursor() {
    if (m_isPanning)
        setCursor(Qt::ClosedHandCursor);
    else if (isSpacePressed && !isShowingVideo())
        setCursor(Qt::OpenHandCursor);
    else if (isShowingVideo() && m_currentZoom > 1)
        setCursor(Qt::OpenHandCursor); // a zoomed video pans with a plain drag: Space plays and pauses it
    else
        unsetCursor();
}

void PreviewContentView::mousePressEvent(QMouseEvent *event) {
    const bool canPan = isShowingVideo() ? m_currentZoom > 1 : isSpacePressed;
    if (event->button() != Qt::LeftButton || !canPan || !m_currentAsset) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_isPanning = true;
    m_lastPanPoint = event->globalPosition();
    updateCursor();
    event->accept();
}

void PreviewContentView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_isPanning) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF point = event->globalPosition();
    const QPointF origin(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
    // The picture follows the hand.
    scrollTo(origin + (m_lastPanPoint - point));
    m_lastPanPoint = point;
}

void PreviewContentView::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_isPanning) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_isPanning = false;
    updateCursor();
}

// ---- Keys ----

void PreviewContentView::installEventMonitors() {
    if (m_keyMonitor)
        return;
    m_keyMonitor = new LocalKeyMonitor(
        *this, [this](const QKeyEvent &event) { return wouldTakeKey(event); },
        [this](LocalKeyMonitor::Phase phase, const QKeyEvent &event) { return handleKey(phase, event); }, this);
}

void PreviewContentView::removeEventMonitors() {
    // Often called from the monitor's own handler (Esc closes the preview): it goes once the key is done.
    if (m_keyMonitor) {
        m_keyMonitor->stop();
        m_keyMonitor->deleteLater();
    }
    m_keyMonitor = nullptr;
}

bool PreviewContentView::wouldTakeKey(const QKeyEvent &event) const {
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::ControlModifier))
        return isZoomInKey(key) || key == Qt::Key_Minus || key == Qt::Key_0;
    return key == Qt::Key_Space || key == Qt::Key_Escape || key == Qt::Key_Left || key == Qt::Key_Up ||
           key == Qt::Key_Right || key == Qt::Key_Down;
}

bool PreviewContentView::handleKey(LocalKeyMonitor::Phase phase, const QKeyEvent &event) {
    const int key = event.key();
    if (phase == LocalKeyMonitor::Phase::release) {
        if (key == Qt::Key_Space && !event.isAutoRepeat()) {
            isSpacePressed = false;
            updateCursor();
        }
        return false; // every key-up goes on
    }
    if (!wouldTakeKey(event))
        return false;
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        double zoom = 1;
        if (isZoomInKey(key))
            zoom = std::min(m_currentZoom * zoomKeyFactor, maxZoom);
        else if (key == Qt::Key_Minus)
            zoom = std::max(m_currentZoom / zoomKeyFactor, minimumZoom);
        if (zoom != m_currentZoom)
            setZoom(zoom);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        if (isShowingVideo()) {
            if (!event.isAutoRepeat())
                togglePlayback();
        } else {
            isSpacePressed = true;
            updateCursor();
        }
        return true;
    case Qt::Key_Escape:
        if (delegate)
            delegate->exitPreviewMode();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (delegate)
            delegate->showPreviousPreviewAsset();
        return true;
    default: // right and down
        if (delegate)
            delegate->showNextPreviewAsset();
        return true;
    }
}

} // namespace tarvel
