#include "browser/grid/assetgridview.h"

#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/overlayscrollbar.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/clock.h"
#include "platform/notificationcenter.h"

#include <QResizeEvent>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tarvel {
namespace {

constexpr double scrollToAssetMargin = 20;
constexpr double minimumAnimationSeconds = 0.02;

// Cells sit on whole pixels; each edge is rounded by itself so neighbours keep their 4-pixel gaps.
QRect pixelRect(const QRectF &frame) {
    const int left = int(std::lround(frame.left()));
    const int top = int(std::lround(frame.top()));
    return QRect(left, top, int(std::lround(frame.right())) - left, int(std::lround(frame.bottom())) - top);
}

QRectF interpolated(const QRectF &from, const QRectF &to, double t) {
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

} // namespace

AssetGridView::AssetGridView(AssetGridServices services, QWidget *parent)
    : QScrollArea(parent)
    , m_services(services) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true); // drags arrive at the viewport

    m_contentView = new AssetGridContentView(*this);
    m_contentView->resize(viewport()->size());
    setWidget(m_contentView);
    setFocusProxy(m_contentView);

    // The layout takes the whole width: the scroll bar floats over the right padding instead.
    m_overlayScrollBar = new OverlayScrollBar(m_services.clock, this);
    m_overlayScrollBar->follow(*this);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &AssetGridView::raiseQueueIndicator);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &AssetGridView::scrolled);

    m_relayoutAnimation.setStartValue(0.0);
    m_relayoutAnimation.setEndValue(1.0);
    m_relayoutAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_relayoutAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        for (auto it = m_animatedFrames.cbegin(); it != m_animatedFrames.cend(); ++it) {
            if (AssetThumbnailView *view = m_visibleViews.value(it.key()))
                view->setGeometry(pixelRect(interpolated(it->first, it->second, t)));
        }
    });
    connect(&m_relayoutAnimation, &QVariantAnimation::finished, this, [this] { m_animatedFrames.clear(); });
    m_resizeClock.start();

    m_queueIndicator = new AIQueueIndicator(this);
    m_queueIndicator->setDelegate(this);
    m_queueIndicator->raise();
    for (const QString &name :
         {LibraryNotification::assetProcessingStateChanged, LibraryNotification::importProgressChanged}) {
        m_observers.append(
            m_services.notifications.observe(name, this, [this](const Notification &) { updateQueueIndicator(); }));
    }
    QTimer::singleShot(0, this, [this] {
        layoutQueueIndicator();
        updateQueueIndicator();
    });
}

AssetGridView::~AssetGridView() {
    for (const ObserverId id : std::as_const(m_observers))
        m_services.notifications.removeObserver(id);
    m_resizeSessionEnd.cancel();
}

std::optional<qsizetype> AssetGridView::indexOf(const Uuid &assetID) const {
    const auto found = m_assetIndex.constFind(assetID);
    if (found == m_assetIndex.cend())
        return std::nullopt;
    return JustifiedRowLayout::positionAt(*found, m_assets.size());
}

