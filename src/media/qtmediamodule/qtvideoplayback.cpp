// Video playback for the program, with Qt Multimedia.

#include "media/qtmediamodule/qtvideoplayback.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace tarvel::mediamodule {

QtVideoPlayback::QtVideoPlayback(VideoPlaybackListener &listener, bool withSound)
    : m_player(new QMediaPlayer)
    , m_sink(new QVideoSink) {
    // Without an audio output the player is silent.
    if (withSound)
        m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoSink(m_sink);
    QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_sink, [&listener](const QVideoFrame &frame) {
        // Converting an empty frame to an image corrupts memory.
        listener.frameArrived(frame.isValid() ? frame.toImage() : QImage());
    });
    QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                     [&listener](QMediaPlayer::PlaybackState state) {
                         listener.playingChanged(state == QMediaPlayer::PlayingState);
                     });
    QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, [&listener](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            listener.mediaEnded();
    });
    QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                     [&listener](QMediaPlayer::Error error, const QString &message) {
                         if (error != QMediaPlayer::NoError)
                             listener.failed(message);
                     });
}

QtVideoPlayback::~QtVideoPlayback() {
    // Silenced and stopped first, so nothing reaches a listener that is going away.
    m_player->disconnect();
    m_sink->disconnect();
    m_player->stop();
    // Until their deletion comes round the application owns them, so that one still pending when the
    // event loop is gone is deleted with the application rather than never.
    if (QCoreApplication *application = QCoreApplication::instance();
        application && application->thread() == m_player->thread()) {
        m_player->setParent(application);
        m_sink->setParent(application);
    }
    m_player->deleteLater();
    m_sink->deleteLater();
}

void QtVideoPlayback::setSource(const QUrl &file) { m_player->setSource(file); }

void QtVideoPlayback::play() { m_player->play(); }

void QtVideoPlayback::pause() { m_player->pause(); }

void QtVideoPlayback::setPosition(qint64 milliseconds) { m_player->setPosition(milliseconds); }

qint64 QtVideoPlayback::position() const { return m_player->position(); }

bool QtVideoPlayback::isPlaying() const { return m_player->playbackState() == QMediaPlayer::PlayingState; }

} // namespace tarvel::mediamodule
