#pragma once

#include "media/mediamodule.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

namespace tarvel {

class MediaModuleLoader;

// Plays one video file through the media module and reports what happens as signals: each frame as an
// image, play and pause, the end of the video and a failure. Where the module cannot be loaded, the
// video fails as a file that cannot be played does, with the reason, after `setSource` returns.
//
// A main-thread object.
class VideoPlayer final : public QObject {
    Q_OBJECT

public:
    enum class Sound { played, muted };

    // What a person is told of a video that cannot be played. The player's own reason ("Could not
    // determine type of stream.") names the decoder's trouble, not the user's.
    static inline const QString failureText = QStringLiteral(
        "This video cannot be played. Its file may be damaged, or in a format that is not supported.");

    explicit VideoPlayer(Sound sound, QObject *parent = nullptr);
    VideoPlayer(Sound sound, const MediaModuleLoader &loader, QObject *parent = nullptr);
    ~VideoPlayer() override;

    // Ends the thread of every playback still running, as the program ends, and waits a bounded time for
    // them: false when one still runs then. That thread goes on, and ran into Qt's parts as the program tore
    // them down (a crash at exit): a program told false ends at once, tearing nothing down. True at once
    // when no playback was ever made. On the main thread, once no player will be made any more.
    static bool endPlaybacks();

    // The file to play, set once the signals are connected: a file that cannot be opened may be reported
    // at once.
    void setSource(const QUrl &file);
    void play();
    void pause();
    void setPosition(qint64 milliseconds);
    // The size, in pixels, frames are drawn at: frames larger arrive at that size, made so off the main
    // thread. Empty (as at first): each at its own size.
    void setFrameSize(QSize pixels);
    qint64 position() const;
    bool isPlaying() const;

signals:
    // A null image for an empty frame (one comes at the end of a video). `videoSize`: the video's own,
    // larger than the image when a frame size was set.
    void frameArrived(const QImage &frame, QSize videoSize);
    void playingChanged(bool playing);
    // The end of the video was reached.
    void mediaEnded();
    // The file cannot be played: the player's reason, which may be empty.
    void failed(const QString &reason);

private:
    class Listener;

    std::unique_ptr<Listener> m_listener;
    // Null without the module. Declared after the listener, so it goes first and reports nothing to a
    // listener that is gone.
    std::unique_ptr<mediamodule::VideoPlayback> m_playback;
    QString m_unavailableReason; // why there is no playback
};

} // namespace tarvel
