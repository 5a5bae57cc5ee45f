// The first video a launch plays, with the real player (Qt Multimedia over GStreamer), each time in a
// process of its own as after a fresh launch of a new user: drawn on an X server, as on a desktop, with
// caches of its own that start empty (GStreamer's list of plugins, the graphics driver's shaders). A
// playable video plays to its end the first time, with the grid's hover scrubber at the file first or not,
// and one that cannot be played leaves the player's own reason in the application log.

#include "platform/threadsanitizer.h"
#include "support/ffmpegtool.h"
#include "support/programenvironment.h"
#include "support/virtualxserver.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace tarvel::test {
namespace {

// What one fresh process said, and the application log it left.
struct FirstPlay {
    QString said; // how the video went
    // The process ended by itself, with status 0, after saying that its event loop had ended and what
    // follows it ran.
    bool quit = false;
    QString log;
};

class FirstVideoPlay : public VideoFixtureTest {
protected:
    void SetUp() override {
        VideoFixtureTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!m_xServer.ready())
            SKIP_WITHOUT_TOOL("Xvfb, the virtual X server");
    }

    // Plays `file` in a fresh first-video-play process with a profile of its own; `options` as that
    // program takes them.
    FirstPlay playInFreshProcess(const QString &file, const QStringList &options = {}) {
        static int run = 0;
        const QString profile = path(QStringLiteral("profile-%1").arg(++run));
        QDir().mkpath(profile);
        QProcess process;
        QProcessEnvironment environment = m_xServer.environmentFor(programEnvironment(profile));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(profile).filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        const QString program =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("first-video-play"));
        process.start(program, QStringList{file} + options);
        FirstPlay outcome;
        if (!process.waitForStarted()) {
            outcome.said = process.errorString();
            return outcome;
        }
        // A process that never says how it went is ended at the bound, and counts as a failure. The bound
        // stretches as waitUntil's does: under ThreadSanitizer and a whole run's load a fresh launch, its
        // plugin cache built anew, took more than 30 s.
        const bool ended = process.waitForFinished(int((generousWait * threadSanitizerSlowdown).count()));
        if (!ended)
            process.kill();
        process.waitForFinished();
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        outcome.said = lines.value(0).trimmed();
        outcome.quit = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                       lines.value(1) == QStringLiteral("quit");
        QFile log(QDir(profile).filePath(QStringLiteral("data/Tarvel/logs/app.log")));
        if (log.open(QIODevice::ReadOnly))
            outcome.log = QString::fromUtf8(log.readAll());
        return outcome;
    }

    // Plays the first playable video while the scrubber rests on a video that cannot be opened yet, as over
    // the grid while the inspector plays a video and the pointer rests on one on a network share that has
    // stalled (here a named pipe nobody writes to).
    FirstPlay playBesideAStalledFile();

    VirtualXServer m_xServer{QSize(1600, 1000), generousWait};
};

// The videos of the report: H.264 with AAC sound in MP4, VP9 without sound in WebM.
struct PlayableVideo {
    const char *name;
    QStringList encoding;
};

const QList<PlayableVideo> &playableVideos() {
    static const QList<PlayableVideo> videos{
        {"clip.mp4",
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=size=320x180:rate=25:duration=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
          QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:v"),
          QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
          QStringLiteral("aac"), QStringLiteral("-shortest")}},
        {"clip.webm",
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=size=320x180:rate=25:duration=2"), QStringLiteral("-c:v"),
          QStringLiteral("libvpx-vp9"), QStringLiteral("-an")}},
    };
    return videos;
}

// Fresh launches for each video, half of them with the scrubber at the file first. The first play failed in
// every such launch while frames were converted on the sink's thread; a few launches each keep the suite
// short on a busy machine, where each launch starts a virtual X server.
constexpr int launchesPerVideo = 4;

TEST_F(FirstVideoPlay, a_playable_video_plays_the_first_time_in_every_fresh_launch) {
    QStringList failures;
    int launches = 0;
    for (const PlayableVideo &video : playableVideos()) {
        const QString file = path(QString::fromLatin1(video.name));
        ASSERT_TRUE(runFfmpeg(video.encoding + QStringList{file})) << video.name;
        for (int launch = 0; launch < launchesPerVideo; ++launch) {
            const bool scrubFirst = launch % 2 == 1;
            const FirstPlay play = playInFreshProcess(
                file, scrubFirst ? QStringList{QStringLiteral("--scrub-first")} : QStringList());
            ++launches;
            if (play.said != QStringLiteral("played"))
                failures << QStringLiteral("%1%2: %3 %4")
                                .arg(QString::fromLatin1(video.name),
                                     scrubFirst ? QStringLiteral(" (scrubbed first)") : QString(), play.said,
                                     play.log.trimmed());
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << launches << " launches failed:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

FirstPlay FirstVideoPlay::playBesideAStalledFile() {
    const PlayableVideo &video = playableVideos().front();
    const QString file = path(QString::fromLatin1(video.name));
    const QString stalled = path(QStringLiteral("stalled.mp4"));
    if (!runFfmpeg(video.encoding + QStringList{file}) ||
        ::mkfifo(QFile::encodeName(stalled).constData(), 0600) != 0)
        return {QStringLiteral("no video or no named pipe made"), false, {}};
    return playInFreshProcess(file, {QStringLiteral("--scrub-while-playing"), stalled});
}

// The playing video plays on to its end.
TEST_F(FirstVideoPlay, a_playing_video_plays_on_while_the_scrubber_waits_for_a_stalled_file) {
    const FirstPlay play = playBesideAStalledFile();

    EXPECT_EQ(play.said, QStringLiteral("played")) << play.log.toStdString();
}

// The quit comes while the scrubber's player is still stuck opening the stalled file: the process ends by
// itself, after what follows its event loop, abandoning that player rather than waiting for it. It waited
// for it without a bound, and was ended at the test's bound.
TEST_F(FirstVideoPlay, quitting_while_a_player_is_stuck_opening_a_stalled_file_ends_the_process) {
    const FirstPlay play = playBesideAStalledFile();

    ASSERT_EQ(play.said, QStringLiteral("played")) << play.log.toStdString();
    EXPECT_TRUE(play.quit) << play.log.toStdString();
}

TEST_F(FirstVideoPlay, a_video_that_cannot_be_played_leaves_the_players_reason_in_the_log) {
    const QString file = path(QStringLiteral("damaged.mp4"));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();

    const FirstPlay play = playInFreshProcess(file);

    EXPECT_EQ(play.said, QStringLiteral("failed"));
    const QString entry = QStringLiteral("[video] The video %1 cannot be played: ").arg(file);
    ASSERT_TRUE(play.log.contains(entry)) << play.log.toStdString();
    const QString line = play.log.mid(play.log.indexOf(entry)).section(QLatin1Char('\n'), 0, 0);
    const QString reason = line.mid(entry.size());
    EXPECT_FALSE(reason.startsWith(QStringLiteral("the player gave no reason"))) << line.toStdString();
    EXPECT_GT(reason.size(), 10) << line.toStdString();
}

} // namespace
} // namespace tarvel::test
