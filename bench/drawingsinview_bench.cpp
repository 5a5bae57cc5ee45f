// The window beside heavy drawings, and what the app's import of drawings costs as a whole, in the main
// window's content view and sidebar over a library of their own:
// - the whole app's import of 20 designer's illustrations (1600 x 1200, 700 paths with gradients and blurs):
//   from the first import until every one is imported, its cell in the grid shows its thumbnail and its
//   analysis (labels and text) is stored, the wall time and the processor time of the process and its
//   drawing processes, against rsvg-convert drawing the same thumbnails (target at most 1.3x, both);
// - a 12-megapixel photo imported until its cell shows its thumbnail, and opened in the preview until its
//   sharp picture is painted, with 20 of those drawings in view being drawn for their cells (their
//   thumbnails gone, as for drawings too costly at their import) against none being drawn; with the
//   fewest drawing processes seen running as a round began.
// Each prints medians and worst rounds, and the load average. `--rounds N` sets the rounds of each (3).
// Needs rsvg-convert (Debian: librsvg2-bin). Run on X11:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/drawingsinview_bench
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/content/contentcrossfade.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "media/drawingprocess.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "services/aiprocessingservice.h"
#include "support/childprocesses.h"
#include "support/illustration.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace tarvel;
using bench::waitFor;

