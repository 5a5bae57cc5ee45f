/*
 * Passes play, pause, seek and frame size calls on to a playback made by the loaded media module,
 * whose callbacks come back through a listener and leave as Qt signals. Without a module there is
 * no playback: commands do nothing, queries answer 0 or false, and setting a source ends in a
 * `failed` signal. The module is remembered for the whole program, so that playback threads can be
 * ended at exit without any player at hand.
 */
#include "media/videoplayer.h"

#include "media/mediamoduleloader.h"

#include <atomic>

namespace tarvel {

// Turns the module's calls into this player's signals.
class VideoPlayer::Listener final : public mediamodule::VideoPlaybackListener {
public:
    explicit Listener(VideoPlayer &player)
        : m_player(player) {}

    void frameArrived(const QImage &frame, QSize videoSize) override {
        emit m_player.frameArrived(frame, videoSize);
    }
    void playingChanged(bool playing) override { emit m_player.playingChanged(playing); }
    void mediaEnded() override { emit m_player.mediaEnded(); }
    void failed(const QString &reason) override { emit m_player.failed(reason); }

private:
    VideoPlayer &m_player;
};

namespace {

// The module the program's playbacks were made by, once one was: its threads are ended as the program ends.
std::atomic<mediamodule::MediaModule *> playingModule = nullptr;

} // namespace

VideoPlayer::VideoPlayer(Sound sound, QObject *parent)
    : VideoPlayer(sound, MediaModuleLoader::shared(), parent) {}

VideoPlayer::VideoPlayer(Sound sound, const MediaModuleLoader &loader, QObject *parent)
    : QObject(parent)
    , m_listener(std::make_unique<Listener>(*this)) {
    if (mediamodule::MediaModule *module = loader.module()) {
        m_playback = module->createVideoPlayback(*m_listener, sound == Sound::played);
        // Stored only once a playback has been asked for, so endPlaybacks() has nothing to wait
        // for in a program that never made a player.
        playingModule.store(module);
    } else {
        m_unavailableReason = QStringLiteral("video playback is not available (%1)").arg(loader.error());
    }
}

// Defined here, where Listener is a complete type, as its unique_ptr needs to delete it.
VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::endPlaybacks() {
    mediamodule::MediaModule *module = playingModule.load();
    return !module || module->endVideoPlaybacks();
}

// The queued call has this player as its context, so a player destroyed before the event loop runs
// emits nothing.
void VideoPlayer::setSource(const QUrl &file) {
    if (m_playback) {
        m_playback->setSource(file);
        return;
    }
    // Reported later, as the player reports a file it cannot open.
    QMetaObject::invokeMethod(this, [this] { emit failed(m_unavailableReason); }, Qt::QueuedConnection);
}

void VideoPlayer::play() {
    if (m_playback)
        m_playback->play();
}

void VideoPlayer::pause() {
    if (m_playback)
        m_playback->pause();
}

void VideoPlayer::setPosition(qint64 milliseconds) {
    if (m_playback)
        m_playback->setPosition(milliseconds);
}

void VideoPlayer::setFrameSize(QSize pixels) {
    if (m_playback)
        m_playback->setFrameSize(pixels);
}

qint64 VideoPlayer::position() const { return m_playback ? m_playback->position() : 0; }

bool VideoPlayer::isPlaying() const { return m_playback && m_playback->isPlaying(); }

} // namespace tarvel
