// The inline preview opened on a 12-megapixel camera JPEG, as the content view opens it: from showing
// the asset to the first sharp frame painted (the thumbnail shows at once; the file is decoded off the main thread at the size the
// view draws it), beside the reference of decoding the same JPEG whole with QImageReader alone. Each
// round starts with empty caches; the rounds follow the references, once the newly opened library has
// settled (measured first, they paid for its start-up work in the background).
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/grid/assetgridservices.h"
#include "browser/grid/desktopservices.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewvideoplayer.h"
#include "library/soundplayer.h"
#include "media/imagedecoder.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"

#include <QApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace tarvel;

namespace {

constexpr int rounds = 15;
constexpr double targetMs = 120;

// Stepping onto a playing video and off it again, each step timed on the main thread alone: all of
// it must fit in one frame, or the window stalls. Needs the ffmpeg tool to make the video.
void timeVideoSteps(PreviewContentView &view, const Asset &picture, const QString &picturePath) {
    const QString videoPath = QFileInfo(picturePath).dir().filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("testsrc=size=1280x720:rate=30:duration=3"),
                                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"), videoPath});
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) {
        std::printf("video steps: not timed (the ffmpeg tool is needed)\n");
        return;
    }
    Asset video = picture;
    video.fileType = FileType::video;
    video.filePath = QFileInfo(picture.filePath).path() + QStringLiteral("/clip.mp4");
    std::vector<double> onto;
    std::vector<double> off;
    for (int round = 0; round < 8; ++round) {
        QElapsedTimer step;
        step.start();
        view.showAsset(video);
        onto.push_back(double(step.nsecsElapsed()) / 1e6);
        // Plays until its first frame is drawn, as a user would watch it.
        QEventLoop playing;
        QObject::connect(view.player(), &PreviewVideoPlayer::frameReady, &playing, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::seconds(10), &playing, &QEventLoop::quit);
        playing.exec();
        step.restart();
        view.showAsset(picture);
        QCoreApplication::processEvents(); // whatever the step left for the event loop is the main thread's too
        off.push_back(double(step.nsecsElapsed()) / 1e6);
    }
    const bench::RoundTimes ontoTimes = bench::summaryOf(onto);
    const bench::RoundTimes offTimes = bench::summaryOf(off);
    std::printf("step onto a video: median %.1f ms, worst %.1f ms; step off it: median %.1f ms, worst %.1f ms "
                "(main thread; one frame is 16.7 ms)\n",
                ontoTimes.median, ontoTimes.worst, offTimes.median, offTimes.worst);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NotificationCenter notifications;
    bench::LargeLibraryFixture library(notifications);
    if (!library.make(1) || !library.placeFile(library.ids.first())) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const Asset asset = library.manager->assets.get().first();
    const QString path = library.manager->assetFileURL(asset)->toLocalFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::cameraJpeg()) <= 0)
            return 1;
    }

    ThumbnailCache cache;
    ThumbnailLoader loader(cache);
    AssetGridServices services{*library.manager, notifications, cache, loader, SystemClock::instance(),
                               SoundPlayer::silent(), DesktopServices::system(), AssetGridPrompts::messageBoxes(),
                               nullptr, {}};
    // Opened as the content view opens it: a hidden view in the shown window, placed, given the asset,
    // then shown.
    QWidget window;
    window.resize(1440, 900);
    window.show();
    PreviewContentView view(services, &window);
    view.hide();
    QCoreApplication::processEvents();

    QSize drawnPixels;
    bool sharpened = true;
    const auto isSharp = [&view] {
        const PreviewPicture &picture = view.currentPicture();
        const QSize drawn = view.imageView().size() * view.devicePixelRatioF();
        return picture.quality != PreviewPicture::Quality::thumbnail && !drawn.isEmpty() &&
               std::max(picture.image.width(), picture.image.height()) >= std::max(drawn.width(), drawn.height());
    };
    const auto openPreview = [&] {
        view.hide();
        view.clearContent();
        cache.removeAll();
        view.setGeometry(window.rect());
        view.showAsset(asset);
        view.show();
        // Waits in an event loop, as the application does: a polling loop would take a core from the decode.
        QEventLoop waiting;
        QObject::connect(&view.imageLoader(), &PreviewImageLoader::pictureReady, &waiting, [&] {
            if (isSharp())
                waiting.quit();
        });
        QTimer::singleShot(std::chrono::seconds(10), &waiting, [&] {
            sharpened = false;
            waiting.quit();
        });
        if (!isSharp())
            waiting.exec();
        view.imageView().repaint(); // the first sharp frame, painted
        drawnPixels = view.currentPicture().image.size();
    };
    openPreview(); // a first opening outside the rounds: it tells the size the view decodes at

    QImage reference;
    const bench::RoundTimes whole = bench::timeRounds(rounds, [&] {
        QImageReader reader(path);
        reference = reader.read();
    });
    const int fitted = std::max(drawnPixels.width(), drawnPixels.height());
    const bench::RoundTimes reduced = bench::timeRounds(rounds, [&] { (void)ImageDecoder::decode(path, fitted); });
    // The same decode on a pool thread, waited for: what the hand-off to a worker costs on this machine now.
    const bench::RoundTimes pooled = bench::timeRounds(rounds, [&] {
        QtConcurrent::run([&path, fitted] { return ImageDecoder::decode(path, fitted).ok(); }).waitForFinished();
    });
    const bench::RoundTimes preview = bench::timeRounds(rounds, openPreview);

    std::printf("12-megapixel JPEG (%dx%d), preview of %dx%d, %d rounds, load average %.2f\n", reference.width(),
                reference.height(), view.width(), view.height(), rounds, bench::loadAverage());
    bench::printAgainstReference("preview: show to first sharp frame", preview, "QImageReader whole decode", whole);
    bench::printAgainstReference("preview: show to first sharp frame", preview, "decode at the view's size", reduced);
    bench::printAgainstReference("preview: show to first sharp frame", preview, "same decode on a pool thread", pooled);
    if (!sharpened)
        std::printf("the picture never sharpened: it stayed at %dx%d\n", drawnPixels.width(), drawnPixels.height());
    std::printf("first sharp picture decoded at %dx%d; target %.0f ms: %s\n", drawnPixels.width(), drawnPixels.height(),
                targetMs, sharpened && preview.median <= targetMs ? "met" : "MISSED");
    timeVideoSteps(view, asset, path);
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