namespace {

constexpr int drawingCount = 20;
constexpr double targetRatio = 1.3;
constexpr int minuteMs = 60'000;

double seconds(const timeval &time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Processor time (user and system) of this process and of its children that have ended, in seconds.
double processorTime() {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

struct Cost {
    double wallMs = 0;
    double processorMs = 0;
};

std::optional<Asset> assetWithID(LibraryManager &manager, const Uuid &id) {
    for (const Asset &asset : manager.assets.get()) {
        if (asset.id == id)
            return asset;
    }
    return std::nullopt;
}

AssetThumbnailView *cellOf(bench::ContentWorkspace &workspace, const Uuid &id) {
    return workspace.content->gridView().visibleViews().value(id);
}

// Imports `files` one after the other as the app does, then waits until each cell in view shows its
// thumbnail and each asset's analysis is stored.
Cost importWhole(bench::ContentWorkspace &workspace, const QStringList &files, QList<Uuid> &imported) {
    LibraryManager &manager = *workspace.library.manager;
    const double processorBefore = processorTime();
    QElapsedTimer wall;
    wall.start();
    QList<Uuid> ids;
    for (const QString &file : files) {
        const Result<Asset> asset =
            blockingWait(manager.importAsset(QUrl::fromLocalFile(file), {}, true), std::chrono::minutes(5));
        if (!asset)
            std::fprintf(stderr, "import failed: %s\n", qPrintable(asset.error()));
        else
            ids.append(asset->id);
    }
    const bool done = waitFor(
        [&] {
            for (const Uuid &id : ids) {
                const std::optional<Asset> asset = assetWithID(manager, id);
                if (!asset || !asset->aiProcessedAt)
                    return false;
                const AssetThumbnailView *cell = cellOf(workspace, id);
                if (cell && (cell->isLoading() || cell->image().isNull()))
                    return false;
            }
            return true;
        },
        10 * minuteMs);
    if (!done)
        std::fprintf(stderr, "the imports' cells or analyses did not finish\n");
    imported.append(ids);
    return {double(wall.nsecsElapsed()) / 1e6, (processorTime() - processorBefore) * 1000};
}

// rsvg-convert drawing each drawing at its small thumbnail's size.
Cost convertAll(const QString &rsvgConvert, const QStringList &files, QSize size, const QString &output) {
    const double processorBefore = processorTime();
    QElapsedTimer wall;
    wall.start();
    for (const QString &file : files) {
        QProcess convert;
        convert.start(rsvgConvert, {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                                    QString::number(size.height()), QStringLiteral("-o"), output, file});
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
            std::fprintf(stderr, "rsvg-convert failed for %s\n", qPrintable(file));
    }
    return {double(wall.nsecsElapsed()) / 1e6, (processorTime() - processorBefore) * 1000};
}

// A photo imported until its cell shows its thumbnail, then opened in the preview until its sharp picture
// is painted; both in milliseconds. The preview is left again.
std::pair<double, double> photoRound(bench::ContentWorkspace &workspace, const QString &photo) {
    LibraryManager &manager = *workspace.library.manager;
    QElapsedTimer timer;
    timer.start();
    const Result<Asset> asset =
        blockingWait(manager.importAsset(QUrl::fromLocalFile(photo), {}, true), std::chrono::minutes(5));
    if (!asset) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(asset.error()));
        return {-1, -1};
    }
    const Uuid id = asset->id;
    workspace.content->gridView().scrollToAsset(id);
    const bool shown = waitFor(
        [&] {
            const AssetThumbnailView *cell = cellOf(workspace, id);
            return cell && !cell->image().isNull();
        },
        minuteMs);
    const double thumbnail = shown ? double(timer.nsecsElapsed()) / 1e6 : -1;

    timer.restart();
    workspace.content->enterPreviewMode(id, PreviewOrigin::grid);
    PreviewContentView *view = workspace.content->previewContentView();
    const bool sharp = view && waitFor(
                                   [view] {
                                       return view->currentPicture().quality != PreviewPicture::Quality::thumbnail &&
                                              !view->imageLoader().isDecoding();
                                   },
                                   minuteMs);
    if (sharp) {
        (void)view->imageView().grab();
        bench::waitUntilOnScreen(view->imageView());
    }
    const double preview = sharp ? double(timer.nsecsElapsed()) / 1e6 : -1;
    workspace.content->exitPreviewMode();
    waitFor([&] { return !workspace.content->previewContentView(); }, 5000);
    workspace.settle();
    return {thumbnail, preview};
}

// The drawings' thumbnails removed and forgotten, and their cells made again: each is drawn for its cell.
void dropDrawingThumbnails(bench::ContentWorkspace &workspace, const QList<Uuid> &drawings) {
    const QString thumbnails = workspace.library.manager->thumbnailsDirectory()->toLocalFile();
    for (const Uuid &id : drawings) {
        QFile::remove(ThumbnailFiles::smallFilePath(thumbnails, id));
        workspace.cache.removeImages(id);
    }
    // The grid's entries of the library's list are handed back, not the assets as values: a grid that keeps
    // values of its own finds no asset the library appends later, and the photo imported next had no cell.
    AssetGridView &grid = workspace.content->gridView();
    const QList<ShownAsset> shown = grid.shownAssets();
    grid.setShownAssets({});
    grid.setShownAssets(shown);
    workspace.settle();
}

void printFigure(const char *figure, const std::vector<double> &with, const std::vector<double> &without) {
    const bench::RoundTimes loaded = bench::summaryOf(with);
    const bench::RoundTimes alone = bench::summaryOf(without);
    std::printf("  %-44s %8.0f ms (worst %6.0f)   none drawn %8.0f ms (worst %6.0f)\n", figure, loaded.median,
                loaded.worst, alone.median, alone.worst);
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    if (!bench::reportScreen("build/bench/drawingsinview_bench"))
        return 1;
    const int rounds =
        std::max(1, bench::argumentAfter(app.arguments(), QStringLiteral("--rounds")).value_or(QStringLiteral("3")).toInt());
    const QString rsvgConvert = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvgConvert.isEmpty()) {
        std::fprintf(stderr, "rsvg-convert is needed (Debian: librsvg2-bin)\n");
        return 1;
    }
    bench::ContentWorkspace workspace;
    workspace.library.services.labelAnalysis = &AIProcessingService::shared();
    if (!workspace.make(0)) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    blockingWait(workspace.library.manager->prestartVisionServer(), std::chrono::minutes(1));
    workspace.activate();