QRectF AssetGridView::documentVisibleRect() const {
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

void AssetGridView::setAssets(QList<Asset> assets) {
    m_assets = std::move(assets);
    m_assetIndex = JustifiedRowLayout::positionsOf(m_assets);
    m_selectedAssetIDs.removeIf([this](const Uuid &id) { return !m_assetIndex.contains(id); });

    updateLayout(false, false);
    if (m_assets.isEmpty() && emptyStateMode != EmptyStateMode::none) {
        verticalScrollBar()->setValue(0);
        showEmptyState();
    } else {
        hideEmptyState();
    }
}

void AssetGridView::insertAssets(const QList<qsizetype> &positions, const QList<Asset> &assets) {
    if (assets.isEmpty())
        return;
    const bool fits = positions.size() == assets.size() &&
                      std::adjacent_find(positions.cbegin(), positions.cend(), std::greater_equal<>()) ==
                          positions.cend() &&
                      positions.first() >= 0 &&
                      positions.last() < m_assets.size() + assets.size() &&
                      std::none_of(assets.cbegin(), assets.cend(),
                                   [this](const Asset &asset) { return m_assetIndex.contains(asset.id); });
    if (!fits) {
        // Not an insertion of new assets: the whole list is taken again.
        QList<Asset> merged = m_assets;
        for (qsizetype index = 0; index < assets.size(); ++index)
            merged.insert(std::clamp(positions.value(index, merged.size()), qsizetype(0), merged.size()),
                          assets.at(index));
        setAssets(std::move(merged));
        return;
    }
    m_layout.releasePositions();
    const qsizetype formerCount = m_assets.size();
    for (qsizetype index = 0; index < assets.size(); ++index)
        m_assets.insert(positions.at(index), assets.at(index));
    // Places count from the end, so the assets after the last insertion keep theirs: only the list up to
    // it is walked. An asset listed twice keeps the place of its later listing, the one the map holds.
    const qsizetype count = m_assets.size();
    qsizetype insertedBefore = 0;
    for (qsizetype position = 0; position <= positions.last(); ++position) {
        const Uuid &id = m_assets.at(position).id;
        const bool inserted = insertedBefore < positions.size() && positions.at(insertedBefore) == position;
        const qsizetype formerPlace = JustifiedRowLayout::placeFromEnd(position - insertedBefore, formerCount);
        if (inserted || m_assetIndex.value(id, -1) == formerPlace)
            m_assetIndex.insert(id, JustifiedRowLayout::placeFromEnd(position, count));
        insertedBefore += inserted ? 1 : 0;
    }
    relayout(false, false, positions);
    hideEmptyState();
}

void AssetGridView::updateAssets(const QList<Asset> &assets) {
    bool reshaped = false;
    for (const Asset &asset : assets) {
        const std::optional<qsizetype> index = indexOf(asset.id);
        if (!index)
            continue;
        reshaped = reshaped || JustifiedRowLayout::displayAspect(m_assets.at(*index)) !=
                                   JustifiedRowLayout::displayAspect(asset);
        m_assets[*index] = asset;
    }
    if (reshaped)
        updateLayout(false, false);
}

void AssetGridView::updateLayout(bool animated, bool forResize) {
    relayout(animated, forResize, {});
}

void AssetGridView::relayout(bool animated, bool forResize, const QList<qsizetype> &insertedAt) {
    if (m_isUpdatingLayout)
        return;
    m_isUpdatingLayout = true;
    const int width = viewport()->width();
    if (insertedAt.isEmpty())
        m_layout.layout(m_assets, m_assetIndex, width, m_thumbnailSize);
    else
        m_layout.insert(m_assets, m_assetIndex, insertedAt, width, m_thumbnailSize);
    const int height = std::max(int(std::ceil(m_layout.contentHeight())), viewport()->height());
    m_contentView->resize(width, height);
    if (animated) {
        ++m_layoutAnimationGeneration;
        const LayoutAnimationMode mode = layoutAnimationModeForNextLayout.value_or(
            forResize ? LayoutAnimationMode::resize : LayoutAnimationMode::drag);
        layoutAnimationModeForNextLayout.reset();
        applyLayout(true, mode, forResize);
    } else {
        applyLayout(false, LayoutAnimationMode::drag, forResize);
    }
    placeEmptyState();
    m_isUpdatingLayout = false;
}

void AssetGridView::applyLayout(bool animated, LayoutAnimationMode mode, bool forResize) {
    if (!animated && m_relayoutAnimation.state() == QAbstractAnimation::Running) {
        // A scroll during an animated relayout puts every kept cell where it belongs at once.
        m_relayoutAnimation.stop();
        m_animatedFrames.clear();
    }
    QRectF area = documentVisibleRect();
    area.adjust(0, -m_thumbnailSize, 0, m_thumbnailSize);

    QSet<Uuid> wanted;
    if (forResize && !m_visibleViews.isEmpty()) {
        // While a width resize goes on, the same cells move: none is created, none leaves but the gone.
        for (auto it = m_visibleViews.cbegin(); it != m_visibleViews.cend(); ++it) {
            if (m_assetIndex.contains(it.key()) && m_layout.contains(it.key()))
                wanted.insert(it.key());
        }
    } else {
        const QList<Uuid> visible = m_layout.visibleAssetIDs(area);
        wanted = QSet<Uuid>(visible.cbegin(), visible.cend());
    }

    for (auto it = m_visibleViews.begin(); it != m_visibleViews.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        AssetThumbnailView *view = it.value();
        view->hide();
        view->prepareForReuse();
        m_recycledViews.append(view);
        it = m_visibleViews.erase(it);
    }

    QHash<Uuid, QRectF> targets;
    for (const Uuid &id : std::as_const(wanted)) {
        const std::optional<qsizetype> index = indexOf(id);
        const std::optional<QRectF> frame = m_layout.itemFrame(id);
        if (!index || !frame)
            continue;
        targets.insert(id, *frame);
        if (AssetThumbnailView *view = m_visibleViews.value(id)) {
            view->setSuppressSizeDrivenThumbnailRefresh(forResize);
            if (!animated)
                view->setGeometry(pixelRect(*frame));
            view->loadThumbnailIfNeeded();
            continue;
        }
        AssetThumbnailView *view = nullptr;
        if (!m_recycledViews.isEmpty()) {
            view = m_recycledViews.takeLast();
        } else {
            view = new AssetThumbnailView(m_services, m_contentView);
        }
        view->setSuppressSizeDrivenThumbnailRefresh(forResize);
        view->configure(m_assets.at(*index), m_selectedAssetIDs.contains(id));
        view->setGeometry(pixelRect(*frame));
        view->show();
        m_visibleViews.insert(id, view);
    }

    if (animated)
        animateToTargets(targets, animationDuration(mode));
}

double AssetGridView::animationDuration(LayoutAnimationMode mode) const {
    const AnimationTuning &tuning = m_animationTuning;
    if (mode != LayoutAnimationMode::resize)
        return std::max(tuning.duration, minimumAnimationSeconds);
    const double speed = std::clamp(m_lastResizeVelocity / tuning.resizeVelocityReference, 0.0, 1.0);
    const double fast = std::max(tuning.duration * tuning.resizeFastDurationMultiplier, minimumAnimationSeconds);
    return std::max(tuning.duration + speed * (fast - tuning.duration), minimumAnimationSeconds);
}

void AssetGridView::animateToTargets(const QHash<Uuid, QRectF> &targets, double durationSeconds) {
    m_relayoutAnimation.stop();
    m_animatedFrames.clear();
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        if (AssetThumbnailView *view = m_visibleViews.value(it.key()))
            m_animatedFrames.insert(it.key(), {QRectF(view->geometry()), it.value()});
    }
    m_relayoutAnimation.setDuration(int(std::lround(durationSeconds * 1000)));
    m_relayoutAnimation.start();
}

