#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

namespace tarvel {

class VideoPlayer;

// Plays one video file for the preview, in a loop without end, and hands each frame over as an image
// so that the preview can zoom and pan it like a still picture. A file that cannot be played is
// reported once, with the player's reason.
class PreviewVideoPlayer final : public QObject {
    Q_OBJECT

public:
    explicit PreviewVideoPlayer(const QUrl &file, QObject *parent = nullptr);
    ~PreviewVideoPlayer() override;

    void play();
    void pause();
    void togglePlayback();
    // Whether the user has it playing: true from its end to its restart too, so Space pressed at the
    // loop's seam pauses it rather than starting it a second time.
    bool isPlaying() const;
    VideoPlayer &player() const { return *m_player; }
    const QString &errorText() const { return m_errorText; }

signals:
    // `videoSize`: the video's own, larger than the frame when the player was given a frame size.
    void frameReady(const QImage &frame, QSize videoSize);
    void playingChanged(bool playing);
    void failed(const QString &message);

private:
    VideoPlayer *m_player; // a child
    bool m_wantsToPlay = false;
    QString m_errorText;
};

} // namespace tarvel
