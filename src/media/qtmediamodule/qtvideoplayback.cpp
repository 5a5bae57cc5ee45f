// Video playback for the program, with Qt Multimedia.

#include "media/qtmediamodule/qtvideoplayback.h"

#include "media/qtmediamodule/qtaudiooutputs.h"
#include "media/qtmediamodule/qtframeconverter.h"
#include "media/qtmediamodule/qtmediaframework.h"
#include "platform/threadhandoff.h"
#include "platform/threadsanitizer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaPlayer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <mutex>
#include <vector>

namespace tarvel::mediamodule {

namespace {

// The playback threads not yet deleted, ended or not.
struct PlaybackThreads {
    std::mutex mutex;
    // Under mutex; not implicitly shared, so a copy is the list's own. A thread leaves it on the application's
    // thread, which deletes it, once it has ended whole: the objects left to be deleted on it, which it
    // deletes as it ends, are gone by then.
    std::vector<QThread *> running;
    // Under mutex: those the application's end gave up on, waited for no more. Neither they nor what their
    // stacks hold is ever freed.
    std::vector<QThread *> abandoned;
};

// Never destroyed, as the threads given up on are not: they may still run as the program's statics go.
PlaybackThreads &playbackThreads() {
    static auto *threads = new PlaybackThreads;
    return *threads;
}

// How long the program's end waits for every playback thread together. Tearing a pipeline down takes a
// noticeable part of a second; a playback opening a file on a stalled network share (a named pipe no one
// writes to stands in for one) never comes back from the media framework's open, and a wait without a
// bound for it kept the program from ending at all: it was killed after a minute.
constexpr int playbackEndLimitMs = 1000 * threadSanitizerSlowdown;

// Asks every playback thread still running to end, and returns them. Asked as the application's event loop
// ends, each tears its pipeline down while the application closes its library; the program's end waits for
// it after.
std::vector<QThread *> askPlaybackThreadsToEnd() {
    std::vector<QThread *> threads;
    {
        const std::lock_guard lock(playbackThreads().mutex);
        threads = playbackThreads().running;
    }
    for (QThread *thread : threads)
        thread->quit();
    return threads;
}

// Starts the thread of one playback. It ends once its engine is gone, or as the application's event loop
// ends for a playback still open then, and deletes itself.
QThread *startPlaybackThread() {
    static const bool endsWithTheApplication = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { askPlaybackThreadsToEnd(); });
        qAddPostRoutine([] { QtVideoPlayback::endPlaybackThreads(); });
        return true;
    }();
    Q_UNUSED(endsWithTheApplication);
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("Video playback"));
    {
        const std::lock_guard lock(playbackThreads().mutex);
        playbackThreads().running.push_back(thread);
    }
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread] { markHandedOver(thread); }, // to the application's thread, which deletes it and this call
        Qt::DirectConnection);
    // Queued to the application's thread, where the thread object lives.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        markReceived(thread);
        {
            const std::lock_guard lock(playbackThreads().mutex);
            std::erase(playbackThreads().running, thread);
            std::erase(playbackThreads().abandoned, thread);
        }
        thread->deleteLater();
    });
    thread->start();
    return thread;
}

// Runs `command` on the engine's thread, after every command sent before it.
template <typename Command>
void send(QtVideoPlaybackEngine *engine, Command command) {
    invokeQueued(engine, [engine, command] { command(engine->player()); });
}

} // namespace

// Ends every playback thread not yet deleted and waits for it, then the conversion thread: the application
// calls it once it has closed its library, and a program that never ran its event loop (a test) comes here
// as its application object goes, else it would exit while a playback closed just before is still being
// torn down on its thread, its pipeline abandoned half way. A thread that has not ended within the limit is
// abandoned: the program ends beside it, as it must whatever a playback does. A thread that ended as the
// application's event loop did is waited for too: a playback closed after that (its window goes after the
// loop) left its engine to be deleted as the thread ends, and that teardown may still run. The conversion
// thread ends last, as each playback's engine hands its converter over to be deleted there as it goes;
// ended before that, or after the application, the thread drops that deletion.
bool QtVideoPlayback::endPlaybackThreads() {
    const std::vector<QThread *> threads = askPlaybackThreadsToEnd();
    const QDeadlineTimer deadline(playbackEndLimitMs);
    bool allEnded = true;
    for (QThread *thread : threads) {
        if (thread->wait(deadline))
            continue;
        const std::lock_guard lock(playbackThreads().mutex);
        std::erase(playbackThreads().running, thread);
        playbackThreads().abandoned.push_back(thread);
        allEnded = false;
    }
    QtFrameConverter::endConversionThread();
    return allEnded;
}

