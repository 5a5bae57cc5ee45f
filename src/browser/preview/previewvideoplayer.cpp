#include "browser/preview/previewvideoplayer.h"

#include "browser/videoplaybackfailurelog.h"
#include "media/videoplayer.h"

namespace tarvel {

PreviewVideoPlayer::PreviewVideoPlayer(const QUrl &file, QObject *parent)
    : QObject(parent)
    , m_player(new VideoPlayer(VideoPlayer::Sound::played, this)) {
    connect(m_player, &VideoPlayer::frameArrived, this, [this](const QImage &frame, QSize videoSize) {
        if (!frame.isNull())
            emit frameReady(frame, videoSize);
    });
    // At the end the video starts again, unless the user paused it meanwhile. The handler lives and dies
    // with this player, so a player already dropped for the next asset can never restart.
    connect(m_player, &VideoPlayer::mediaEnded, this, [this] {
        if (!m_wantsToPlay)
            return;
        m_player->setPosition(0);
        m_player->play();
    });
    connect(m_player, &VideoPlayer::playingChanged, this, &PreviewVideoPlayer::playingChanged);
    connect(m_player, &VideoPlayer::failed, this, [this] {
        if (!m_errorText.isEmpty())
            return;
        m_errorText = VideoPlayer::failureText;
        emit failed(m_errorText);
    });
    logPlaybackFailures(*m_player, file);
    m_player->setSource(file);
}

PreviewVideoPlayer::~PreviewVideoPlayer() {
    // Silenced before the player goes with this object, so no frame arrives for a half-destroyed one.
    m_player->disconnect(this);
}

void PreviewVideoPlayer::play() {
    m_wantsToPlay = true;
    m_player->play();
}

void PreviewVideoPlayer::pause() {
    m_wantsToPlay = false;
    m_player->pause();
}

void PreviewVideoPlayer::togglePlayback() {
    if (isPlaying())
        pause();
    else
        play();
}

bool PreviewVideoPlayer::isPlaying() const { return m_wantsToPlay; }

} // namespace tarvel
