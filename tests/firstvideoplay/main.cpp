// A fresh process that plays one video as the preview plays the first video after a launch, and says on
// stdout how it went: "played" once the video reached its end and a picture of it arrived, "failed" when
// the player gave up (its reason goes to the application log, as in the application). It says nothing
// while neither has happened: the preview plays the video in a loop.
//
//   first-video-play <video file> [--scrub-first] [--scrub-while-playing <other file>]
//
// With --scrub-first, the grid's hover scrubber touches the file first, as when the pointer rested on the
// video's cell before it was opened: a frame decoded off the main thread and a muted playback from the
// middle, which the open stops. With --scrub-while-playing, once the video shows its first picture, the
// pointer rests on the cell of the other file while the video plays, as over the grid while the inspector
// plays a video: the scrubber starts a muted playback of it. The other file may be a named pipe, standing
// in for a file on a network share that has stalled: opening it blocks for good, and the process quits
// with the scrubber's player stuck in it. The video counts as played only once it has reached its end (it
// plays in a loop) after the scrubber started.
//
// Once its event loop has ended, where the application saves what is left and closes its library, the
// process says "quit", and then ends as the application does.
#include "browser/grid/videohoverscrub.h"
#include "browser/preview/previewvideoplayer.h"
#include "media/videofile.h"
#include "media/videoplayer.h"

#include <QApplication>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <memory>
#include <utility>

using namespace tarvel;

namespace {

void say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        say("usage: first-video-play <video file> [--scrub-first] [--scrub-while-playing <other file>]");
        return 2;
    }
    const QString path = arguments.at(1);
    const QUrl file = QUrl::fromLocalFile(path);

    // The scrubber's playback on the cell under the pointer.
    std::unique_ptr<VideoPlayer> scrubPlayback;
    const auto scrubPlay = [&](const QUrl &cellFile) {
        scrubPlayback = std::make_unique<VideoPlayer>(VideoPlayer::Sound::muted);
        scrubPlayback->setSource(cellFile);
        scrubPlayback->setPosition(500);
        scrubPlayback->play();
    };
    const qsizetype scrubWhilePlaying = arguments.indexOf(QStringLiteral("--scrub-while-playing"));
    const QString otherPath = scrubWhilePlaying > 0 ? arguments.value(scrubWhilePlaying + 1) : QString();
    bool scrubbingWhilePlaying = false;

    QFuture<void> scrubFrame;
    if (arguments.contains(QStringLiteral("--scrub-first"))) {
        scrubFrame = QtConcurrent::run([path] {
            if (Result<VideoFile> video = VideoFile::open(path))
                video->frameAt(0.5, QSize(256, 144));
        });
        scrubPlay(file);
    }

    std::unique_ptr<PreviewVideoPlayer> player;
    bool saidHow = false;
    const auto end = [&](const char *how, int status) {
        if (std::exchange(saidHow, true))
            return;
        say(how);
        QCoreApplication::exit(status);
    };
    // A picture alone is not yet a played video: a player can fail on the frames that follow the first,
    // so the video plays to its end too before the process says it played. The pictures come on a road
    // of their own, and the first may come after the end.
    bool sawPicture = false;
    bool sawEnd = false;
    const auto sayPlayedOnceBoth = [&] {
        if (sawPicture && sawEnd)
            end("played", 0);
    };
    const auto open = [&] {
        // The open stops the scrubber's playback, as the grid's cell loses the pointer.
        scrubPlayback.reset();
        player = std::make_unique<PreviewVideoPlayer>(file);
        QObject::connect(player.get(), &PreviewVideoPlayer::frameReady, [&] {
            if (!sawPicture && !otherPath.isEmpty())
                QTimer::singleShot(VideoHoverScrub::stationaryDelayMs, [&] {
                    scrubPlay(QUrl::fromLocalFile(otherPath));
                    scrubbingWhilePlaying = true;
                });
            sawPicture = true;
            sayPlayedOnceBoth();
        });
        QObject::connect(player.get(), &PreviewVideoPlayer::failed, [&] { end("failed", 1); });
        QObject::connect(&player->player(), &VideoPlayer::mediaEnded, [&] {
            if (!otherPath.isEmpty() && !scrubbingWhilePlaying)
                return;
            sawEnd = true;
            sayPlayedOnceBoth();
        });
        player->play();
    };
    // The scrubber plays for a moment before the open; without it the video opens at once.
    QTimer::singleShot(scrubPlayback ? 300 : 0, open);
    const int status = QCoreApplication::exec();
    scrubFrame.waitForFinished();
    say("quit");
    return status;
}
