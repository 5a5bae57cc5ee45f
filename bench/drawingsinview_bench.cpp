// The window beside heavy drawings, and what the app's import of drawings costs as a whole, in the main
// window's content view and sidebar over a library of their own, the whole bench (the app, its drawing
// processes and rsvg-convert alike) held to the same cores:
// - the whole app's import of 200 ordinary drawings (graphs, icons, diagrams, illustrations of a few hundred
//   paths, tests/support/illustration.h) and of 20 designer's illustrations (1600 x 1200, 700 paths with
//   gradients and blurs): from the first import until every one is imported, its cell in the grid shows its
//   thumbnail and its analysis (labels and text) is stored, the wall time and the processor time of the
//   process and its children, against rsvg-convert drawing the same thumbnails (target at most 1.3x, both),
//   with the drawing processes started per drawing;
// - a 12-megapixel photo imported until its cell shows its thumbnail, and opened in the preview until its
//   sharp picture is painted, with 20 of those drawings in view being drawn for their cells (their
//   thumbnails gone, as for drawings too costly at their import) against none being drawn; with the
//   fewest drawing processes seen running as a round began.
// Each prints medians and worst rounds, and the load average; the processor time of an import, its drawing
// processes' part and the app's own. `--rounds N` sets the rounds of each (3), `--cores N` the cores the
// bench runs on (2, the first it may use); `--ordinary` runs the import of ordinary drawings alone.
// Needs rsvg-convert (Debian: librsvg2-bin). Run on X11:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/drawingsinview_bench
#include "benchsupport.h"
#include "contentworkspace.h"
#include "ordinarydrawings.h"
#include "screenframe.h"

#include "browser/content/contentcrossfade.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/previewcontentview.h"
#include "browser/preview/previewimageloader.h"
#include "browser/preview/previewimageview.h"
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"
#include "media/svgdrawing.h"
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
#include <functional>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

using namespace tarvel;
using bench::waitFor;

