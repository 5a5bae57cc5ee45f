#pragma once

#include "platform/cancellationtoken.h"
#include "platform/scheduledcall.h"
#include "platform/uuid.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tarvel {

class AssetThumbnailView;
class ScrubDiagnostics;
class VideoPlayer;

// The video scrubber of a grid cell: while the pointer rests on a video, moving it sideways shows the
// frame at that fraction of the video, and holding still for 0.3 s plays the video, muted, from there.
// Leaving the cell shows the thumbnail again.
//
// Frames are decoded on the hover's threads (hoverDecodeThreads) at the cell's pixel size, at most two at a
// time in the whole process (ScrubDiagnostics). Each request carries a generation that is never reset and the
// asset's id, so a frame that arrives after the pointer left, or for an asset the cell no longer shows, is
// dropped; one still waiting for a thread when the pointer left is not decoded. Only one cell of the
// application plays at a time.
class VideoHoverScrub final : public QObject {
    Q_OBJECT

public:
    // Decodes the frame of the file at `seconds`, scaled to fit `maxSize`; none when it cannot. Pool thread.
    using FrameDecoder = std::function<std::optional<QImage>(const QString &path, double seconds, QSize maxSize)>;

    static constexpr double minimumMovement = 6;      // points between pointer events that count
    static constexpr int stationaryDelayMs = 300;     // resting time before playback starts

    VideoHoverScrub(AssetThumbnailView &cell, ScrubDiagnostics &diagnostics);
    ~VideoHoverScrub() override;

    void setFrameDecoder(FrameDecoder decoder) { m_decoder = std::move(decoder); }

    // Hover entry on a video cell: makes the scrubber ready for the cell's asset.
    void prepare();
    // A pointer move to `x` in the cell.
    void handleMove(double x);
    // Ends everything: timer, playback, frame; a frame still decoding is dropped when it arrives.
    void stop();

    // Draws the frame or the playing video over the thumbnail.
    void paint(QPainter &painter, const QRectF &bounds) const;

    bool isPrepared() const { return m_assetID.has_value(); }
    bool isPlaying() const { return m_isPlaying; }
    bool isFrameInFlight() const { return m_isFrameInFlight; }
    std::optional<double> pendingProgress() const { return m_pendingProgress; }
    bool isStationaryTimerPending() const { return m_stationaryTimer.isPending(); }
    const QImage &frame() const { return m_frame; }

private:
    void requestFrame(double progress);
    void completeFrame(quint64 generation, const Uuid &assetID, const std::optional<QImage> &image,
                       double elapsedMs);
    void startPlayback(double progress);
    void stopPlayback();
    void playbackFrameChanged(const QImage &frame);
    QString assetName() const;

    AssetThumbnailView &m_cell;
    ScrubDiagnostics &m_diagnostics;
    FrameDecoder m_decoder;

    std::optional<Uuid> m_assetID; // set while prepared
    QString m_filePath;
    double m_duration = 0;
    double m_lastMouseX = 0;
    bool m_isFrameInFlight = false;
    std::optional<double> m_pendingProgress;
    quint64 m_generation = 0; // of the newest frame request; never reset
    CancellationToken m_hover; // cancelled when the hover ends
    QImage m_frame;
    ScheduledCall m_stationaryTimer;

    bool m_isPlaying = false;
    std::unique_ptr<VideoPlayer> m_player;
    QImage m_playbackFrame;
};

} // namespace tarvel
