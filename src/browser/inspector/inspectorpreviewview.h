#pragma once

#include "browser/grid/assetgridservices.h"
#include "browser/inspector/inspectorsection.h"
#include "model/asset.h"
#include "platform/taskhandle.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarvel {

class NavigationBadgeView;
class PreviewPlayButton;
class VideoPlayer;

// The top of the inspector: the asset's thumbnail fitted into a rounded box whose height follows the
// asset's aspect ratio (at most 240 pixels), a video played in place under a round play/pause button, and
// a "1/3" badge in the top-right corner while several assets are selected. A double click is reported.
//
// The thumbnail is asked for at the pixels the box shows (its longer side times the screen's pixel ratio),
// a drawing drawn for them, and again when the box grows past them: a smaller copy the cache holds already
// (the grid's) shows at once meanwhile, and the loader decodes the sharp one off the main thread; a result
// for an asset no longer shown is dropped. Video frames come from a VideoPlayer as images and are painted
// like the thumbnail, so the button and the badge stay on top; a player error is written over the preview,
// and the player's own reason goes to the application log. While there is no picture (none arrived yet, or
// none to be had: no thumbnail, a drawing too costly to draw) the box shows the grid cell's generic picture.
class InspectorPreviewView final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    static constexpr double maxHeight = 240;
    static constexpr double cornerRadius = 4;
    // Images taller than 2.5 times their width are sized as if at most this tall.
    static constexpr double tallImageHeightCap = 3000;

    explicit InspectorPreviewView(AssetGridServices services, QWidget *parent = nullptr);
    ~InspectorPreviewView() override;

    // configure(asset, 0, 1).
    void configure(const Asset &asset) override;
    // Shows `asset`, at `index` (from 0) of `total` selected assets. Another asset stops the video and
    // clears the picture; the same asset again keeps both and only takes over the new data.
    void configure(const Asset &asset, int index, int total);

    // ---- Height ----
    // width / height of the shown asset as the height rule uses it (1 without usable pixel sizes).
    double assetAspectRatio() const { return m_assetAspectRatio; }
    double heightConstant() const { return m_heightConstant; }
    // Applies the height rule when it moves the height by more than half a pixel; while frozen, holds the
    // frozen height instead.
    void updateHeightConstraint();
    // Set around the inspector's slide in or out, so the preview does not re-lay out at every step.
    bool isLayoutFrozen = false;
    std::optional<double> frozenHeight;

    // ---- Badge ----
    bool shouldShowBadge() const { return m_shouldShowBadge; }
    // Made by the first multiple selection, then only hidden or shown.
    NavigationBadgeView *navigationBadge() const { return m_navigationBadge; }
    // Set while the content area shows its inline or graph preview.
    bool isInPreviewMode = false;

    // ---- Playback ----
    // Plays or pauses a video asset (the player is made on the first play); nothing for other assets.
    void togglePlayback();
    bool isPlaying() const { return m_isPlaying; }
    VideoPlayer *player() const { return m_player; }
    // What the player said went wrong, shown over the preview; empty while nothing did.
    QString playerError() const { return m_playerError; }
    PreviewPlayButton &playButton() const { return *m_playButton; }

    // ---- What is shown ----
    const std::optional<Asset> &asset() const { return m_asset; }
    // The thumbnail painted now (null while none arrived).
    const QImage &thumbnail() const { return m_thumbnail; }
    const QImage &videoFrame() const { return m_videoFrame; }
    // While the thumbnail (or, for a drawing, its drawing for the box) is being loaded.
    bool isLoading() const { return m_thumbnailTask.isRunning(); }

signals:
    void didDoubleClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHeightConstant(double height);
    double ruleHeight() const;
    void showBadge(int index, int total);
    // The longer side in pixels the thumbnail is asked for at the box's size: its pixels, rounded up to the
    // loader's step so that the decode is never smaller than what is shown.
    int wantedPixelSize() const;
    void startThumbnailLoad();
    // An SVG drawing or a PDF: drawn for the box rather than taken from its thumbnail file.
    bool isDrawing() const;
    QCoro::Task<void> loadThumbnail(Uuid assetID, int pixelSize, CancellationToken token);
    void makePlayer();
    void tearDownPlayer();
    void playerDidFinishPlaying();
    void setPlaying(bool playing);

    AssetGridServices m_services;
    std::optional<Asset> m_asset;
    QImage m_thumbnail;
    QImage m_videoFrame;
    TaskHandle<void> m_thumbnailTask;
    int m_requestedPixelSize = 0; // of the last request for the shown asset; 0: none yet
    double m_assetAspectRatio = 1;
    double m_heightConstant = maxHeight;
    bool m_shouldShowBadge = false;
    bool m_isPlaying = false;
    QString m_playerError;
    PreviewPlayButton *m_playButton;
    NavigationBadgeView *m_navigationBadge = nullptr;
    VideoPlayer *m_player = nullptr;
};

} // namespace tarvel
