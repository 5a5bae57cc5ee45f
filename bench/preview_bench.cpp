// Return in the grid until the preview's sharp picture is on the screen, as the user opens it: the main
// window's content view and sidebar over a library of 100,000 assets on an X11 screen, a cell clicked, then
// Return pressed, both delivered to the window. Three kinds of asset are opened, each in rounds of its own:
// 12-megapixel camera JPEGs, 2880 x 1800 PNG screenshots (a retina display's) and a full-page PNG
// screenshot 2880 x 20,000 pixels, each with its small thumbnail on disk. Each round opens an asset whose
// file it has just written, with the thumbnail cache emptied, and leaves the preview with Escape.
//
// Figures, each from the Return key's press:
// - first sharp frame: the frame that shows the picture with at least as many pixels as the part of its
//   frame in sight (a tall picture's top, as far down as the view shows it), on the X screen (the preview
//   may still be fading in);
// - sharp and opaque: the same at full opacity; the content view's cross-fade (200 ms) is printed and
//   subtracted.
// Beside them, the same run's references: the file decoded whole with QImageReader, decoded at the view's
// size, and that decode handed to a pool thread and waited for. Targets: the first sharp frame under
// 150 ms, and the sharp opaque frame under 150 ms beyond the fade.
// Then stepping onto a playing video and off it again, each step timed on the main thread alone.
//
// Run on X11: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/preview_bench
// `--kinds 2,3` opens only those kinds (1 the JPEGs, 2 the screenshots, 3 the full page) and skips the
// video steps.
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/content/contentcrossfade.h"
#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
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
using bench::waitFor;

