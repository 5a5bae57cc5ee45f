#pragma once

#include "browser/grid/aiqueueindicator.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/justifiedrowlayout.h"
#include "browser/grid/shownasset.h"
#include "model/asset.h"
#include "model/sidebaritem.h"
#include "platform/observerlist.h"
#include "platform/scheduledcall.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QUrl>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QScrollBar;

namespace tarvel {

class AppButton;
class AssetGridContentView;
class AssetThumbnailView;
class OverlayScrollBar;

// The scrolling grid of thumbnails in the main window's content area. Its owner (the content view) hands
// it the filtered, sorted assets with setAssets(); the grid lays them out in justified rows, keeps cells
// only for the visible rows plus one row height above and below (recycling them as it scrolls), keeps the
// selection and reports it, animates relayouts after a size change, shows empty states and the import and
// analysis progress pill, and imports files dropped onto it.
//
// The content view hands it entries of the library manager's list (setShownAssets), and the grid reads each
// asset from that list when it draws or hands one out: holding the manager's list, or a copy of its assets in
// display order, would make its next edit copy every asset, or keep a second copy of them all. A list
// handed over as values (setAssets) is kept by the grid and read from itself.
class AssetGridView final : public QScrollArea, private AIQueueIndicatorDelegate {
    Q_OBJECT

public:
    enum class EmptyStateMode { none, noAssets, noResults, noMatchingAssets, searching, loading };
    enum class LayoutAnimationMode { drag, jump, resize };

    // How relayouts move the cells: one ease-out move of `duration`, whatever the mode.
    struct AnimationTuning {
        double duration = 0.12;
        double resizeVelocityReference = 1200; // points per second at which a resize counts as fast
        double resizeFastDurationMultiplier = 1;
    };

    static constexpr double defaultThumbnailSize = 150;
    static constexpr int resizeSessionInactivityMs = 120;
    // Drops the grid accepts, by lower-case extension.
    static const QStringList &supportedDropExtensions();

    explicit AssetGridView(AssetGridServices services, QWidget *parent = nullptr);
    ~AssetGridView() override;

    // ---- Contents ----
    // Replaces the assets (ids unique) and relayouts without animation; selected assets that left drop
    // out of the selection, reported when any did. setAssets keeps the assets themselves; setShownAssets
    // shows entries of the library manager's list, read from it.
    void setAssets(QList<Asset> assets);
    void setShownAssets(QList<ShownAsset> shown);
    // Inserts assets (ids not shown yet) at `positions`, ascending positions in the list after the
    // insertion, and lays out again only the rows that change: what setting the whole new list does,
    // without handling every asset again. Assets join a list handed over as values, entries one read from
    // the library manager's list.
    void insertAssets(const QList<qsizetype> &positions, const QList<Asset> &assets);
    void insertShownAssets(const QList<qsizetype> &positions, const QList<ShownAsset> &shown);
    // Gives shown assets (by id) their new values in their places; the grid lays out again when one's shape
    // changed.
    void updateAssets(const QList<Asset> &assets);
    // The list in display order.
    const QList<ShownAsset> &shownAssets() const { return m_shown; }
    // The asset an entry names, as it is now; none when it is no longer in the list the grid reads.
    std::optional<Asset> assetOf(const ShownAsset &shown) const;
    // Every asset shown, as it is now, each copied: for checks over a whole list, not for a large library.
    QList<Asset> assets() const;
    std::optional<qsizetype> indexOf(const Uuid &assetID) const;

    double thumbnailSize() const { return m_thumbnailSize; }
    // Stores the target row height; the owner then calls updateLayout(true, false) when it changed.
    void setThumbnailSize(double size) { m_thumbnailSize = size; }
    std::optional<LayoutAnimationMode> layoutAnimationModeForNextLayout;
    // Recomputes the layout and moves the cells; a call from inside a relayout is dropped.
    void updateLayout(bool animated, bool forResize);

    SidebarItem currentSidebarItem;

    // ---- Selection ----
    const QSet<Uuid> &selectedAssetIDs() const { return m_selectedAssetIDs; }
    // Stores the selection, updates the visible cells and reports it (every call, changed or not).
    void setSelection(const QSet<Uuid> &ids);
    void selectAll();
    // The selection in display order: what menus and drags act on, the first being the reference asset.
    QList<Uuid> selectionInDisplayOrder() const;
    // The anchor of Shift-click ranges.
    std::optional<Uuid> lastClickedID;
    // Scrolls the asset's frame, grown by 20 on every side, into view.
    void scrollToAsset(const Uuid &assetID);
    // The asset's frame in the grid's own coordinates; none when it is not laid out.
    std::optional<QRectF> frameForAsset(const Uuid &assetID) const;

    // ---- Empty states ----
    EmptyStateMode emptyStateMode = EmptyStateMode::noAssets;
    std::optional<QString> emptyStateActionTitle;
    std::function<void()> emptyStateActionHandler;
    void showEmptyState();
    void updateEmptyStateContent();
    void updateEmptyStateAction();
    void hideEmptyState();
    bool isShowingEmptyState() const { return m_emptyState != nullptr; }
    QString emptyStateTitle() const;
    QString emptyStateSubtitle() const;
    bool isEmptyStateActionShown() const;

