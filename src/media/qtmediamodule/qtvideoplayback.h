#pragma once

#include "media/mediamodule.h"

#include <QObject>

class QMediaPlayer;
class QVideoSink;

namespace tarvel::mediamodule {

class QtFrameConverter;
class QtVideoPlaybackEngine;

// A video played by QMediaPlayer, its frames taken from a QVideoSink and made images by a QtFrameConverter.
// The player lives on a thread of its own: opening a file and tearing down a playing pipeline each block
// for a noticeable part of a second, which on the main thread froze the window at every step onto or off a
// video. The thread is this playback's alone: the sink hands its frames over on it while GStreamer waits
// at most 300 ms, and on a thread shared by every player, a player stuck opening a file on a stalled
// network share, or the scrubber opening one video after another, held up the frames of the video the
// inspector played until its stream stopped. Commands go to that thread in order; what the player reports
// comes back to the main thread, where the listener hears it. The position and the playing state are answered from what was last reported or asked for.
class QtVideoPlayback final : public VideoPlayback {
public:
    QtVideoPlayback(VideoPlaybackListener &listener, bool withSound);
    ~QtVideoPlayback() override;

    void setSource(const QUrl &file) override;
    void play() override;
    void pause() override;
    void setPosition(qint64 milliseconds) override;
    void setFrameSize(QSize pixels) override;
    qint64 position() const override { return m_position; }
    bool isPlaying() const override { return m_isPlaying; }

    // Ends every playback's thread and waits for them together, at most a second: false when one still
    // runs then (see MediaModule::endVideoPlaybacks). As the program ends, on its main thread.
    static bool endPlaybackThreads();

private:
    QObject m_reports;               // the main-thread end of the engine's reports; they stop when it goes
    QtFrameConverter *m_converter;   // on the conversion thread, deleted by the engine
    QtVideoPlaybackEngine *m_engine; // on its playback thread, deleted there, which ends that thread
    qint64 m_position = 0;
    bool m_isPlaying = false;
};

// The player and its sink, made, used and deleted on the playback thread.
class QtVideoPlaybackEngine final : public QObject {
    Q_OBJECT

public:
    // `converter` is handed every frame, and deleted with the engine.
    QtVideoPlaybackEngine(bool withSound, QtFrameConverter &converter);
    ~QtVideoPlaybackEngine() override;

    // Makes the player; the first call on the playback thread.
    void start();
    QMediaPlayer &player() const { return *m_player; }

signals:
    void playingChanged(bool playing);
    void positionChanged(qint64 milliseconds);
    void mediaEnded();
    void failed(const QString &reason);

private:
    bool m_withSound;
    QtFrameConverter &m_converter;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
};

} // namespace tarvel::mediamodule
