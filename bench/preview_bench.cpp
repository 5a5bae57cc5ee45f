// Return in the grid until the preview's sharp picture is on the screen, as the user opens it: the main
// window's content view and sidebar over a library of 100,000 assets on an X11 screen, a cell clicked, then
// Return pressed, both delivered to the window. The assets opened are 12-megapixel camera JPEGs with their
// small thumbnails on disk; each round opens one never opened before, with the thumbnail cache emptied, and
// leaves the preview with Escape.
//
// Figures, each from the Return key's press:
// - first sharp frame: the frame that shows the picture decoded at least at the size the view draws it, on
//   the X screen (the preview may still be fading in);
// - sharp and opaque: the frame that shows it at full opacity; the content view's cross-fade (200 ms) is
//   printed and subtracted.
// Beside them, the same run's references: the JPEG decoded whole with QImageReader, decoded at the view's
// size, and that decode handed to a pool thread and waited for. Targets: the first sharp frame under
// 150 ms, and the sharp opaque frame under 150 ms beyond the fade.
// Then stepping onto a playing video and off it again, each step timed on the main thread alone.
//
// Run on X11: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/preview_bench
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/content/contentcrossfade.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageview.h"
#include "browser/preview/previewvideoplayer.h"
#include "design/widgetopacity.h"
#include "media/imagedecoder.h"

#include <QApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace tarvel;

