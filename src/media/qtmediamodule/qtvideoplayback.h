#pragma once

#include "media/mediamodule.h"

class QMediaPlayer;
class QVideoSink;

namespace tarvel::mediamodule {

// A video played by QMediaPlayer, its frames taken from a QVideoSink as images.
class QtVideoPlayback final : public VideoPlayback {
public:
    QtVideoPlayback(VideoPlaybackListener &listener, bool withSound);
    ~QtVideoPlayback() override;

    void setSource(const QUrl &file) override;
    void play() override;
    void pause() override;
    void setPosition(qint64 milliseconds) override;
    qint64 position() const override;
    bool isPlaying() const override;

private:
    QMediaPlayer *m_player; // deleted later, with the sink, so that one may go from inside its own signal
    QVideoSink *m_sink;
};

} // namespace tarvel::mediamodule
