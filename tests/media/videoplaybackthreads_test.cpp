// The threads video players leave behind: each playback runs on a thread of its own, which ends with it.
// Counted by the name the system shows for them, as a person looking at the running program sees them.

#include "media/videoplayer.h"

#include "support/ffmpegtool.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// How many threads of this process carry `name`.
int threadsNamed(const QByteArray &name) {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

const QByteArray playbackThreadName = QByteArrayLiteral("Video playback");

class VideoPlaybackThreads : public VideoFixtureTest {};

// Twenty players come and go, as the scrubber's do over the grid: half play their video to its end, half
// are closed as soon as they are opened. Once the last has gone, no playback thread is left. A thread
// left running by each, or one that lingers after its player went, stays in the count.
TEST_F(VideoPlaybackThreads, a_playbacks_thread_ends_with_it_after_twenty_players_come_and_go) {
    const QString clip = path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(writeTestVideo(clip, QStringLiteral("testsrc=size=160x90:rate=25:duration=0.3")));
    ASSERT_EQ(threadsNamed(playbackThreadName), 0);

    constexpr int players = 20;
    for (int round = 0; round < players / 2; ++round) {
        auto played = std::make_unique<VideoPlayer>(VideoPlayer::Sound::muted);
        QSignalSpy ended(played.get(), &VideoPlayer::mediaEnded);
        QSignalSpy failed(played.get(), &VideoPlayer::failed);
        played->setSource(QUrl::fromLocalFile(clip));
        played->play();
        auto closedAtOnce = std::make_unique<VideoPlayer>(VideoPlayer::Sound::muted);
        closedAtOnce->setSource(QUrl::fromLocalFile(clip));
        closedAtOnce->play();
        closedAtOnce.reset();
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty() || !failed.isEmpty(); }));
        ASSERT_TRUE(failed.isEmpty()) << failed.at(0).at(0).toString().toStdString();
    }

    EXPECT_TRUE(waitUntil([] { return threadsNamed(playbackThreadName) == 0; }))
        << threadsNamed(playbackThreadName) << " playback threads left";
}

} // namespace
