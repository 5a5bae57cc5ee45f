#include "browser/preview/previewvideoplayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace tarvel {

PreviewVideoPlayer::PreviewVideoPlayer(const QUrl &file, QObject *parent)
    : QObject(parent)
    , m_player(new QMediaPlayer(this))
    , m_sink(new QVideoSink(this))
    , m_audio(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            emit frameReady(frame.toImage());
    });
    // At the end the video starts again. The handler lives and dies with this player, so a player
    // already dropped for the next asset can never restart.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, [player = m_player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            player->setPosition(0);
            player->play();
        }
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playingChanged(state == QMediaPlayer::PlayingState); });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &message) {
        if (error == QMediaPlayer::NoError || !m_errorText.isEmpty())
            return;
        m_errorText = message.isEmpty() ? tr("This video cannot be played.") : message;
        emit failed(m_errorText);
    });
    m_player->setSource(file);
}

PreviewVideoPlayer::~PreviewVideoPlayer() {
    // Stopped before the sink goes, so no frame arrives for a half-destroyed player.
    m_player->disconnect(this);
    m_sink->disconnect(this);
    m_player->stop();
}

void PreviewVideoPlayer::play() { m_player->play(); }

void PreviewVideoPlayer::pause() { m_player->pause(); }

void PreviewVideoPlayer::togglePlayback() {
    if (isPlaying())
        pause();
    else
        play();
}

bool PreviewVideoPlayer::isPlaying() const { return m_player->playbackState() == QMediaPlayer::PlayingState; }

} // namespace tarvel
