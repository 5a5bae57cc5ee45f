// The thumbnails of the duplicate rows.

#include "screens/modals/thumbnailview.h"

#include "design/design.h"
#include "library/librarymanager.h"
#include "library/thumbnailloader.h"
#include "storage/folderurl.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace tarvel {

namespace {

constexpr double thumbnailCornerRadius = 4;
constexpr int spinnerSpokes = 8;
constexpr double spinnerRadius = 5;
constexpr int spinnerInterval = 100; // ms per step

} // namespace

ThumbnailView::ThumbnailView(LibraryManager &manager, ThumbnailLoader &loader, const Asset &asset, int side,
                             QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_loader(loader)
    , m_assetID(asset.id) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks belong to the row
}

// Cancelling marks the token that loadThumbnail tests when its wait ends, before it touches a
// member of the view.
ThumbnailView::~ThumbnailView() { m_loading.cancel(); }

void ThumbnailView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the flag lets only the first start the
    // timer and the load, so a load that found nothing is not tried again.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_spinnerTimer = startTimer(spinnerInterval);
    m_loading = startTask(this, [this](CancellationToken token) { return loadThumbnail(std::move(token)); });
}

QCoro::Task<void> ThumbnailView::loadThumbnail(CancellationToken token) {
    const std::optional<QUrl> folder = m_manager.thumbnailsDirectory();
    if (!folder)
        co_return;
    // The small thumbnail at the size it is stored, shared with every other view through the cache.
    std::optional<QImage> image = co_await m_loader.loadThumbnail(m_assetID, folderPath(*folder), false, 0, true);
    // The token is tested first because the view may be gone after the wait. With no image the
    // timer is left running, so the spinner keeps turning.
    if (token.isCancelled() || !image)
        co_return;
    m_thumbnail = *image;
    killTimer(m_spinnerTimer);
    m_spinnerTimer = 0;
    update();
}

void ThumbnailView::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_spinnerTimer)
        return QWidget::timerEvent(event);
    // Wraps from 7 to 0, so a full turn takes 8 steps of 100 ms, about 0.8 s.
    m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
    update();
}

void ThumbnailView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), thumbnailCornerRadius, thumbnailCornerRadius);
    painter.setClipPath(clip);
    if (!m_thumbnail.isNull()) {
        // Fills the square, the aspect kept; the overflow is cut.
        const QSizeF scaled = QSizeF(m_thumbnail.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // Centred, so both sides lose the same: a 200 by 100 image in a 50 pixel square scales to
        // 100 by 50 and starts at x = -25.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_thumbnail);
        return;
    }
    painter.fillRect(rect(), colors::surfaceCanvas().resolve());
    // The small spinner: spokes fading behind the leading one.
    const QColor spoke = colors::contentMuted().resolve();
    painter.translate(QRectF(rect()).center());
    for (int i = 0; i < spinnerSpokes; ++i) {
        QColor color = spoke;
        // The spoke just before the step is strongest, the one at the step faintest: at step 3,
        // spoke 2 gives (2 + 8 - 3) % 8 = 7, about 0.91 of the colour's alpha, and spoke 3 gives
        // 0, a quarter. Adding 8 keeps the remainder from going negative.
        color.setAlphaF(spoke.alphaF() * (0.25 + 0.75 * double((i + spinnerSpokes - m_spinnerStep) % spinnerSpokes) /
                                                     spinnerSpokes));
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -spinnerRadius / 2), QPointF(0, -spinnerRadius));
        painter.rotate(360.0 / spinnerSpokes);
    }
}

} // namespace tarvel