bool AssetGridView::isAnimatingLayout() const {
    return m_relayoutAnimation.state() == QAbstractAnimation::Running;
}

void AssetGridView::scrolled() {
    applyLayout(false, LayoutAnimationMode::drag, m_isInWidthResizeSession);
}

// ---- Resizing ----

void AssetGridView::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    layoutQueueIndicator();
}

void AssetGridView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    raiseQueueIndicator();
    if (event->oldSize().width() != event->size().width()) {
        const qint64 now = m_resizeClock.elapsed();
        const double seconds = std::max(double(now - m_lastResizeEventMs) / 1000, 0.001);
        m_lastResizeVelocity = std::abs(event->size().width() - event->oldSize().width()) / seconds;
        m_lastResizeEventMs = now;
        m_isInWidthResizeSession = true;
        scheduleResizeSessionEnd();
        layoutAnimationModeForNextLayout = LayoutAnimationMode::resize;
        updateLayout(true, true);
    } else {
        // More or less height shows more or fewer rows; the cells that stay do not move.
        updateLayout(false, m_isInWidthResizeSession);
    }
    layoutQueueIndicator();
}

void AssetGridView::scheduleResizeSessionEnd() {
    m_resizeSessionEnd.cancel();
    m_resizeSessionEnd = m_services.clock.callAfter(std::chrono::milliseconds(resizeSessionInactivityMs), this,
                                                    [this] { endResizeSession(); });
}