QtVideoPlaybackEngine::QtVideoPlaybackEngine(bool withSound, QtFrameConverter &converter)
    : m_withSound(withSound)
    , m_converter(converter) {}

QtVideoPlaybackEngine::~QtVideoPlaybackEngine() {
    markReceived(this); // handed over by ~QtVideoPlayback through deleteLater
    // The player goes before the sink it draws into.
    delete m_player;
    delete m_sink;
    // A frame it still converts holds its own reference to the picture, which outlives the pipeline.
    markHandedOver(&m_converter);
    m_converter.deleteLater();
    thread()->quit();
}

void QtVideoPlaybackEngine::start() {
    makeMediaFramework();
    m_player = new QMediaPlayer;
    m_sink = new QVideoSink;
    // Without an audio output the player is silent; with one but no device to play on, it plays nothing.
    if (m_withSound && hasAudioOutputDevice())
        m_player->setAudioOutput(new QAudioOutput(m_player));
    m_player->setVideoSink(m_sink);
    // Handed over on the sink's thread, where the stream waits until the call returns.
    connect(
        m_sink, &QVideoSink::videoFrameChanged, m_sink,
        [&converter = m_converter](const QVideoFrame &frame) { converter.offer(frame); }, Qt::DirectConnection);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playingChanged(state == QMediaPlayer::PlayingState); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtVideoPlaybackEngine::positionChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit mediaEnded();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &message) {
        if (error != QMediaPlayer::NoError)
            emit failed(message);
    });
}

QtVideoPlayback::QtVideoPlayback(VideoPlaybackListener &listener, bool withSound)
    : m_converter(new QtFrameConverter)
    , m_engine(new QtVideoPlaybackEngine(withSound, *m_converter)) {
    // Connected before the engine moves: each report is queued to this thread, and dropped once
    // m_reports is gone.
    QObject::connect(
        m_converter, &QtFrameConverter::converted, &m_reports,
        [&listener](const QImage &frame, QSize videoSize) { listener.frameArrived(frame, videoSize); });
    QObject::connect(m_engine, &QtVideoPlaybackEngine::playingChanged, &m_reports, [this, &listener](bool playing) {
        m_isPlaying = playing;
        listener.playingChanged(playing);
    });
    QObject::connect(m_engine, &QtVideoPlaybackEngine::positionChanged, &m_reports,
                     [this](qint64 milliseconds) { m_position = milliseconds; });
    QObject::connect(m_engine, &QtVideoPlaybackEngine::mediaEnded, &m_reports, [&listener] { listener.mediaEnded(); });
    QObject::connect(m_engine, &QtVideoPlaybackEngine::failed, &m_reports,
                     [&listener](const QString &reason) { listener.failed(reason); });
    m_engine->moveToThread(startPlaybackThread());
    invokeQueued(m_engine, [engine = m_engine] { engine->start(); });
}

QtVideoPlayback::~QtVideoPlayback() {
    // Silenced first, so nothing reaches a listener that is going away; the pipeline is torn down on
    // the playback thread.
    m_engine->disconnect(&m_reports);
    m_converter->disconnect(&m_reports);
    markHandedOver(m_engine);
    m_engine->deleteLater();
}

void QtVideoPlayback::setSource(const QUrl &file) {
    send(m_engine, [file](QMediaPlayer &player) { player.setSource(file); });
}

void QtVideoPlayback::play() {
    m_isPlaying = true;
    send(m_engine, [](QMediaPlayer &player) { player.play(); });
}

void QtVideoPlayback::pause() {
    m_isPlaying = false;
    send(m_engine, [](QMediaPlayer &player) { player.pause(); });
}

void QtVideoPlayback::setFrameSize(QSize pixels) {
    m_converter->setImageSize(pixels);
}

void QtVideoPlayback::setPosition(qint64 milliseconds) {
    m_position = milliseconds;
    send(m_engine, [milliseconds](QMediaPlayer &player) { player.setPosition(milliseconds); });
}

} // namespace tarvel::mediamodule
