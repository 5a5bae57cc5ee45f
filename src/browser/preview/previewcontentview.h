#pragma once

#include "browser/preview/localkeymonitor.h"
#include "browser/preview/previewpicture.h"
#include "model/asset.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace tarvel {

class AppIconButton;
class PreviewContentViewDelegate;
class PreviewImageLoader;
class PreviewImageView;
class PreviewVideoPlayer;
struct AssetGridServices;

// The inline preview: one asset of the open library, large, inside the content area. A picture (any
// still file type) is fitted to the view's width within a margin of 16, never enlarged, and zooms from 1
// to 10 times in a scrolling canvas; a video plays in a loop and zooms and pans the same way.
//
// Keys reach it only through its key monitor, installed and removed by its owner: Esc closes, the arrows
// step (left and up back, right and down on), Ctrl with +, - and 0 zoom, Space plays or pauses a video
// and, over a picture, arms panning with the mouse while held. Ctrl with the scroll wheel zooms about the
// pointer. The owner hears of it all through the delegate.
//
// A picture's thumbnail shows at once; the file is decoded off the main thread at the size the view
// needs, and decoded whole only when a zoom asks for more pixels.
class PreviewContentView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumZoom = 1;
    static constexpr double maxZoom = 10;
    static constexpr double zoomKeyFactor = 1.25;
    static constexpr double margin = 16;

    explicit PreviewContentView(AssetGridServices &services, QWidget *parent = nullptr);
    ~PreviewContentView() override;

    // The owner; it outlives the view.
    PreviewContentViewDelegate *delegate = nullptr;
    // Space is held: a drag pans the picture. The owner clears it when it leaves the preview.
    bool isSpacePressed = false;

    // Shows `asset` in place of what was shown, at zoom 1.
    void showAsset(const Asset &asset);
    // Stops the player and forgets the asset and its picture.
    void clearContent();
    // Takes the window's keys until removeEventMonitors; a second call adds nothing.
    void installEventMonitors();
    void removeEventMonitors();
    bool hasEventMonitors() const { return !m_keyMonitor.isNull(); }

    double currentZoom() const { return m_currentZoom; }
    // Applies `zoom` (the caller clamps it), centres the scroll position and reports the zoom.
    void setZoom(double zoom);
    // Applies `zoom` keeping the content under `pointInView` (this view's coordinates) in place.
    void zoomAtPoint(double zoom, QPointF pointInView);
    // Open hand while panning is possible, closed while panning, else the arrow.
    void updateCursor();
    void togglePlayback();

    const std::optional<Asset> &currentAsset() const { return m_currentAsset; }
    bool isShowingVideo() const;
    bool isPanning() const { return m_isPanning; }
    const PreviewPicture &currentPicture() const { return m_picture; }
    // Why the asset cannot be shown (an unreadable file, a video the player refuses); empty otherwise.
    QString errorText() const;

    // ---- Parts, for the owner and tests ----
    QScrollArea &scrollView() const { return *m_scrollView; }
    QWidget &containerView() const { return *m_containerView; }
    PreviewImageView &imageView() const { return *m_imageView; }
    PreviewImageLoader &imageLoader() const { return *m_imageLoader; }
    PreviewVideoPlayer *player() const { return m_player.get(); }
    AppIconButton &playButton() const { return *m_playButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void zoomWithWheel(const QWheelEvent &event);
    void showImage(const Asset &asset);
    void showVideo(const Asset &asset);
    void applyPicture(const PreviewPicture &picture);
    void showError(const QString &message);
    void updateImageLayout();
    // Reads the whole file when the picture is drawn larger than the pixels decoded so far.
    void sharpenIfMagnified();
    // Where a picture of `natural` size is drawn at `zoom`, in the canvas: fitted to the view's width
    // within the margin (less the vertical scroller's when it is taller than the view), never enlarged,
    // centred where it is smaller. Empty while there is nothing to fit or nowhere to fit it.
    QRectF imageFrame(QSize natural, double zoom) const;
    // The largest side, in device pixels, the picture is drawn at zoom 1: what the first decode reads.
    int fittedPixelSize() const;
    void scrollTo(QPointF origin);
    void reportZoom();
    bool wouldTakeKey(const QKeyEvent &event) const;
    bool handleKey(LocalKeyMonitor::Phase phase, const QKeyEvent &event);
    void updatePlayButton();

    AssetGridServices &m_services;
    QScrollArea *m_scrollView;
    QWidget *m_containerView;
    PreviewImageView *m_imageView;
    QLabel *m_errorLabel;
    AppIconButton *m_playButton;
    PreviewImageLoader *m_imageLoader;
    std::unique_ptr<PreviewVideoPlayer> m_player;
    QPointer<LocalKeyMonitor> m_keyMonitor;
    std::optional<Asset> m_currentAsset;
    PreviewPicture m_picture;
    double m_currentZoom = 1;
    bool m_isPanning = false;
    QPointF m_lastPanPoint;
};

} // namespace tarvel
