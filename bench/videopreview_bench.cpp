// Return on a video's cell in the grid until its preview shows something new, then the video playing there:
// the main window's content view and sidebar over a small library on an X11 screen, the cell clicked, then
// Return pressed, both delivered to the window. The video is 1920 x 1080 H.264 at 30 frames a second, 10 s
// long, with its small thumbnail on disk as an import leaves it. Each round leaves the preview with Escape.
//
// Figures, each from the Return key's press:
// - poster frame: the first frame on the X screen that shows a picture in the preview (the video's poster
//   frame, its thumbnail; a picture's preview shows its thumbnail as soon);
// - first video frame: the first frame on the X screen that shows a frame the player made.
// Then, the video playing in the preview for 5 s: the frames that reached the view each second and the
// process's CPU (one core is 100 %).
// Beside them, the same run's references: the ffmpeg tool decoding the file's first frame (a process of its
// own, started and ended), and decoding the file and scaling it to the preview's frame at the video's own
// pace (-re), its CPU.
//
// Run on X11: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/videopreview_bench
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewvideoplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace tarvel;
using bench::waitFor;

namespace {

constexpr int rounds = 8;
constexpr int playSeconds = 5;
const QSize videoSize(1920, 1080);
constexpr int videoRate = 30;

double seconds(const timeval &time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// The CPU seconds of this process's ended children.
double childrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ownCpuSeconds() {
    return double(bench::cpuTicks(::getpid())) / double(::sysconf(_SC_CLK_TCK));
}

// Runs the ffmpeg tool with `arguments`, quietly; false when it failed.
bool ffmpeg(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} +
                                                arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// What the rounds and the playing measured.
struct VideoOpenings {
    std::vector<double> poster;
    std::vector<double> firstFrame;
    double framesPerSecond = 0;
    double cpuPercent = 0;
    QSize frame; // the video's frame in the preview, in device pixels
};

std::optional<VideoOpenings> timeOpenings(bench::ContentWorkspace &workspace, const Asset &video) {
    ContentViewController &content = *workspace.content;
    VideoOpenings openings;
    const auto isPictureView = [&content](const QWidget &painted) {
        return content.previewContentView() && &painted == &content.previewContentView()->imageView();
    };
    const auto shows = [&content](bool videoFrame) {
        const PreviewContentView *view = content.previewContentView();
        if (!view || view->currentPicture().image.isNull())
            return false;
        return !videoFrame || view->currentPicture().quality == PreviewPicture::Quality::full;
    };
    for (int round = 0; round < rounds; ++round) {
        AssetThumbnailView *cell = content.gridView().visibleViews().value(video.id);
        if (!cell) {
            std::fprintf(stderr, "the video's cell is not in sight\n");
            return std::nullopt;
        }
        QTest::mouseClick(workspace.window.windowHandle(), Qt::LeftButton, {},
                          cell->mapTo(&workspace.window, cell->rect().center()));
        waitFor([&] { return content.gridView().selectedAssetIDs() == QSet<Uuid>{video.id}; });
        workspace.settle();
        bench::ScreenFrameProbe posterShown(
            workspace.window, [&](QWidget &painted) { return isPictureView(painted) && shows(false); });
        bench::ScreenFrameProbe frameShown(
            workspace.window, [&](QWidget &painted) { return isPictureView(painted) && shows(true); });
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Return);
        const double frame = frameShown.waitFrom(start);
        const double poster = posterShown.waitFrom(start);
        if (frame < 0 || poster < 0) {
            std::fprintf(stderr, "the preview never showed the video (round %d: %s)\n", round + 1,
                         poster < 0 ? "nothing shown" : "no frame of the video");
            return std::nullopt;
        }
        openings.poster.push_back(poster);
        openings.firstFrame.push_back(frame);
        PreviewContentView &view = *content.previewContentView();
        openings.frame = (QSizeF(view.imageView().size()) * view.devicePixelRatioF()).toSize();

        if (round + 1 == rounds) {
            // Plays on, as the user watches it.
            int frames = 0;
            QObject::connect(view.player(), &PreviewVideoPlayer::frameReady, &view, [&frames] { ++frames; });
            const double cpuBefore = ownCpuSeconds();
            QElapsedTimer playing;
            playing.start();
            // Waits without spinning: the process's CPU is the figure.
            bench::waitFor([&] { return playing.elapsed() >= playSeconds * 1000; }, playSeconds * 1000 + 1000);
            const double wall = double(playing.elapsed()) / 1000;
            openings.framesPerSecond = frames / wall;
            openings.cpuPercent = 100 * (ownCpuSeconds() - cpuBefore) / wall;
        }
        QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Escape);
        waitFor([&] { return !content.isPreviewMode() && !content.isChangingMode(); });
        workspace.settle();
    }
    return openings;
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    if (!bench::reportScreen("build/bench/videopreview_bench"))
        return 1;
    bench::ContentWorkspace workspace;
    if (!workspace.make(60)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    LibraryManager &manager = *workspace.library.manager;
    Asset video = workspace.content->gridView().assets().first();
    if (!workspace.library.placeFile(video.id) || !workspace.library.writeSmallThumbnails({video.id}))
        return 1;
    for (const Asset &placed : manager.assets.get()) {
        if (placed.id == video.id)
            video = placed;
    }
    const QString path = manager.assetFileURL(video)->toLocalFile();
    const QString source = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=10")
                               .arg(videoSize.width())
                               .arg(videoSize.height())
                               .arg(videoRate);
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                 QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("mp4"), path})) {
        std::fprintf(stderr, "the ffmpeg tool is needed to make the video\n");
        return 1;
    }
    video.fileType = FileType::video;
    video.width = videoSize.width();
    video.height = videoSize.height();
    video.fileSize = QFileInfo(path).size();
    manager.updateAsset(video);
    workspace.settle();
    workspace.activate();

    const std::optional<VideoOpenings> openings = timeOpenings(workspace, video);
    if (!openings)
        return 1;

    const bench::RoundTimes ffmpegFirstFrame = bench::timeRounds(rounds, [&] {
        ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"),
                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    });
    const double childCpuBefore = childrenCpuSeconds();
    QElapsedTimer decoding;
    decoding.start();
    ffmpeg({QStringLiteral("-re"), QStringLiteral("-t"), QString::number(playSeconds), QStringLiteral("-i"),
            path, QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%2").arg(openings->frame.width()).arg(openings->frame.height()),
            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    const double ffmpegCpuPercent =
        100 * (childrenCpuSeconds() - childCpuBefore) / (double(decoding.elapsed()) / 1000);

    std::printf(
        "\nReturn in the grid to the preview of a %dx%d H.264 video at %d frames a second, frame of %dx%d "
        "pixels, %d rounds; load average %.2f:\n",
        videoSize.width(), videoSize.height(), videoRate, openings->frame.width(), openings->frame.height(),
        rounds, bench::loadAverage());
    bench::printAgainstReference("Return to the poster frame", bench::summaryOf(openings->poster),
                                 "ffmpeg's first frame", ffmpegFirstFrame);
    bench::printAgainstReference("Return to the first video frame", bench::summaryOf(openings->firstFrame),
                                 "ffmpeg's first frame", ffmpegFirstFrame);
    std::printf(
        "%-44s %.1f frames a second of %d, CPU %.0f %%   ffmpeg decoding and scaling it: CPU %.0f %%\n",
        "playing in the preview", openings->framesPerSecond, videoRate, openings->cpuPercent,
        ffmpegCpuPercent);
    // Ends as the application does, through its event loop: the playback threads stop as the loop ends.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
