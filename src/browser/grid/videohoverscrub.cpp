/*
 * Turns pointer movement over a video cell into still frames, and a pause into playback. prepare
 * binds the scrubber to the cell's asset, and until then handleMove does nothing. Each counted
 * move stops playback, asks the pool for a frame and restarts the resting timer, whose callback
 * starts the player. Results return through completeFrame, which compares them with the generation
 * and asset id that stop invalidates. paint then picks between the still and the playing frame.
 */
#include "browser/grid/videohoverscrub.h"

#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/hoverdecodethreads.h"
#include "browser/grid/scrubdiagnostics.h"
#include "browser/videoplaybackfailurelog.h"
#include "library/librarymanager.h"
#include "media/videofile.h"
#include "media/videoplayer.h"
#include "platform/poolrun.h"

#include <QFutureWatcher>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {
namespace {

// The one scrubber whose video plays; the next one to play stops it first.
QPointer<VideoHoverScrub> activePlayback;

std::optional<QImage> decodeFrame(const QString &path, double seconds, QSize maxSize) {
    // The file is opened anew for each frame, so decodes running at once on the pool share no
    // decoder state.
    Result<VideoFile> video = VideoFile::open(path);
    if (!video)
        return std::nullopt;
    return video->frameAt(seconds, maxSize);
}

// The rectangle of an image of `size` fitted inside `bounds`, centred, as a video thumbnail is shown.
QRectF fitted(QSizeF size, const QRectF &bounds) {
    if (size.isEmpty())
        return bounds;
    // A 1920x1080 frame in bounds of 200x200 becomes 200x112.5, with its top edge at 100 - 56.25 =
    // 43.75.
    const QSizeF scaled = size.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

} // namespace

VideoHoverScrub::VideoHoverScrub(AssetThumbnailView &cell, ScrubDiagnostics &diagnostics)
    : m_cell(cell)
    , m_diagnostics(diagnostics)
    , m_decoder(&decodeFrame) {}

VideoHoverScrub::~VideoHoverScrub() {
    // stop also repaints the cell, so the cell must outlive the scrubber.
    stop();
}

QString VideoHoverScrub::assetName() const {
    return m_cell.asset() ? m_cell.asset()->name : QStringLiteral("unknown");
}

void VideoHoverScrub::prepare() {
    const std::optional<Asset> &asset = m_cell.asset();
    if (!asset || asset->fileType != FileType::video)
        return;
    // Entering again with the same asset keeps the current frame, timer and playback.
    if (m_assetID == asset->id)
        return;
    stop();
    const std::optional<QUrl> file = m_cell.services().library.assetFileURL(*asset);
    if (!file)
        return;
    m_assetID = asset->id;
    m_filePath = file->toLocalFile();
    // An unknown duration becomes 0: requestFrame then asks for nothing, while playback can still
    // start, at position 0.
    m_duration = asset->duration.value_or(0);
}

void VideoHoverScrub::handleMove(double x) {
    if (!m_assetID)
        return;
    // The distance is taken from the previous event, counted or not. Going from 100 to 104 to 108
    // gives two moves of 4, so neither asks for a frame nor restarts the timer.
    const double movement = std::abs(x - m_lastMouseX);
    m_lastMouseX = x;
    if (movement <= minimumMovement)
        return;
    const double progress = m_cell.width() > 0 ? x / m_cell.width() : 0;
    stopPlayback();
    requestFrame(progress);
    m_stationaryTimer.cancel();
    m_stationaryTimer = m_cell.services().clock.callAfter(std::chrono::milliseconds(stationaryDelayMs), this,
                                                          [this, progress] { startPlayback(progress); });
}

void VideoHoverScrub::requestFrame(double progress) {
    if (!m_assetID || !(m_duration > 0))
        return;
    progress = std::clamp(progress, 0.0, 1.0);
    // One request per cell runs at a time. Later positions overwrite each other here, so a fast
    // sweep decodes the newest one next and skips those between.
    if (m_isFrameInFlight) {
        m_pendingProgress = progress;
        m_diagnostics.logQueueing(assetName());
        return;
    }
    // Without a free slot the position is dropped, not queued; a later counted move asks again.
    if (!m_diagnostics.acquireSlot(assetName()))
        return;
    m_isFrameInFlight = true;
    m_pendingProgress.reset();
    const quint64 generation = ++m_generation;
    m_diagnostics.logPressure(assetName());

    const double scale = m_cell.devicePixelRatioF();
    const QSize pixels(int(m_cell.width() * scale), int(m_cell.height() * scale));
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // The connection is made before setFuture so that a decode finishing at once is not missed.
    // The id is captured by value because stop may reset m_assetID before the result arrives.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, assetID = *m_assetID, elapsed] {
                completeFrame(generation, assetID, watcher->result(), double(elapsed->nsecsElapsed()) / 1e6);
                watcher->deleteLater();
            });
    ScrubDiagnostics *diagnostics = &m_diagnostics;
    // The task works on copies and never touches the scrubber, which may be destroyed while it
    // runs; the diagnostics object is held by plain pointer and must outlive the task. For a 40 s
    // video, progress 0.25 decodes the frame at 10 s.
    watcher->setFuture(runOnPool(&hoverDecodeThreads(), [decoder = m_decoder, path = m_filePath,
                                                         seconds = progress * m_duration, pixels, diagnostics,
                                                         hover = m_hover] {
        // A hover that ended before the frame's turn wants it no more.
        std::optional<QImage> image = hover.isCancelled() ? std::nullopt : decoder(path, seconds, pixels);
        // The slot goes back here, so it is released exactly once even when the cell is gone by now.
        diagnostics->releaseSlot();
        return image;
    }));
}