    QTemporaryDir sources(QStringLiteral("/tmp/tarvel-drawingsinview-bench-XXXXXX"));
    const QByteArray illustration = test::illustration();
    const QByteArray photoBytes = bench::cameraJpeg();
    const QString converted = sources.filePath(QStringLiteral("converted.png"));
    int written = 0;
    const auto write = [&sources, &written](const QString &suffix, const QByteArray &bytes) {
        const QString path = sources.filePath(QStringLiteral("file-%1.%2").arg(++written).arg(suffix));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return path;
    };

    // The whole app's import of drawings, against rsvg-convert making their thumbnails.
    std::vector<double> oursWall, oursProcessor, theirsWall, theirsProcessor;
    QList<Uuid> drawings;
    for (int round = 0; round < rounds; ++round) {
        QStringList files;
        for (int index = 0; index < drawingCount; ++index)
            files << write(QStringLiteral("svg"), illustration);
        const auto ours = [&] { return importWhole(workspace, files, drawings); };
        const auto theirs = [&] {
            return convertAll(rsvgConvert, files, QSize(ThumbnailFiles::smallMaxPixelSize, 900), converted);
        };
        Cost app;
        Cost reference;
        if (round % 2 == 0) {
            app = ours();
            reference = theirs();
        } else {
            reference = theirs();
            app = ours();
        }
        oursWall.push_back(app.wallMs);
        oursProcessor.push_back(app.processorMs);
        theirsWall.push_back(reference.wallMs);
        theirsProcessor.push_back(reference.processorMs);
    }
    const double wallRatio = bench::median(oursWall) / bench::median(theirsWall);
    const double processorRatio = bench::median(oursProcessor) / bench::median(theirsProcessor);
    std::printf("Importing %d illustrations (window, grid and analysis), %d rounds, load average %.2f:\n",
                drawingCount, rounds, bench::loadAverage());
    std::printf("  wall time        %8.0f ms   rsvg-convert %8.0f ms   ratio %.2f (target <= %.1f: %s)\n",
                bench::median(oursWall), bench::median(theirsWall), wallRatio, targetRatio,
                wallRatio <= targetRatio ? "met" : "NOT met");
    std::printf("  processor time   %8.0f ms   rsvg-convert %8.0f ms   ratio %.2f (target <= %.1f: %s)\n",
                bench::median(oursProcessor), bench::median(theirsProcessor), processorRatio, targetRatio,
                processorRatio <= targetRatio ? "met" : "NOT met");
    std::fflush(stdout);

    // A photo beside no drawing being drawn (every drawing in view has its thumbnail), then beside 20.
    std::vector<double> thumbnailAlone, previewAlone, thumbnailBeside, previewBeside;
    for (int round = 0; round < rounds; ++round) {
        const auto [thumbnail, preview] = photoRound(workspace, write(QStringLiteral("jpg"), photoBytes));
        thumbnailAlone.push_back(thumbnail);
        previewAlone.push_back(preview);
    }
    qsizetype fewestDrawing = drawingCount;
    for (int round = 0; round < rounds; ++round) {
        // Drawn afresh each round: drawn for their cells, they would be done before the next.
        dropDrawingThumbnails(workspace, drawings.mid(drawings.size() - drawingCount));
        // The cells ask at once, but their drawing processes start a moment later, off the window's thread.
        const auto drawingProcesses = [] { return test::childProcessesRunning(DrawingProcess::fileName).size(); };
        waitFor([&] { return drawingProcesses() > 0; });
        fewestDrawing = std::min(fewestDrawing, drawingProcesses());
        const auto [thumbnail, preview] = photoRound(workspace, write(QStringLiteral("jpg"), photoBytes));
        thumbnailBeside.push_back(thumbnail);
        previewBeside.push_back(preview);
    }
    std::printf("A 12-megapixel photo with %d heavy drawings in view being drawn, %d rounds, load average %.2f:\n",
                drawingCount, rounds, bench::loadAverage());
    printFigure("imported until its cell shows its thumbnail", thumbnailBeside, thumbnailAlone);
    printFigure("opened in the preview until painted sharp", previewBeside, previewAlone);
    std::printf("  drawing processes running as each round began: at least %lld\n", qlonglong(fewestDrawing));
    DrawingProcess::endAllForQuit();
    return 0;
}