namespace {

constexpr int drawingCount = 20;
constexpr int ordinaryDrawingCount = 200;
constexpr double targetRatio = 1.3;
constexpr int minuteMs = 60'000;

double seconds(const timeval &time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Processor time (user and system) in seconds of this process, or of its children that have ended (the
// drawing processes, or rsvg-convert).
double processorTime(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost {
    double wallMs = 0;
    double processorMs = 0;
    double childrenMs = 0; // of processorMs
};

// The wall and processor time spent since it was made.
class CostMeter {
public:
    Cost cost() const {
        const double children = processorTime(RUSAGE_CHILDREN) - m_children;
        return {double(m_wall.nsecsElapsed()) / 1e6, (processorTime(RUSAGE_SELF) - m_self + children) * 1000,
                children * 1000};
    }

private:
    double m_self = processorTime(RUSAGE_SELF);
    double m_children = processorTime(RUSAGE_CHILDREN);
    QElapsedTimer m_wall = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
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
    const CostMeter meter;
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
    return meter.cost();
}

// rsvg-convert drawing each drawing at the size of its thumbnail, `sizes` in the order of `files`.
Cost convertAll(const QString &rsvgConvert, const QStringList &files, const QList<QSize> &sizes,
                const QString &output) {
    const CostMeter meter;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QSize size = sizes.value(index);
        QProcess convert;
        convert.start(rsvgConvert, {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                                    QString::number(size.height()), QStringLiteral("-o"), output, files[index]});
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
            std::fprintf(stderr, "rsvg-convert failed for %s\n", qPrintable(files[index]));
    }
    return meter.cost();
}

// Holds this process, the threads it starts from now on and its children to the first `count` cores it may
// run on, so that the app and rsvg-convert are measured on the same ones; the cores, as "0,1", or empty
// when they could not be set. Called before any thread starts.
QString holdToCores(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return {};
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    QStringList cores;
    for (int core = 0; core < CPU_SETSIZE && cores.size() < count; ++core) {
        if (CPU_ISSET(core, &allowed)) {
            CPU_SET(core, &chosen);
            cores << QString::number(core);
        }
    }
    if (sched_setaffinity(0, sizeof(chosen), &chosen) != 0)
        return {};
    return cores.join(u',');
}

// The whole app against rsvg-convert on `files`, rounds alternating which goes first, printed under `title`.
void compareImports(bench::ContentWorkspace &workspace, const QString &rsvgConvert, const QString &title,
                    int rounds, const std::function<QStringList()> &filesOfRound, const QList<QSize> &sizes,
                    const QString &converted, QList<Uuid> &imported) {
    std::vector<double> oursWall, oursProcessor, oursDrawing, oursOwn, theirsWall, theirsProcessor;
    quint64 drawingProcesses = 0;
    qsizetype drawings = 0;
    for (int round = 0; round < rounds; ++round) {
        const QStringList files = filesOfRound();
        const auto ours = [&] {
            const quint64 before = DrawingProcess::started();
            const Cost cost = importWhole(workspace, files, imported);
            drawingProcesses += DrawingProcess::started() - before;
            drawings += files.size();
            return cost;
        };
        const auto theirs = [&] { return convertAll(rsvgConvert, files, sizes, converted); };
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
        oursDrawing.push_back(app.childrenMs);
        oursOwn.push_back(app.processorMs - app.childrenMs);
        theirsWall.push_back(reference.wallMs);
        theirsProcessor.push_back(reference.processorMs);
    }
    const double wallRatio = bench::median(oursWall) / bench::median(theirsWall);
    const double processorRatio = bench::median(oursProcessor) / bench::median(theirsProcessor);
    std::printf("%s, %d rounds, load average %.2f:\n", qPrintable(title), rounds, bench::loadAverage());
    std::printf("  wall time        %8.0f ms   rsvg-convert %8.0f ms   ratio %.2f (target <= %.1f: %s)\n",
                bench::median(oursWall), bench::median(theirsWall), wallRatio, targetRatio,
                wallRatio <= targetRatio ? "met" : "NOT met");
    std::printf("  processor time   %8.0f ms   rsvg-convert %8.0f ms   ratio %.2f (target <= %.1f: %s)\n",
                bench::median(oursProcessor), bench::median(theirsProcessor), processorRatio, targetRatio,
                processorRatio <= targetRatio ? "met" : "NOT met");
    std::printf("    of which the drawing processes %8.0f ms, the app's own process %8.0f ms\n",
                bench::median(oursDrawing), bench::median(oursOwn));
    std::printf("  drawing processes per drawing: %.2f\n", double(drawingProcesses) / double(std::max<qsizetype>(drawings, 1)));
    std::fflush(stdout);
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

// The size rsvg-convert draws each of `files` at: its small thumbnail's, the drawing fitted to it.
QList<QSize> thumbnailSizes(const QStringList &files) {
    QList<QSize> sizes;
    for (const QString &file : files)
        sizes.append(ImageDecoder::fittedSize(SvgDrawing::size(file).value_or(QSize()),
                                              ThumbnailFiles::smallMaxPixelSize));
    return sizes;
}

} // namespace

int main(int argc, char **argv) {
    const QStringList arguments = [argc, argv] {
        QStringList all;
        for (int index = 0; index < argc; ++index)
            all << QString::fromLocal8Bit(argv[index]);
        return all;
    }();
    const int coreCount =
        std::max(1, bench::argumentAfter(arguments, QStringLiteral("--cores")).value_or(QStringLiteral("2")).toInt());
    // Before QApplication starts any thread.
    const QString cores = holdToCores(coreCount);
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
    if (cores.isEmpty()) {
        std::fprintf(stderr, "cannot hold the bench to %d cores\n", coreCount);
        return 1;
    }
    std::printf("The app, its drawing processes and rsvg-convert all on cores %s\n", qPrintable(cores));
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

    // The whole app's import of ordinary drawings, against rsvg-convert making their thumbnails.
    QList<Uuid> ordinary;
    const auto ordinaryFiles = [&write] {
        QStringList files;
        for (int index = 0; index < ordinaryDrawingCount; ++index)
            files << write(QStringLiteral("svg"), bench::ordinaryDrawing(index).bytes);
        return files;
    };
    compareImports(workspace, rsvgConvert,
                   QStringLiteral("Importing %1 ordinary drawings (window, grid and analysis)").arg(ordinaryDrawingCount),
                   rounds, ordinaryFiles, thumbnailSizes(ordinaryFiles()), converted, ordinary);
    if (app.arguments().contains(QStringLiteral("--ordinary"))) {
        DrawingProcess::endAllForQuit();
        return 0;
    }

    // The same of designer's illustrations.
    QList<Uuid> drawings;
    const auto illustrationFiles = [&] {
        QStringList files;
        for (int index = 0; index < drawingCount; ++index)
            files << write(QStringLiteral("svg"), illustration);
        return files;
    };
    compareImports(workspace, rsvgConvert,
                   QStringLiteral("Importing %1 illustrations (window, grid and analysis)").arg(drawingCount), rounds,
                   illustrationFiles, QList<QSize>(drawingCount, QSize(ThumbnailFiles::smallMaxPixelSize, 900)),
                   converted, drawings);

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
