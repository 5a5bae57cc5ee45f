// A click on an asset in the grid until the inspector is redrawn, in a library of 100,000 assets.
//
// The main window holds the content pane as the application assembles it: the toolbar, the grid and the
// inspector that follows the grid's selection. The assets the grid shows have their small thumbnails on
// disk (written once the first screen is laid out) and none is in the thumbnail cache. Each round clicks a cell the grid shows (a
// press and release delivered to the window, through hit-testing) that was never selected before, so
// every round is a first selection, which goes to the thumbnail loader. Two ends are timed from the
// click: the grid's own (the clicked cell painted as selected) and the user's (the inspector's picture
// painted with that asset's thumbnail). The difference is the inspector's share.
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/grid/desktopservices.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "library/soundplayer.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "shell/mainsplitview.h"
#include "shell/mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

constexpr int rounds = 12; // the cells of the first screen, each clicked once
std::map<std::string, std::vector<double>> roundsMs;

// Notes when a watched widget is first painted in the state `isDone` describes.
struct PaintedWhen final : QObject {
    std::function<bool()> isDone;
    std::optional<double> atMs;
    const QElapsedTimer *since = nullptr;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !atMs && isDone())
            atMs = double(since->nsecsElapsed()) / 1e6;
        return false;
    }
};

void BM_ClickToInspectorRedrawn(benchmark::State &state) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    bench::LargeLibraryFixture library(center);
    if (!library.make()) {
        state.SkipWithError("the large library could not be made");
        return;
    }
    LibraryManager &manager = *library.manager;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    ThumbnailCache cache;
    ThumbnailLoader loader(cache);
    const AssetGridServices services{manager, center, cache, loader, SystemClock::instance(), SoundPlayer::silent(),
                                     DesktopServices::system(), AssetGridPrompts::messageBoxes(), nullptr, {}};
    MainWindow window({SystemClock::instance(), center, [&manager] { return LibraryReadiness::of(manager); }});
    auto *split = new ContentSplitViewController(manager, SystemClock::instance(), defaults, services);
    ContentViewController &content = split->gridViewController();
    InspectorViewController *inspector = nullptr;
    split->setInspectorFactory([&] {
        inspector = new InspectorViewController(services);
        inspector->followGridSelection(content.gridView());
        return inspector;
    });
    window.setContentView(split, split);
    window.resize(1440, 900);
    window.show();
    AssetGridView &grid = content.gridView();
    bench::waitFor([&] { return inspector && grid.visibleViews().size() >= rounds; });
    if (!inspector || grid.visibleViews().isEmpty()) {
        state.SkipWithError("the grid did not show its first screen");
        return;
    }
    // The assets of the grid's first screen (the cells wholly in view) get their thumbnails on disk, as
    // after an import.
    QList<Uuid> shown;
    for (auto cell = grid.visibleViews().cbegin(); cell != grid.visibleViews().cend(); ++cell) {
        const QRect inWindow(cell.value()->mapTo(&window, QPoint()), cell.value()->size());
        if (QRect(QPoint(), window.size()).contains(inWindow) && !cell.value()->visibleRegion().isEmpty())
            shown.append(cell.key());
    }
    if (shown.isEmpty()) {
        state.SkipWithError("no cell is wholly in view");
        return;
    }
    if (!library.writeSmallThumbnails(shown)) {
        state.SkipWithError("the thumbnails could not be written");
        return;
    }
    bench::waitFor([&] {
        for (AssetThumbnailView *cell : grid.visibleViews()) {
            if (cell->isLoading())
                return false;
        }
        return true;
    });
    int round = 0;
    for (auto _ : state) {
        const Uuid id = shown.at(round++ % shown.size());
        AssetThumbnailView *cell = grid.visibleViews().value(id);
        if (!cell) {
            state.SkipWithError("the cell went away");
            return;
        }
        QElapsedTimer sinceClick;
        PaintedWhen gridDrawn;
        gridDrawn.since = &sinceClick;
        gridDrawn.isDone = [cell] { return cell->isSelected(); };
        PaintedWhen inspectorDrawn;
        inspectorDrawn.since = &sinceClick;
        InspectorPreviewView &picture = inspector->previewView();
        inspectorDrawn.isDone = [&] {
            return inspector->currentAsset() && inspector->currentAsset()->id == id && !picture.thumbnail().isNull();
        };
        cell->installEventFilter(&gridDrawn);
        picture.installEventFilter(&inspectorDrawn);
        const QPoint point = cell->mapTo(&window, cell->rect().center());
        sinceClick.start();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
        bench::waitFor([&] { return gridDrawn.atMs && inspectorDrawn.atMs; });
        cell->removeEventFilter(&gridDrawn);
        picture.removeEventFilter(&inspectorDrawn);
        if (!gridDrawn.atMs || !inspectorDrawn.atMs) {
            state.SkipWithError("the selection was not drawn within 10 s");
            return;
        }
        // The user's wait ends when both are drawn; the inspector's share is what it adds to the grid's.
        const double bothMs = std::max(*gridDrawn.atMs, *inspectorDrawn.atMs);
        state.SetIterationTime(bothMs / 1000);
        roundsMs["grid's own: cell drawn selected"].push_back(*gridDrawn.atMs);
        roundsMs["inspector redrawn"].push_back(*inspectorDrawn.atMs);
        roundsMs["inspector beyond the grid"].push_back(bothMs - *gridDrawn.atMs);
        if (round == 1)
            roundsMs["the window's first selection"].push_back(bothMs);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_ClickToInspectorRedrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = bench::loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    if (roundsMs.empty())
        return 1;
    std::printf("\nA click on an asset in the grid until the inspector is redrawn, %d assets, every round a first\n"
                "selection (the machine's load inflates these figures):\n",
                bench::largeLibraryAssetCount);
    for (const auto &[figure, times] : roundsMs) {
        const bench::RoundTimes summary = bench::summaryOf(times);
        std::printf("  %-34s median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", figure.c_str(), summary.median,
                    summary.worst, times.size());
    }
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    bench::printVerdict("inspector redrawn beyond the grid's own", bench::summaryOf(roundsMs["inspector beyond the grid"]),
                        16);
    return 0;
}
