/*
 * Runs the standalone preview: it steps through a list of assets and lays out the current one's
 * picture under floating controls. showAsset() clears the previous asset, then starts either the
 * image loader or a video player; the pictures of both arrive in applyPicture(), which lays them
 * out again only when the picture's own size changes. Layout has two modes, fitted and actual
 * size, and the current mode is reapplied on every resize. Pointer events reach it through a
 * filter on the scroll area's viewport, and keys through a monitor that exists only while the
 * widget is shown. Stepping moves currentIndex first, then shows the asset, then updates the
 * buttons.
 */
#include "browser/preview/previewviewcontroller.h"

#include "browser/grid/assetgridservices.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewinfooverlay.h"
#include "browser/preview/previewvideoplayer.h"
#include "design/appiconbutton.h"
#include "design/widgetopacity.h"
#include "library/librarymanager.h"
#include "platform/clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace tarvel {

namespace {

constexpr int closeInset = 16;
constexpr int navigationInset = 20;
constexpr int overlayInset = 20;

AppIconButton *makeNavButton(const QString &symbol, AppIconButtonSize size, const QString &toolTip, QWidget *parent) {
    auto *button = new AppIconButton(symbol, QString(), AppIconButtonVariant::hudGlass, size, parent);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

PreviewViewController::PreviewViewController(AssetGridServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_imageScrollView(new QScrollArea(this))
    , m_imageView(new PreviewImageView)
    , m_closeButton(makeNavButton(QStringLiteral("xmark"), AppIconButtonSize::medium, tr("Close (Esc)"), this))
    , m_previousButton(makeNavButton(QStringLiteral("chevron.left"), AppIconButtonSize::large, tr("Previous (←)"), this))
    , m_nextButton(makeNavButton(QStringLiteral("chevron.right"), AppIconButtonSize::large, tr("Next (→)"), this))
    , m_infoOverlay(new PreviewInfoOverlay(this))
    , m_imageLoader(new PreviewImageLoader(services, this)) {
    setObjectName(QStringLiteral("PreviewViewController"));
    m_imageScrollView->setFrameShape(QFrame::NoFrame);
    m_imageScrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_imageScrollView->viewport()->setAutoFillBackground(false);
    auto *container = new QWidget;
    m_imageView->setParent(container);
    // The scroll area takes ownership of the container here and turns its background fill on, so
    // the fill has to be switched off after this call, not before.
    m_imageScrollView->setWidget(container);
    // The scroll area fills what it holds with the page colour; the dark backdrop must show through.
    container->setAutoFillBackground(false);
    // The pointer's moves and double clicks go to the tracked surface below, whatever lies under it.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without tracking, moves would arrive only while a mouse button is held, and the edge buttons
    // would not appear on hovering.
    m_imageScrollView->viewport()->setMouseTracking(true);
    m_imageScrollView->viewport()->installEventFilter(this);
    setMouseTracking(true);

    connect(m_closeButton, &PaintedButton::clicked, this, &PreviewViewController::requestClose);
    connect(m_previousButton, &PaintedButton::clicked, this, &PreviewViewController::showPrevious);
    connect(m_nextButton, &PaintedButton::clicked, this, &PreviewViewController::showNext);
    connect(m_imageLoader, &PreviewImageLoader::pictureReady, this, &PreviewViewController::applyPicture);
    // Hides both buttons explicitly; otherwise they would appear together with the preview, before
    // the pointer is near an edge.
    setNavigationOpacity(0, 0);
}

// The pending hide and the player are ended here, while the child widgets they act on still exist;
// the base class deletes those later.
PreviewViewController::~PreviewViewController() {
    m_navButtonTimer.cancel();
    m_player.reset();
}

// ---- Content ----

bool PreviewViewController::isShowingVideo() const {
    // Goes by currentIndex, not by the index last given to showAsset(), so the two have to agree.
    // The range check also covers an empty list.
    return currentIndex >= 0 && currentIndex < assets.size() && assets[currentIndex].fileType == FileType::video;
}

// Everything left from the previous asset is cleared before the new one starts, because the loader
// can report a cached thumbnail before load() returns. Emptying m_pictureSize makes the first
// picture count as a change of size, so it is laid out, in fitted mode, even when it is exactly as
// large as the last asset's.
void PreviewViewController::showAsset(int index, bool autoplay) {
    if (index < 0 || index >= assets.size())
        return;
    const Asset &asset = assets[index];
    m_player.reset();
    m_imageView->setImage({});
    m_pictureSize = {};
    m_isFitToView = true; // each asset starts fitted
    if (asset.fileType == FileType::video) {
        // A still picture requested earlier could otherwise arrive later and replace the video's
        // frame, since both end in applyPicture().
        m_imageLoader->cancel();
        // Without a file URL there is no player: the backdrop stays empty, while the information
        // panel and the delegate are still updated.
        if (const std::optional<QUrl> file = m_services.library.assetFileURL(asset)) {
            m_player = std::make_unique<PreviewVideoPlayer>(*file);
            connect(m_player.get(), &PreviewVideoPlayer::frameReady, this, [this](const QImage &frame) {
                // A frame counts as a full picture of its own size, so the layout runs for the
                // first frame and is skipped for later ones of the same size.
                applyPicture({frame, frame.size(), PreviewPicture::Quality::full});
            });
            if (autoplay)
                m_player->play();
        }
    } else {
        // 0 asks for the whole file at once, so a double click to actual size needs no second
        // decode.
        m_imageLoader->load(asset, 0);
    }
    m_infoOverlay->configure(asset, index + 1, int(assets.size()));
    // The panel's new text may have changed its height, and it is placed from the bottom edge.
    placeControls();
    if (delegate)
        delegate->previewDidShowAsset(asset);
}

void PreviewViewController::applyPicture(const PreviewPicture &picture) {
    // The same picture arriving sharper keeps its size, so it is swapped in place without moving
    // or resizing anything.
    const bool sizeChanged = picture.naturalSize != m_pictureSize;
    m_pictureSize = picture.naturalSize;
    m_imageView->setImage(picture.image);
    if (sizeChanged)
        layoutPicture();
}

void PreviewViewController::layoutPicture() {
    if (m_isFitToView)
        fitToView();
    else
        showActualSize();
}

// Scales by the tighter of the two sides, and by 1 at most. In a 1000 × 800 view, a 4000 × 3000
// picture gets min(0.267, 0.25, 1) = 0.25 and is drawn 1000 × 750, 25 below the top; a 400 × 300
// one keeps its size, centred at (300, 250).
void PreviewViewController::fitToView() {
    const QSize view = m_imageScrollView->size();
    // Set before the early return, so the mode chosen holds when a picture or a usable view size
    // comes later.
    m_isFitToView = true;
    if (m_pictureSize.isEmpty() || view.isEmpty())
        return;
    const double scale = std::min({double(view.height()) / m_pictureSize.height(),
                                   double(view.width()) / m_pictureSize.width(), 1.0});
    const QSizeF drawn = QSizeF(m_pictureSize) * scale;
    // The container takes exactly the view's size, which leaves nothing to scroll.
    m_imageScrollView->widget()->resize(view);
    m_imageView->setGeometry(QRectF(QPointF(std::max((view.width() - drawn.width()) / 2, 0.0),
                                            std::max((view.height() - drawn.height()) / 2, 0.0)),
                                    drawn).toRect());
}

void PreviewViewController::showActualSize() {
    const QSize view = m_imageScrollView->size();
    m_isFitToView = false;
    if (m_pictureSize.isEmpty() || view.isEmpty())
        return;
    // The container is never smaller than the view, so a short or narrow picture can be centred in
    // it while a long side scrolls. A 3000 × 500 picture in a 1000 × 800 view gets a 3000 × 800
    // container and sits at (0, 150).
    m_imageScrollView->widget()->resize(m_pictureSize.expandedTo(view));
    m_imageView->setGeometry(QRect(QPoint(std::max((view.width() - m_pictureSize.width()) / 2, 0),
                                          std::max((view.height() - m_pictureSize.height()) / 2, 0)),
                                   m_pictureSize));
}

void PreviewViewController::togglePlayback() {
    // The player is checked as well, since a video whose file URL was not found has none.
    if (isShowingVideo() && m_player)
        m_player->togglePlayback();
}

// ---- Stepping ----

void PreviewViewController::showNext() {
    if (currentIndex >= assets.size() - 1)
        return;
    // Moved before showAsset(), which does not change it, so the delegate called from there
    // already sees the new index.
    ++currentIndex;
    showAsset(currentIndex, true);
    updateNavigationButtons();
}

void PreviewViewController::showPrevious() {
    if (currentIndex < 1)
        return;
    --currentIndex;
    showAsset(currentIndex, true);
    updateNavigationButtons();
}

void PreviewViewController::updateNavigationButtons() {
    // In an empty list, size() - 1 is -1, so both buttons are disabled.
    m_previousButton->setEnabled(currentIndex > 0);
    m_nextButton->setEnabled(currentIndex < assets.size() - 1);
    setNavigationOpacity(m_previousButton->isEnabled() ? m_previousOpacity : disabledOpacity,
                         m_nextButton->isEnabled() ? m_nextOpacity : disabledOpacity);
}

void PreviewViewController::setNavigationOpacity(double previous, double next) {
    m_previousOpacity = previous;
    m_nextOpacity = next;
    for (auto [button, opacity] : {std::pair{m_previousButton, previous}, std::pair{m_nextButton, next}}) {
        setWidgetOpacity(*button, opacity);
        // At opacity 0 a button is hidden outright, so it cannot take clicks meant for the
        // picture.
        button->setVisible(opacity > 0);
    }
}

// In a view 1000 wide, the previous button shows left of 120 and the next one right of 880, each
// only if there is an asset to step to. A move also cancels a hide still waiting from
// pointerLeft().
void PreviewViewController::pointerMoved(QPointF position) {
    const bool showPrevious = position.x() < edgeZone && currentIndex > 0;
    const bool showNext = position.x() > width() - edgeZone && currentIndex < assets.size() - 1;
    m_navButtonTimer.cancel();
    setNavigationOpacity(showPrevious ? 1 : 0, showNext ? 1 : 0);
}

void PreviewViewController::pointerLeft() {
    m_navButtonTimer.cancel();
    QPointer<PreviewViewController> self(this);
    // The buttons stay for hideDelay, so a pointer that comes straight back finds them as they
    // were.
    m_navButtonTimer = m_services.clock.callAfter(hideDelay, this, [self] {
        if (self)
            self->setNavigationOpacity(0, 0);
    });
}

void PreviewViewController::requestClose() {
    if (m_player)
        m_player->pause();
    if (delegate)
        delegate->previewDidRequestClose();
}

// ---- Events ----

bool PreviewViewController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_imageScrollView->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // The event is in the viewport's coordinates, while the edge zones are measured across
            // this widget.
            pointerMoved(m_imageScrollView->viewport()->mapTo(this, static_cast<QMouseEvent *>(event)->position()));
            break;
        case QEvent::Leave:
            pointerLeft();
            break;
        case QEvent::MouseButtonDblClick:
            // A double click switches a picture between fitted and actual size; a video stays as it is.
            if (!isShowingVideo()) {
                if (m_isFitToView)
                    showActualSize();
                else
                    fitToView();
            }
            // Double clicks stop here, over a video too; the other events are only observed and go
            // on.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts on presses alone. The four keys count as handled even when they change nothing, such as
// Space on an image or Right at the last asset.
bool PreviewViewController::handleKey(LocalKeyMonitor::Phase phase, const QKeyEvent &event) {
    if (phase != LocalKeyMonitor::Phase::press)
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
        togglePlayback();
        return true;
    case Qt::Key_Escape:
        requestClose();
        return true;
    case Qt::Key_Left:
        showPrevious(); // taken at the first asset too
        return true;
    case Qt::Key_Right:
        showNext();
        return true;
    default:
        return false;
    }
}

void PreviewViewController::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_keyMonitor) {
        // These are the keys handleKey() acts on; a key added to one list belongs in the other
        // too.
        const auto handles = [](const QKeyEvent &key) {
            return key.key() == Qt::Key_Space || key.key() == Qt::Key_Escape || key.key() == Qt::Key_Left ||
                   key.key() == Qt::Key_Right;
        };
        m_keyMonitor = new LocalKeyMonitor(*this, handles, [this](LocalKeyMonitor::Phase phase, const QKeyEvent &key) {
            return handleKey(phase, key);
        }, this);
    }
}