void VideoHoverScrub::completeFrame(quint64 generation, const Uuid &assetID, const std::optional<QImage> &image,
                                    double elapsedMs) {
    const bool current = generation == m_generation && m_assetID == assetID;
    // A stale result leaves m_isFrameInFlight alone, since a newer request may own it. If request
    // 5 is running, stop raises the generation to 6 and the next hover's request takes 7; when 5
    // arrives, 7 is still in flight.
    if (!current) {
        m_diagnostics.logCompletion(!image, false, assetName(), elapsedMs);
        return;
    }
    // A failed decode keeps the previous frame on screen.
    if (image) {
        m_frame = *image;
        m_cell.update();
    }
    const std::optional<double> pending = std::exchange(m_pendingProgress, std::nullopt);
    // This must be cleared before requestFrame is called below, which would otherwise just queue
    // the pending position again.
    m_isFrameInFlight = false;
    m_diagnostics.logCompletion(!image, pending.has_value(), assetName(), elapsedMs);
    if (pending && m_cell.isHovered())
        requestFrame(*pending);
}

void VideoHoverScrub::startPlayback(double progress) {
    if (!m_assetID || m_isPlaying)
        return;
    // The other scrubber loses its player but stays prepared, so its still frame remains and its
    // next counted move works as usual.
    if (activePlayback && activePlayback != this)
        activePlayback->stopPlayback();
    activePlayback = this;
    // Hover playback is always muted.
    m_player = std::make_unique<VideoPlayer>(VideoPlayer::Sound::muted);
    connect(m_player.get(), &VideoPlayer::frameArrived, this, &VideoHoverScrub::playbackFrameChanged);
    const QUrl file = QUrl::fromLocalFile(m_filePath);
    logPlaybackFailures(*m_player, file);
    m_player->setSource(file);
    // The player takes milliseconds: progress 0.25 of 40 s gives 10000.
    const qint64 position = qint64(m_duration * std::clamp(progress, 0.0, 1.0) * 1000);
    m_player->setPosition(position);
    m_player->play();
    m_isPlaying = true;
}

void VideoHoverScrub::playbackFrameChanged(const QImage &frame) {
    if (!m_isPlaying)
        return;
    m_playbackFrame = frame;
    m_cell.update();
}

void VideoHoverScrub::stopPlayback() {
    m_player.reset();
    m_playbackFrame = QImage();
    m_isPlaying = false;
    // Another scrubber may be the active one by now, and its entry must stay.
    if (activePlayback == this)
        activePlayback = nullptr;
    m_cell.update();
}

void VideoHoverScrub::stop() {
    // A frame still decoding belongs to the hover that ends here; one still waiting for a thread is not
    // decoded.
    ++m_generation;
    m_hover.cancel();
    // Tasks already submitted keep the cancelled token; the next hover needs a fresh one or its
    // frames would be skipped.
    m_hover = CancellationToken();
    m_stationaryTimer.cancel();
    stopPlayback();
    m_assetID.reset();
    m_filePath.clear();
    m_duration = 0;
    m_lastMouseX = 0;
    // The next hover may request a frame at once, although an old decode can still hold its slot
    // until it ends.
    m_isFrameInFlight = false;
    m_pendingProgress.reset();
    m_frame = QImage();
}

void VideoHoverScrub::paint(QPainter &painter, const QRectF &bounds) const {
    // Until the first playback frame arrives the scrubbed still stays visible, so the thumbnail
    // doesn't flash in between.
    const QImage &shown = m_isPlaying && !m_playbackFrame.isNull() ? m_playbackFrame : m_frame;
    if (shown.isNull())
        return;
    painter.drawImage(fitted(shown.deviceIndependentSize(), bounds), shown);
}

} // namespace tarvel