    // ---- Drops ----
    using ImportFailure = tarvel::ImportFailure;
    // Tells the user which dropped files were not imported (the first few by name, then a count).
    void reportImportFailures(const QList<ImportFailure> &failures);

    // ---- Parts, for the document view and tests ----
    const JustifiedRowLayout &layout() const { return m_layout; }
    const QHash<Uuid, AssetThumbnailView *> &visibleViews() const { return m_visibleViews; }
    qsizetype recycledViewCount() const { return m_recycledViews.size(); }
    AssetGridContentView &contentView() const { return *m_contentView; }
    AIQueueIndicator &queueIndicator() const { return *m_queueIndicator; }
    AssetGridServices &services() { return m_services; }
    bool isInWidthResizeSession() const { return m_isInWidthResizeSession; }
    qint64 layoutAnimationGeneration() const { return m_layoutAnimationGeneration; }
    bool isAnimatingLayout() const;
    // The rectangle of the document that is on screen.
    QRectF documentVisibleRect() const;
    OverlayScrollBar &overlayScrollBar() const { return *m_overlayScrollBar; }

    // Ends the width-resize session now, with its final animated relayout.
    void endResizeSession();

    // Whether something answers gridDidRequestPreview and gridDidRequestSimilar: the context menu shows
    // "Open Preview" and "Explore similar" disabled until the preview and the graph connect to them.
    bool answersPreviewRequests() const;
    bool answersSimilarRequests() const;

signals:
    void gridSelectionDidChange(const QSet<Uuid> &ids);
    void gridDidRequestPreview(const Uuid &assetID);
    void gridDidRequestSimilar(const Uuid &assetID);
    void gridDidRequestClearSearch();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The list the entries are read from: the one handed to setAssets, else the library manager's.
    AssetList readList() const;
    // Where `list`, the list read, holds an asset whose entry's position does not name it.
    std::optional<qsizetype> positionInReadList(const AssetList &list, const Uuid &assetID) const;
    // The asset an entry names in `list`, the list read; null when `list` no longer holds it.
    const Asset *assetIn(const AssetList &list, const ShownAsset &shown) const;
    void setEntries(QList<ShownAsset> shown);
    void insertEntries(const QList<qsizetype> &positions, const QList<ShownAsset> &shown);
    // updateLayout, with the layout brought up to date for assets inserted at `insertedAt` when not empty.
    void relayout(bool animated, bool forResize, const QList<qsizetype> &insertedAt);

    // ---- Recycling and animation ----
    void applyLayout(bool animated, LayoutAnimationMode mode, bool forResize);
    void animateToTargets(const QHash<Uuid, QRectF> &targets, double durationSeconds);
    double animationDuration(LayoutAnimationMode mode) const;
    void scheduleResizeSessionEnd();
    void revealSelectionAfterResize();
    void scrolled();

    // ---- Queue indicator ----
    void layoutQueueIndicator();
    void updateQueueIndicator();
    void queueIndicatorDidRequestPause(AIQueueIndicator &indicator) override;
    void queueIndicatorDidRequestResume(AIQueueIndicator &indicator) override;
    void queueIndicatorDidRequestCancel(AIQueueIndicator &indicator) override;

    // ---- Drops ----
    // The dropped files the grid takes, in drop order; empty when it takes none.
    QList<QUrl> acceptableDrops(const QMimeData *data) const;
    bool refusesDrop(const QDropEvent *event) const;

    // ---- Empty state ----
    void placeEmptyState();
    void raiseQueueIndicator();

    AssetGridServices m_services;
    AssetGridContentView *m_contentView = nullptr;
    AIQueueIndicator *m_queueIndicator = nullptr;
    OverlayScrollBar *m_overlayScrollBar = nullptr;
    JustifiedRowLayout m_layout;
    QList<ShownAsset> m_shown;
    // The assets of a list handed over as values, which the entries name; none: the entries name the library
    // manager's list.
    std::optional<AssetList> m_ownAssets = AssetList();
    JustifiedRowLayout::Positions m_assetIndex; // shared with the layout
    QList<AssetThumbnailView *> m_recycledViews; // last in, first out
    QHash<Uuid, AssetThumbnailView *> m_visibleViews;
    QSet<Uuid> m_selectedAssetIDs;
    double m_thumbnailSize = defaultThumbnailSize;

    bool m_isUpdatingLayout = false;
    qint64 m_layoutAnimationGeneration = 0;
    const AnimationTuning m_animationTuning;
    QVariantAnimation m_relayoutAnimation;
    QHash<Uuid, std::pair<QRectF, QRectF>> m_animatedFrames; // from, to
    bool m_isInWidthResizeSession = false;
    ScheduledCall m_resizeSessionEnd;
    QElapsedTimer m_resizeClock;
    qint64 m_lastResizeEventMs = 0;
    double m_lastResizeVelocity = 0;

    qint64 m_lastImportCurrent = -1, m_lastImportTotal = -1;
    qint64 m_lastProcessingCurrent = -1, m_lastProcessingTotal = -1;
    QList<ObserverId> m_observers;

    bool m_dropAccepted = false; // the verdict given when the drag entered

    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyStatePicture = nullptr;
    QLabel *m_emptyStateTitle = nullptr;
    QLabel *m_emptyStateSubtitle = nullptr;
    QWidget *m_emptyStateSpacer = nullptr;
    AppButton *m_emptyStateButton = nullptr;
};

} // namespace tarvel
