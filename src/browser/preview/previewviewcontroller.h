#pragma once

#include "browser/preview/localkeymonitor.h"
#include "model/asset.h"
#include "platform/scheduledcall.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace tarvel {

class AppIconButton;
class PreviewImageLoader;
class PreviewImageView;
class PreviewInfoOverlay;
class PreviewVideoPlayer;
struct AssetGridServices;
struct PreviewPicture;

// What the standalone preview tells its presenter.
class PreviewViewControllerDelegate {
public:
    // Esc or the close button, after the player was paused.
    virtual void previewDidRequestClose() = 0;
    // After every step that shows something.
    virtual void previewDidShowAsset(const Asset &asset) = 0;

protected:
    ~PreviewViewControllerDelegate() = default;
};

// A full-view preview of a list of assets on a dark backdrop: the picture fitted to the view (never
// enlarged; a double click switches to its actual size and back) or the video playing in a loop, a close
// button, previous and next buttons that appear near the left and right edges, and an information panel.
// Space plays or pauses a video, Esc closes, the left and right arrows step; the list does not wrap.
//
// A presenter sets `delegate`, `assets` and `currentIndex`, then shows the starting asset as a step does
// (showAsset, then updateNavigationButtons).
class PreviewViewController final : public QWidget {
    Q_OBJECT

public:
    static constexpr int edgeZone = 120;
    static constexpr double disabledOpacity = 0.3;
    static constexpr std::chrono::milliseconds hideDelay{300};

    explicit PreviewViewController(AssetGridServices &services, QWidget *parent = nullptr);
    ~PreviewViewController() override;

    PreviewViewControllerDelegate *delegate = nullptr;
    QList<Asset> assets;
    int currentIndex = 0;

    // Shows the asset at `index` (not changing currentIndex); nothing for an index outside the list.
    void showAsset(int index, bool autoplay);
    void updateNavigationButtons();
    void showNext();
    void showPrevious();
    void togglePlayback();
    void fitToView();
    void showActualSize();

    bool isFitToView() const { return m_isFitToView; }
    PreviewVideoPlayer *player() const { return m_player.get(); }
    PreviewImageView &imageView() const { return *m_imageView; }
    PreviewInfoOverlay &infoOverlay() const { return *m_infoOverlay; }
    AppIconButton &closeButton() const { return *m_closeButton; }
    AppIconButton &previousButton() const { return *m_previousButton; }
    AppIconButton &nextButton() const { return *m_nextButton; }
    // The opacity the previous and next buttons are shown at.
    double previousButtonOpacity() const { return m_previousOpacity; }
    double nextButtonOpacity() const { return m_nextOpacity; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPicture(const PreviewPicture &picture);
    void layoutPicture();
    void placeControls();
    void pointerMoved(QPointF position);
    void pointerLeft();
    void setNavigationOpacity(double previous, double next);
    void requestClose();
    bool handleKey(LocalKeyMonitor::Phase phase, const QKeyEvent &event);
    bool isShowingVideo() const;

    AssetGridServices &m_services;
    QScrollArea *m_imageScrollView;
    PreviewImageView *m_imageView;
    AppIconButton *m_closeButton;
    AppIconButton *m_previousButton;
    AppIconButton *m_nextButton;
    PreviewInfoOverlay *m_infoOverlay;
    PreviewImageLoader *m_imageLoader;
    std::unique_ptr<PreviewVideoPlayer> m_player;
    QPointer<LocalKeyMonitor> m_keyMonitor;
    ScheduledCall m_navButtonTimer;
    QSize m_pictureSize;
    bool m_isFitToView = true;
    double m_previousOpacity = 0;
    double m_nextOpacity = 0;
};

} // namespace tarvel