void PreviewViewController::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_keyMonitor) {
        // Stopped at once but deleted later: Esc can lead here from inside the monitor's own
        // callback, through requestClose() and a delegate that hides the preview.
        m_keyMonitor->stop();
        m_keyMonitor->deleteLater();
    }
    // The deferred deletion leaves the pointer set for a while; cleared now, it lets a quick
    // showEvent() create a new monitor.
    m_keyMonitor = nullptr;
    if (m_player)
        m_player->pause();
}

void PreviewViewController::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Comes before layoutPicture(), which reads the scroll area's size.
    m_imageScrollView->setGeometry(rect());
    layoutPicture();
    placeControls();
}

void PreviewViewController::placeControls() {
    const QSize close = m_closeButton->sizeHint();
    m_closeButton->setGeometry(QRect(QPoint(width() - closeInset - close.width(), closeInset), close));
    const QSize side = m_previousButton->sizeHint();
    m_previousButton->setGeometry(QRect(QPoint(navigationInset, (height() - side.height()) / 2), side));
    m_nextButton->setGeometry(QRect(QPoint(width() - navigationInset - side.width(), (height() - side.height()) / 2), side));
    // The panel's height has to be current before it is used: 60 high in a view of 800, it goes to
    // 800 - 20 - 60 = 720.
    m_infoOverlay->adjustSize();
    m_infoOverlay->move(overlayInset, height() - overlayInset - m_infoOverlay->height());
    for (QWidget *control : {static_cast<QWidget *>(m_closeButton), static_cast<QWidget *>(m_previousButton),
                             static_cast<QWidget *>(m_nextButton), static_cast<QWidget *>(m_infoOverlay)})
        control->raise();
}

void PreviewViewController::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 242)); // black at 95 %, in light and dark alike
}

} // namespace tarvel