namespace {

constexpr int rounds = 12;
constexpr double targetMs = 150;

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

// A kind of picture the rounds open, with the size an import records for it.
struct PictureKind {
    const char *name;
    QByteArray bytes;
    QSize size;
    int rounds;
};

// What the rounds of one kind measured.
struct Openings {
    std::vector<double> firstSharp;
    std::vector<double> sharpOpaque;
    QSize frame;    // the picture's frame in device pixels
    QSize viewSize; // the preview's
    Asset last;     // the last asset opened, and its file
    QString path;
};

// Opens `kind` in rounds, one cell each, and times each opening. The preview stays open after the last
// round when `leaveOpen`.
std::optional<Openings> timeOpenings(bench::ContentWorkspace &workspace, const QList<Asset> &cells,
                                     const PictureKind &kind, bool leaveOpen) {
    LibraryManager &manager = *workspace.library.manager;
    ContentViewController &content = *workspace.content;
    Openings openings;
    QList<Asset> opened;
    for (int round = 0; round < kind.rounds; ++round) {
        Asset asset = cells[round];
        openings.path = manager.assetFileURL(asset)->toLocalFile();
        QFile file(openings.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(kind.bytes) != kind.bytes.size())
            return std::nullopt;
        // Recorded as an import records it: the preview plans its first decode by the recorded size.
        asset.width = kind.size.width();
        asset.height = kind.size.height();
        asset.fileSize = kind.bytes.size();
        manager.updateAsset(asset);
        opened.append(asset);
        openings.last = asset;
    }
    workspace.settle();
    // The edits above rebuild the search index and, once the list has been left alone for a moment, the
    // similarity graph's keyword index, both on the library's threads: left running, a build took the
    // cores from the first rounds' decodes (the keyword index's, some 90 ms of a first round on two
    // cores, when it fell there), a wait of the bench's making, not the user's.
    manager.searchIndex().waitForFinished();
    waitFor([&content] { return content.similarityGraph().keywordIndex().hasCurrentIndex(); });

    // Sharp: at least as many pixels as the part of the frame in sight, across the frame's whole width
    // and as far down as the view shows it (a tall picture may be known that far before the rest).
    const auto isSharp = [&content] {
        const PreviewContentView *view = content.previewContentView();
        if (!view)
            return false;
        const PreviewPicture &picture = view->currentPicture();
        if (picture.quality == PreviewPicture::Quality::thumbnail || picture.image.isNull())
            return false;
        const double ratio = view->devicePixelRatioF();
        const QSize frame = (QSizeF(view->imageView().size()) * ratio).toSize();
        const int inSight = std::min(frame.height(), int(view->height() * ratio));
        const double covered = double(frame.width()) * picture.image.height() / picture.image.width();
        return !frame.isEmpty() && picture.image.width() >= frame.width() - 1 && covered >= inSight - 1;
    };
    const auto isPictureView = [&content](const QWidget &painted) {
        return content.previewContentView() && &painted == &content.previewContentView()->imageView();
    };
    for (int round = 0; round < kind.rounds; ++round) {
        const Uuid id = opened[round].id;
        AssetThumbnailView *cell = content.gridView().visibleViews().value(id);
        if (!cell) {
            std::fprintf(stderr, "the cell to open went away\n");
            return std::nullopt;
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
                         "the preview never showed its sharp picture (%s, round %d: preview mode %d, picture %dx%d "
                         "of quality %d, natural %dx%d, drawn in %dx%d of a view of %dx%d, opacity %.2f, first "
                         "sharp frame %s)\n",
                         kind.name, round + 1, content.isPreviewMode(), view ? view->currentPicture().image.width() : 0,
                         view ? view->currentPicture().image.height() : 0,
                         view ? int(view->currentPicture().quality) : -1,
                         view ? view->currentPicture().naturalSize.width() : 0,
                         view ? view->currentPicture().naturalSize.height() : 0, view ? view->imageView().width() : 0,
                         view ? view->imageView().height() : 0, view ? view->width() : 0, view ? view->height() : 0,
                         view ? widgetOpacity(*view) : 0.0, sharp < 0 ? "none" : "on screen");
            return std::nullopt;
        }
        openings.firstSharp.push_back(sharp);
        openings.sharpOpaque.push_back(opaque);
        const PreviewContentView &view = *content.previewContentView();
        openings.frame = (QSizeF(view.imageView().size()) * view.devicePixelRatioF()).toSize();
        openings.viewSize = view.size();
        // The rest of a tall picture is still read after its top is shown: the next round starts after it.
        waitFor([&] { return !view.imageLoader().isDecoding(); });
        if (leaveOpen && round + 1 == kind.rounds)
            break;
        QTest::keyClick(workspace.window.windowHandle(), Qt::Key_Escape);
        waitFor([&] { return !content.isPreviewMode() && !content.isChangingMode(); });
        if (content.isPreviewMode()) {
            std::fprintf(stderr, "Escape did not close the preview\n");
            return std::nullopt;
        }
        workspace.settle();
    }
    return openings;
}