namespace {

constexpr int rounds = 12;
constexpr double targetMs = 150;

void waitFor(const std::function<bool()> &condition) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // a wait for more events could miss a condition met without one
    wake.start(5);
    while (!condition() && timer.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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

// The cells of the grid's first screen that lie wholly in the window, in display order.
QList<AssetThumbnailView *> wholeCells(bench::ContentWorkspace &workspace) {
    QList<AssetThumbnailView *> cells;
    for (const ShownAsset &asset : workspace.content->gridView().shownAssets()) {
        AssetThumbnailView *cell = workspace.content->gridView().visibleViews().value(asset.id);
        if (!cell)
            continue;
        const QRect inWindow(cell->mapTo(&workspace.window, QPoint()), cell->size());
        if (QRect(QPoint(), workspace.window.size()).contains(inWindow) && !cell->visibleRegion().isEmpty())
            cells.append(cell);
    }
    return cells;
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    if (!bench::reportScreen("build/bench/preview_bench"))
        return 1;
    const double loadBefore = bench::loadAverage();
    bench::ContentWorkspace workspace;
    if (!workspace.make(bench::largeLibraryAssetCount)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const QList<AssetThumbnailView *> cells = wholeCells(workspace);
    if (cells.size() < rounds) {
        std::fprintf(stderr, "the grid shows %lld whole cells, fewer than %d\n", static_cast<long long>(cells.size()),
                     rounds);
        return 1;
    }
    // The assets opened: camera JPEGs, their small thumbnails on disk as after an import.
    LibraryManager &manager = *workspace.library.manager;
    const QByteArray jpeg = bench::cameraJpeg();
    QList<Asset> opened;
    for (int round = 0; round < rounds; ++round)
        opened.append(*cells[round]->asset());
    QString path;
    for (Asset &asset : opened) {
        if (!workspace.library.placeFile(asset.id))
            return 1;
        path = manager.assetFileURL(asset)->toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return 1;
        // Recorded as an import records it: the preview plans its first decode by the recorded size.
        asset.width = bench::cameraJpegWidth;
        asset.height = bench::cameraJpegHeight;
        asset.fileSize = jpeg.size();
        manager.updateAsset(asset);
    }
    QList<Uuid> openedIDs;
    for (const Asset &asset : opened)
        openedIDs.append(asset.id);
    if (!workspace.library.writeSmallThumbnails(openedIDs))
        return 1;
    // The user's window is the active one: the open preview takes its keys (Escape among them) only then.
    workspace.window.activateWindow();
    waitFor([&] { return QApplication::activeWindow() == &workspace.window; });
    workspace.settle();
    // The edits above rebuild the search index on the library's threads: left running, the build took the
    // cores from the first rounds' decodes, a wait of the bench's making, not the user's.
    manager.searchIndex().waitForFinished();

    ContentViewController &content = *workspace.content;
    const auto isSharp = [&content] {
        const PreviewContentView *view = content.previewContentView();
        if (!view)
            return false;
        // Sharp: at least as many pixels as the picture fills when fitted into the view (the file's own size
        // at most). The picture's own proportions are the file's.
        const PreviewPicture &picture = view->currentPicture();
        const QSize fitted =
            picture.image.size()
                .scaled(view->imageView().size() * view->devicePixelRatioF(), Qt::KeepAspectRatio)
                .boundedTo(QSize(bench::cameraJpegWidth, bench::cameraJpegHeight));
        return picture.quality != PreviewPicture::Quality::thumbnail && !fitted.isEmpty() &&
               picture.image.width() >= fitted.width() - 1 && picture.image.height() >= fitted.height() - 1;
    };
    const auto isPictureView = [&content](const QWidget &painted) {
        return content.previewContentView() && &painted == &content.previewContentView()->imageView();
    };
    std::vector<double> firstSharp;
    std::vector<double> sharpOpaque;
    QSize drawnPixels;
    for (int round = 0; round < rounds; ++round) {
        const Uuid id = opened[round].id;
        AssetThumbnailView *cell = content.gridView().visibleViews().value(id);
        if (!cell) {
            std::fprintf(stderr, "the cell to open went away\n");
            return 1;
        }
        QTest::mouseClick(workspace.window.windowHandle(), Qt::LeftButton, {},
                          cell->mapTo(&workspace.window, cell->rect().center()));
        waitFor([&] { return content.gridView().selectedAssetIDs() == QSet<Uuid>{id}; });
        workspace.settle();
        workspace.cache.removeAll();
        bench::ScreenFrameProbe sharpShown(workspace.window,
                                           [&](QWidget &painted) { return isPictureView(painted) && isSharp(); });
        bench::ScreenFrameProbe opaqueShown(workspace.window, [&](QWidget &painted) {
            return isPictureView(painted) && isSharp() && widgetOpacity(*content.previewContentView()) >= 1;
        });
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Return);
        const double opaque = opaqueShown.waitFrom(start);
        const double sharp = sharpShown.waitFrom(start);
        if (sharp < 0 || opaque < 0) {
            const PreviewContentView *view = content.previewContentView();
            std::fprintf(stderr,
                         "the preview never showed its sharp picture (round %d: preview mode %d, picture %dx%d of "
                         "quality %d, natural %dx%d, drawn in %dx%d of a view of %dx%d, opacity %.2f, first sharp "
                         "frame %s)\n",
                         round + 1, content.isPreviewMode(), view ? view->currentPicture().image.width() : 0,
                         view ? view->currentPicture().image.height() : 0,
                         view ? int(view->currentPicture().quality) : -1,
                         view ? view->currentPicture().naturalSize.width() : 0,
                         view ? view->currentPicture().naturalSize.height() : 0, view ? view->imageView().width() : 0,
                         view ? view->imageView().height() : 0, view ? view->width() : 0, view ? view->height() : 0,
                         view ? widgetOpacity(*view) : 0.0, sharp < 0 ? "none" : "on screen");
            return 1;
        }
        firstSharp.push_back(sharp);
        sharpOpaque.push_back(opaque);
        drawnPixels = content.previewContentView()->currentPicture().image.size();
        if (round + 1 == rounds)
            break; // the video steps below are taken in the open preview
        QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Escape);
        waitFor([&] { return !content.isPreviewMode() && !content.isChangingMode(); });
        if (content.isPreviewMode()) {
            std::fprintf(stderr, "Escape did not close the preview\n");
            return 1;
        }
        workspace.settle();
    }

    QImage reference;
    const int referenceRounds = 15;
    const bench::RoundTimes whole = bench::timeRounds(referenceRounds, [&] {
        QImageReader reader(path);
        reference = reader.read();
    });
    const int fitted = std::max(drawnPixels.width(), drawnPixels.height());
    const bench::RoundTimes reduced =
        bench::timeRounds(referenceRounds, [&] { (void)ImageDecoder::decode(path, fitted); });
    // The same decode on a pool thread, waited for: what the hand-off to a worker costs on this machine now.
    const bench::RoundTimes pooled = bench::timeRounds(referenceRounds, [&] {
        QtConcurrent::run([&path, fitted] { return ImageDecoder::decode(path, fitted).ok(); }).waitForFinished();
    });

    const double fadeMs = double(ContentCrossFade::duration.count());
    std::vector<double> beyondFade;
    for (const double ms : sharpOpaque)
        beyondFade.push_back(ms - fadeMs);
    const PreviewContentView &view = *content.previewContentView();
    std::printf("\nReturn in the grid of %d assets to the preview of a 12-megapixel JPEG (%dx%d) on screen, view of "
                "%dx%d, picture decoded at %dx%d, %d rounds; load average %.2f before, %.2f after:\n",
                bench::largeLibraryAssetCount, reference.width(), reference.height(), view.width(), view.height(),
                drawnPixels.width(), drawnPixels.height(), rounds, loadBefore, bench::loadAverage());
    const bench::RoundTimes sharp = bench::summaryOf(firstSharp);
    // The first round is the session's first decode of a picture this large: its memory is new to the
    // process.
    std::printf("Return to first sharp frame, round by round (ms):");
    for (const double ms : firstSharp)
        std::printf(" %.0f", ms);
    std::printf("\n");
    bench::printAgainstReference("Return to first sharp frame", sharp, "QImageReader whole decode", whole);
    bench::printAgainstReference("Return to first sharp frame", sharp, "decode at the view's size", reduced);
    bench::printAgainstReference("Return to first sharp frame", sharp, "same decode on a pool thread", pooled);
    std::printf("%-44s median %8.2f ms (worst %8.2f)   of which the cross-fade prescribes %.0f ms\n",
                "Return to sharp and opaque", bench::summaryOf(sharpOpaque).median, bench::summaryOf(sharpOpaque).worst,
                fadeMs);
    bench::printVerdict("Return to first sharp frame", sharp, targetMs);
    bench::printVerdict("sharp and opaque, beyond the fade", bench::summaryOf(beyondFade), targetMs);
    timeVideoSteps(*content.previewContentView(), opened.last(), path);
    QThreadPool::globalInstance()->waitForDone();
    // Ends as the application does, through its event loop: the video playback thread stops as the loop
    // ends, while the window system is still there to free the graphics state that thread holds.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
