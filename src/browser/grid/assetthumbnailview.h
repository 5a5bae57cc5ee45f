#pragma once

#include "browser/grid/assetgridservices.h"
#include "model/asset.h"
#include "platform/taskhandle.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace tarvel {

class TallImageHoverScroll;
class VideoHoverScrub;

// One cell of the asset grid: the thumbnail of one asset, a file-type symbol while no image is there, the
// two-ring selection border, the hover ring and the duration badge of a video. The grid creates, places,
// recycles and selects cells; a cell asks for a thumbnail sized to its pixels, shows a good enough cached
// one at once and loads the right one in the background, dropping any result that no longer belongs to it.
//
// The grid's document view tracks the pointer and tells the cell when it enters, moves over and leaves
// it; the hover behaviours (video scrubbing, tall-image scroll) are objects of their own on the cell.
// Cells take no mouse events themselves, so presses and drags reach the document view.
class AssetThumbnailView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 4;

    explicit AssetThumbnailView(AssetGridServices &services, QWidget *parent = nullptr);
    ~AssetThumbnailView() override;

    // Shows `asset`: a copy of it is kept; the cached thumbnail (if good enough) shows at once and a load
    // starts. The grid calls it before it sets the cell's frame.
    void configure(const Asset &asset, bool isSelected);
    // Back to empty for reuse: no asset, no image, no load, no hover.
    void prepareForReuse();

    const std::optional<Asset> &asset() const { return m_asset; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_isHovered; }

    // True while the grid relayouts for a resize: size changes then ask for no new thumbnail.
    void setSuppressSizeDrivenThumbnailRefresh(bool suppress) { m_suppressSizeDrivenRefresh = suppress; }
    bool suppressSizeDrivenThumbnailRefresh() const { return m_suppressSizeDrivenRefresh; }
    // Called by the grid each time it re-places a visible cell: loads a thumbnail when there is none yet,
    // unless the last load for this asset found none (it is not asked again on every scroll step); and,
    // unless refreshes are suppressed, asks again when the cell's size now calls for another picture
    // than it last asked for (its size changed while they were).
    void loadThumbnailIfNeeded();

    // ---- Pointer, from the grid's document view ----
    void hoverEntered();
    void hoverMoved(QPointF position);
    void hoverExited();

    // A tall asset (not a video, width/height above 0 and below 0.4) is shown cropped to its top.
    static bool isTall(const Asset &asset);
    bool isTallImage() const { return m_asset && isTall(*m_asset); }

    // The longest side in pixels a request for `asset` asks for at the cell's current size: the cell's
    // pixels, or for a full-length image the height it has at the cell's pixel width (at most 2048).
    int requestedPixelSize(const Asset &asset, bool full) const;
    // The size rounded down to a multiple of 64 (at least 64); none below 1.
    static std::optional<int> sizeBucket(int size);

    // What the cell shows and last asked for (for the grid and tests).
    const QImage &image() const { return m_image; }
    bool isShowingPlaceholder() const { return m_showsPlaceholder; }
    std::optional<int> lastRequestedBucket() const { return m_lastRequestedBucket; }
    bool lastRequestedIsFull() const { return m_lastRequestedIsFull; }
    bool isLoading() const { return m_loadingTask.isRunning(); }

    AssetGridServices &services() { return m_services; }
    VideoHoverScrub &videoScrub() { return *m_videoScrub; }
    TallImageHoverScroll &tallHover() { return *m_tallHover; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Request {
        Asset asset;
        bool full = false;
        int maxPixelSize = 0; // 0: the file at its own size
    };

    // A drawing (an SVG, a PDF's first page) is drawn from its file for the cell's pixels where its thumbnail
    // file has fewer and the drawing has more of its own; a small drawing shows at its own size, from the
    // thumbnail its import drew. A tall one shows its top from its large thumbnail, as a tall picture does.
    static bool drawsItself(const Request &request);
    // An SVG drawing or a PDF document.
    static bool isDrawing(const Asset &asset);
    // The asset's size in pixels, as stored: a drawing's natural size.
    static QSize naturalSize(const Asset &asset);
    double devicePixelScale() const;
    // Shows the cached image of the request's key, else a larger one of the same base when big enough.
    void applyCachedThumbnail(const Request &request, std::optional<int> bucket);
    void startThumbnailLoad(Request request);
    QCoro::Task<void> loadThumbnail(Request request, CancellationToken token);
    void applyLoadedThumbnail(const Uuid &assetID, const std::optional<QImage> &image);
    // After every size change: asks again when the size bucket or the kind changed.
    void refreshThumbnailForCurrentSize();
    void showImage(const QImage &image);

    // The part of the image that fills the cell: for a tall asset the band at its top.
    QRectF imageSourceRect() const;
    void paintImage(QPainter &painter) const;
    void paintPlaceholder(QPainter &painter) const;
    void paintRings(QPainter &painter) const;
    void paintDurationBadge(QPainter &painter) const;

    AssetGridServices &m_services;
    std::optional<Asset> m_asset;
    bool m_suppressSizeDrivenRefresh = false;
    bool m_isSelected = false;
    bool m_isHovered = false;
    QImage m_image;
    bool m_showsPlaceholder = false;
    // The asset whose last load gave no image; such a cell is not asked again until it is configured.
    std::optional<Uuid> m_loadFailedFor;
    QString m_durationText;
    TaskHandle<void> m_loadingTask;
    std::optional<int> m_lastRequestedBucket;
    bool m_lastRequestedIsFull = false;
    std::unique_ptr<VideoHoverScrub> m_videoScrub;
    std::unique_ptr<TallImageHoverScroll> m_tallHover;
};

} // namespace tarvel