void AssetGridView::endResizeSession() {
    if (!m_isInWidthResizeSession)
        return;
    m_resizeSessionEnd.cancel();
    m_isInWidthResizeSession = false;
    updateLayout(true, false);
    revealSelectionAfterResize();
}

void AssetGridView::revealSelectionAfterResize() {
    if (m_selectedAssetIDs.isEmpty())
        return;
    const Uuid id = *m_selectedAssetIDs.cbegin();
    const std::optional<QRectF> frame = m_layout.itemFrame(id);
    if (!frame || frame->intersects(documentVisibleRect()))
        return;
    QTimer::singleShot(0, this, [this, id] { scrollToAsset(id); });
}

void AssetGridView::wheelEvent(QWheelEvent *event) {
    // An empty state stays where it is.
    if (m_assets.isEmpty() && emptyStateMode != EmptyStateMode::none) {
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

// The queue indicator stays above the scroll bar, which raises itself whenever it is placed.
void AssetGridView::raiseQueueIndicator() {
    if (m_queueIndicator)
        m_queueIndicator->raise();
}

// ---- Selection ----

void AssetGridView::setSelection(const QSet<Uuid> &ids) {
    m_selectedAssetIDs = ids;
    for (auto it = m_visibleViews.cbegin(); it != m_visibleViews.cend(); ++it)
        it.value()->setSelected(ids.contains(it.key()));
    emit gridSelectionDidChange(ids);
}

bool AssetGridView::answersPreviewRequests() const {
    return isSignalConnected(QMetaMethod::fromSignal(&AssetGridView::gridDidRequestPreview));
}

bool AssetGridView::answersSimilarRequests() const {
    return isSignalConnected(QMetaMethod::fromSignal(&AssetGridView::gridDidRequestSimilar));
}

void AssetGridView::selectAll() {
    QSet<Uuid> all;
    all.reserve(m_assets.size());
    for (const Asset &asset : std::as_const(m_assets))
        all.insert(asset.id);
    setSelection(all);
}

QList<Uuid> AssetGridView::selectionInDisplayOrder() const {
    QList<Uuid> ordered(m_selectedAssetIDs.cbegin(), m_selectedAssetIDs.cend());
    std::sort(ordered.begin(), ordered.end(), [this](const Uuid &a, const Uuid &b) {
        return indexOf(a).value_or(m_assets.size()) < indexOf(b).value_or(m_assets.size());
    });
    return ordered;
}

void AssetGridView::scrollToAsset(const Uuid &assetID) {
    const std::optional<QRectF> frame = m_layout.itemFrame(assetID);
    if (!frame)
        return;
    const QRectF wanted = frame->adjusted(-scrollToAssetMargin, -scrollToAssetMargin, scrollToAssetMargin,
                                          scrollToAssetMargin);
    const QRectF visible = documentVisibleRect();
    QScrollBar *scrollBar = verticalScrollBar();
    if (wanted.top() < visible.top())
        scrollBar->setValue(int(std::floor(wanted.top())));
    else if (wanted.bottom() > visible.bottom())
        scrollBar->setValue(int(std::ceil(wanted.bottom() - visible.height())));
}

std::optional<QRectF> AssetGridView::frameForAsset(const Uuid &assetID) const {
    const std::optional<QRectF> frame = m_layout.itemFrame(assetID);
    if (!frame)
        return std::nullopt;
    return frame->translated(viewport()->pos() - QPointF(0, verticalScrollBar()->value()));
}

} // namespace tarvel
