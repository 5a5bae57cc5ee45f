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
    // The content view paints the page colour itself. Filled by Qt as well (setWidget turns that on), it
    // counted as opaque, and the window left the area under it unpainted even while the grid fades: half
    // way through a fade between the grid and the preview, the content area darkened to half its colour.
    m_contentView->setAutoFillBackground(false);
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
    connect(m_queueIndicator, &AIQueueIndicator::placementNeeded, this, &AssetGridView::layoutQueueIndicator);
    m_queueIndicator->raise();
    for (const QString &name :
         {LibraryNotification::assetProcessingStateChanged, LibraryNotification::importProgressChanged}) {
        m_observers.append(
            m_services.notifications.observe(name, this, [this](const Notification &) { updateQueueIndicator(); }));
    }
    // The library drew a drawing's thumbnails at last (or was stopped again): its cell, which stopped asking
    // once its load found nothing, asks again.
    m_observers.append(m_services.notifications.observe(
        LibraryNotification::thumbnailDrawingDidChange, this, [this](const Notification &notification) {
            const QVariant id = notification.userInfo.value(QStringLiteral("assetID"));
            AssetThumbnailView *view = id.canConvert<Uuid>() ? m_visibleViews.value(id.value<Uuid>()) : nullptr;
            if (!view || !view->asset())
                return;
            const Asset asset = *view->asset();
            view->configure(asset, view->isSelected());
        }));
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
    return JustifiedRowLayout::positionAt(*found, m_shown.size());
}

AssetList AssetGridView::readList() const {
    return m_ownAssets ? *m_ownAssets : m_services.library.assets.get();
}

std::optional<qsizetype> AssetGridView::positionInReadList(const AssetList &list, const Uuid &assetID) const {
    // The entries of a list of values name their own places in it.
    if (m_ownAssets)
        return std::nullopt;
    // Looked for from the end: the entries without a place are mostly of assets an import just appended.
    // Ids are unique in the library's list.
    const auto found = std::find_if(list.crbegin(), list.crend(),
                                    [&assetID](const Asset &asset) { return asset.id == assetID; });
    return found == list.crend() ? std::nullopt : std::optional<qsizetype>(list.crend() - found - 1);
}

const Asset *AssetGridView::assetIn(const AssetList &list, const ShownAsset &shown) const {
    return shownAssetIn(list, shown, [&](const Uuid &id) { return positionInReadList(list, id); });
}

std::optional<Asset> AssetGridView::assetOf(const ShownAsset &shown) const {
    const AssetList list = readList();
    const Asset *asset = assetIn(list, shown);
    return asset ? std::optional<Asset>(*asset) : std::nullopt;
}

QList<Asset> AssetGridView::assets() const {
    const AssetList list = readList();
    QList<Asset> assets;
    for (const ShownAsset &shown : m_shown) {
        if (const Asset *asset = assetIn(list, shown))
            assets.append(*asset);
    }
    return assets;
}