void printOpenings(const PictureKind &kind, const Openings &openings) {
    QImage reference;
    const bench::RoundTimes whole = bench::timeRounds(kind.rounds, [&] {
        QImageReader reader(openings.path);
        reference = reader.read();
    });
    const int fitted = std::max(openings.frame.width(), openings.frame.height());
    const QString &path = openings.path;
    const bench::RoundTimes reduced =
        bench::timeRounds(kind.rounds, [&] { (void)ImageDecoder::decode(path, fitted); });
    // The same decode on a pool thread, waited for: what the hand-off to a worker costs on this machine now.
    const bench::RoundTimes pooled = bench::timeRounds(kind.rounds, [&] {
        QtConcurrent::run([&path, fitted] { return ImageDecoder::decode(path, fitted).ok(); }).waitForFinished();
    });

    const double fadeMs = double(ContentCrossFade::duration.count());
    std::vector<double> beyondFade;
    for (const double ms : openings.sharpOpaque)
        beyondFade.push_back(ms - fadeMs);
    std::printf("\nReturn in the grid of %d assets to the preview of a %s (%dx%d) on screen, view of %dx%d, "
                "frame of %dx%d pixels, %d rounds; load average %.2f:\n",
                bench::largeLibraryAssetCount, kind.name, kind.size.width(), kind.size.height(), openings.viewSize.width(),
                openings.viewSize.height(), openings.frame.width(), openings.frame.height(), kind.rounds, bench::loadAverage());
    const bench::RoundTimes sharp = bench::summaryOf(openings.firstSharp);
    // The first round is the session's first decode of a picture this large: its memory is new to the
    // process.
    std::printf("Return to first sharp frame, round by round (ms):");
    for (const double ms : openings.firstSharp)
        std::printf(" %.0f", ms);
    std::printf("\n");
    bench::printAgainstReference("Return to first sharp frame", sharp, "QImageReader whole decode", whole);
    bench::printAgainstReference("Return to first sharp frame", sharp, "decode at the view's size", reduced);
    bench::printAgainstReference("Return to first sharp frame", sharp, "same decode on a pool thread", pooled);
    std::printf("%-44s median %8.2f ms (worst %8.2f)   of which the cross-fade prescribes %.0f ms\n",
                "Return to sharp and opaque", bench::summaryOf(openings.sharpOpaque).median,
                bench::summaryOf(openings.sharpOpaque).worst, fadeMs);
    bench::printVerdict("Return to first sharp frame", sharp, targetMs);
    bench::printVerdict("sharp and opaque, beyond the fade", bench::summaryOf(beyondFade), targetMs);
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    if (!bench::reportScreen("build/bench/preview_bench"))
        return 1;
    std::printf("load average %.2f before the library is made\n", bench::loadAverage());
    bench::ContentWorkspace workspace;
    if (!workspace.make(bench::largeLibraryAssetCount)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const QList<PictureKind> kinds = {
        {"12-megapixel JPEG", bench::cameraJpeg(), QSize(bench::cameraJpegWidth, bench::cameraJpegHeight), rounds},
        {"retina PNG screenshot", bench::screenshotPng(2880, 1800), QSize(2880, 1800), rounds},
        {"full-page PNG screenshot", bench::screenshotPng(2880, 20000), QSize(2880, 20000), 6},
    };
    QList<Asset> cells;
    for (AssetThumbnailView *cell : wholeCells(workspace))
        cells.append(*cell->asset());
    if (cells.size() < rounds) {
        std::fprintf(stderr, "the grid shows %lld whole cells, fewer than %d\n", static_cast<long long>(cells.size()),
                     rounds);
        return 1;
    }
    cells = cells.first(rounds);
    QList<Uuid> cellIDs;
    for (const Asset &asset : cells) {
        if (!workspace.library.placeFile(asset.id))
            return 1;
        cellIDs.append(asset.id);
    }
    if (!workspace.library.writeSmallThumbnails(cellIDs))
        return 1;
    workspace.activate();

    const bool videoSteps = !bench::argumentAfter(app.arguments(), QStringLiteral("--kinds")).has_value();
    const QString chosen = bench::argumentAfter(app.arguments(), QStringLiteral("--kinds")).value_or(QString());
    for (qsizetype index = 0; index < kinds.size(); ++index) {
        const PictureKind &kind = kinds[index];
        if (!chosen.isEmpty() && !chosen.split(u',').contains(QString::number(index + 1)))
            continue;
        const std::optional<Openings> openings = timeOpenings(workspace, cells, kind, false);
        if (!openings)
            return 1;
        printOpenings(kind, *openings);
    }
    if (videoSteps) {
        // Taken in the open preview of a picture.
        const PictureKind once{kinds[0].name, kinds[0].bytes, kinds[0].size, 1};
        const std::optional<Openings> reopened = timeOpenings(workspace, cells, once, true);
        if (!reopened)
            return 1;
        timeVideoSteps(*workspace.content->previewContentView(), reopened->last, reopened->path);
    }
    QThreadPool::globalInstance()->waitForDone();
    // Ends as the application does, through its event loop: the video playback thread stops as the loop
    // ends, while the window system is still there to free the graphics state that thread holds.
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