QRectF AssetGridView::documentVisibleRect() const {
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

void AssetGridView::setAssets(QList<Asset> assets) {
    m_ownAssets = AssetList(std::move(assets));
    QList<ShownAsset> shown = ShownAsset::listOf(*m_ownAssets);
    setEntries(std::move(shown));
}

void AssetGridView::setShownAssets(QList<ShownAsset> shown) {
    m_ownAssets.reset();
    setEntries(std::move(shown));
}

void AssetGridView::setEntries(QList<ShownAsset> shown) {
    m_shown = std::move(shown);
    m_assetIndex = JustifiedRowLayout::positionsOf(m_shown);
    const bool selectionLeft =
        m_selectedAssetIDs.removeIf([this](const Uuid &id) { return !m_assetIndex.contains(id); }) > 0;

    updateLayout(false, false);
    if (m_shown.isEmpty() && emptyStateMode != EmptyStateMode::none) {
        verticalScrollBar()->setValue(0);
        showEmptyState();
    } else {
        hideEmptyState();
    }
    // Told, so that what follows the selection (the inspector) shows what the grid shows selected.
    if (selectionLeft)
        emit gridSelectionDidChange(m_selectedAssetIDs);
}

void AssetGridView::insertAssets(const QList<qsizetype> &positions, const QList<Asset> &assets) {
    QList<ShownAsset> shown;
    if (!m_ownAssets) {
        // A grid that reads the library manager's list finds them there.
        for (const Asset &asset : assets)
            shown.append(ShownAsset::of(asset, -1));
        insertShownAssets(positions, shown);
        return;
    }
    // The values join the list the grid keeps, each named by its place there.
    for (const Asset &asset : assets) {
        shown.append(ShownAsset::of(asset, m_ownAssets->size()));
        m_ownAssets->append(asset);
    }
    insertEntries(positions, shown);
}

void AssetGridView::insertShownAssets(const QList<qsizetype> &positions, const QList<ShownAsset> &shown) {
    // The few that join are looked up once now rather than at every read.
    const AssetList list = readList();
    QList<ShownAsset> found = shown;
    for (ShownAsset &asset : found) {
        if (asset.position < 0)
            asset.position = positionInReadList(list, asset.id).value_or(-1);
    }
    insertEntries(positions, found);
}

void AssetGridView::insertEntries(const QList<qsizetype> &positions, const QList<ShownAsset> &assets) {
    if (assets.isEmpty())
        return;
    const bool fits = positions.size() == assets.size() &&
                      std::adjacent_find(positions.cbegin(), positions.cend(), std::greater_equal<>()) ==
                          positions.cend() &&
                      positions.first() >= 0 &&
                      positions.last() < m_shown.size() + assets.size() &&
                      std::none_of(assets.cbegin(), assets.cend(),
                                   [this](const ShownAsset &asset) { return m_assetIndex.contains(asset.id); });
    if (!fits) {
        // Not an insertion of new assets: the whole list is taken again.
        QList<ShownAsset> merged = m_shown;
        for (qsizetype index = 0; index < assets.size(); ++index)
            merged.insert(std::clamp(positions.value(index, merged.size()), qsizetype(0), merged.size()),
                          assets.at(index));
        setEntries(std::move(merged));
        return;
    }
    m_layout.releasePositions();
    const qsizetype formerCount = m_shown.size();
    for (qsizetype index = 0; index < assets.size(); ++index)
        m_shown.insert(positions.at(index), assets.at(index));
    // Places count from the end, so the assets after the last insertion keep theirs: only the list up to
    // it is walked. An asset listed twice keeps the place of its later listing, the one the map holds.
    const qsizetype count = m_shown.size();
    qsizetype insertedBefore = 0;
    for (qsizetype position = 0; position <= positions.last(); ++position) {
        const Uuid &id = m_shown.at(position).id;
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
        ShownAsset &shown = m_shown[*index];
        const double aspect = JustifiedRowLayout::displayAspect(asset);
        reshaped = reshaped || shown.aspect != aspect;
        shown.aspect = aspect;
        if (m_ownAssets) {
            // The value kept takes the asset's new one; a list read from the library already holds it. An
            // entry of a list of values names its own place in it.
            if (shown.position >= 0 && shown.position < m_ownAssets->size() &&
                m_ownAssets->at(shown.position).id == asset.id)
                (*m_ownAssets)[shown.position] = asset;
        }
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
        m_layout.layout(m_shown, m_assetIndex, width, m_thumbnailSize);
    else
        m_layout.insert(m_shown, m_assetIndex, insertedAt, width, m_thumbnailSize);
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
    const AssetList list = readList();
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
        // An asset that left the list read has no cell until the owner hands over the list without it.
        const Asset *asset = assetIn(list, m_shown.at(*index));
        if (!asset)
            continue;
        AssetThumbnailView *view = nullptr;
        if (!m_recycledViews.isEmpty()) {
            view = m_recycledViews.takeLast();
        } else {
            view = new AssetThumbnailView(m_services, m_contentView);
        }
        view->setSuppressSizeDrivenThumbnailRefresh(forResize);
        // Placed before it is configured: the cell asks for the picture at the size it shows it at, not
        // at the size it had before (a new widget's default, or a recycled cell's last frame).
        view->setGeometry(pixelRect(*frame));
        view->configure(*asset, m_selectedAssetIDs.contains(id));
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
    if (m_shown.isEmpty() && emptyStateMode != EmptyStateMode::none) {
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
    all.reserve(m_shown.size());
    for (const ShownAsset &asset : std::as_const(m_shown))
        all.insert(asset.id);
    setSelection(all);
}

QList<Uuid> AssetGridView::selectionInDisplayOrder() const {
    QList<Uuid> ordered(m_selectedAssetIDs.cbegin(), m_selectedAssetIDs.cend());
    std::sort(ordered.begin(), ordered.end(), [this](const Uuid &a, const Uuid &b) {
        return indexOf(a).value_or(m_shown.size()) < indexOf(b).value_or(m_shown.size());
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
