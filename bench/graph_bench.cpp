// The similarity graph over a library of 100,000 assets, each with a 768-float embedding in the embedding
// service's cache, in the main window's content view beside its sidebar on an X11 screen: opening the graph
// from "Explore similar" in a grid cell's menu (right-clicked and clicked as the user does) until the frame
// that shows the graph settled (faded in, every node flown in with its thumbnail loaded from disk, the edges
// drawn) is on the screen, with the fly-in the graph prescribes printed and subtracted; one expansion of a
// node (search, scores, placement, frame), and painting a graph of 300 nodes with their edges while panning
// with Space held. Targets: opening settled under 100 ms beyond its fly-in, an expansion under 30 ms, a pan
// frame of 300 nodes under 8 ms.
// Run on X11: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/graph_bench
#include "browser/content/contentviewcontroller.h"
#include "browser/content/graphconnectionfinder.h"
#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/preview/graphnodeview.h"
#include "browser/preview/graphpreviewview.h"
#include "browser/preview/stablehash.h"
#include "model/embeddingblocks.h"
#include "services/textembeddingservice.h"
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace tarvel;
using bench::waitFor;

namespace {

constexpr int dimension = 768;
constexpr int paintedNodes = 300;

std::map<std::string, std::vector<double>> roundsMs;

// The main window's content view and sidebar over the library, each asset with an embedding in the
// service's cache.
struct Fixture {
    Fixture() {
        if (!workspace.make(bench::largeLibraryAssetCount))
            std::abort();
        InferenceEnvironment environment;
        environment.clock = &SystemClock::instance();
        environment.defaults = &workspace.defaults;
        environment.applicationSupport = workspace.folder.filePath(QStringLiteral("support"));
        embeddings = std::make_unique<TextEmbeddingService>(environment);
        std::mt19937 random(7);
        std::normal_distribution<float> value(0.0f, 1.0f);
        EmbeddingBlocks blocks;
        QList<std::pair<Uuid, QByteArray>> stored;
        std::vector<float> vector(dimension);
        for (const Uuid &id : std::as_const(workspace.library.ids)) {
            for (float &element : vector)
                element = value(random);
            const EmbeddingVector normalized = EmbeddingCache::l2Normalize(EmbeddingVector(vector.begin(), vector.end()));
            stored.append({id, blocks.add(QByteArrayView(reinterpret_cast<const char *>(normalized.constData()),
                                                         dimension * qsizetype(sizeof(float))))});
        }
        QCoro::waitFor(embeddings->loadEmbeddingCache(stored));
        workspace.content->similarityGraph().setServices(
            {[this](Uuid id, int limit, float minimum) { return embeddings->similarAssets(id, limit, minimum); },
             [] { return true; }});
        QCoreApplication::processEvents();
    }

    bench::ContentWorkspace workspace;
    std::unique_ptr<TextEmbeddingService> embeddings;
};

Fixture *fixture = nullptr;

// Paints the view as the window would, into an image of its size (an offscreen window may not repaint).
void paintFrame(QWidget &view) {
    static QImage frame;
    if (frame.size() != view.size())
        frame = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
}

// The reference: the similar-asset search alone, which every opening waits for.
void BM_SimilarSearchAlone(benchmark::State &state) {
    int round = 0;
    for (auto _ : state) {
        const Uuid center = fixture->workspace.library.ids[(++round * 7919) % fixture->workspace.library.ids.size()];
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(fixture->embeddings->similarAssets(center, 200, 0.2f));
        roundsMs["similar search alone"].push_back(timer.nsecsElapsed() / 1e6);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

SimilarityGraphMode &mode() { return fixture->workspace.content->similarityGraph(); }

void record(benchmark::State &state, const char *name, double ms) {
    roundsMs[name].push_back(ms);
    state.SetIterationTime(ms / 1000);
}

// The keyword index of the whole list, which the background builds after a load or a change (and an
// opening that comes first builds itself).
void BM_KeywordIndexBuild(benchmark::State &state) {
    const AssetList assets = fixture->workspace.library.manager->assets.get();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(GraphKeywordIndex(assets, 1));
        record(state, "keyword index build", timer.nsecsElapsed() / 1e6);
    }
}

// The centre's scores alone, through the index, with the search's answer in hand.
void BM_CenterScoresAlone(benchmark::State &state) {
    const AssetList assets = fixture->workspace.library.manager->assets.get();
    const GraphKeywordIndex index(assets, 1);
    int round = 0;
    for (auto _ : state) {
        const Asset &center = assets[(++round * 7919) % assets.size()];
        const QList<ScoredAsset> similar = QCoro::waitFor(fixture->embeddings->similarAssets(center.id, 200, 0.2f));
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(graphconnections::centerConnections(assets, index, center, similar, 4));
        record(state, "centre scores alone", timer.nsecsElapsed() / 1e6);
    }
}

// The fly-in the graph prescribes once the neighbours are known, in milliseconds: the nodes start 60 ms
// later, one every 60 ms plus each node's own jitter of 0 to 6 steps of 10 ms, fly in for 240 ms, and the
// edges then fade in for 200 ms. (The view's 200 ms fade and the centre's 280 ms flight run beside it.)
double prescribedFlyInMs(const GraphPreviewView &graph) {
    double latest = 0;
    int index = 0;
    for (const GraphConnection &connection : graph.layout().connections())
        latest = std::max(latest, index++ * 60.0 + double(stableHash(connection.asset.id.toString()) % 7) * 10.0);
    return 60 + latest + 240 + 200;
}

// The graph as the user waits for it: faded in, no animation running, every node fully shown with its
// thumbnail, every edge fully drawn.
bool hasSettled(const GraphPreviewView &graph) {
    if (graph.layout().connections().isEmpty() || graph.isAnimating() || graph.fadeOpacity() < 1 ||
        !graph.centerNode() || graph.centerNode()->alpha() < 1 || graph.centerNode()->image().isNull())
        return false;
    for (const GraphConnection &connection : graph.layout().connections()) {
        const GraphNodeView *node = graph.nodeView(connection.asset.id);
        if (!node || node->alpha() < 1 || node->image().isNull())
            return false;
    }
    for (const GraphEdgeLayer &edge : graph.edgeLayers()) {
        if (edge.opacity < 1)
            return false;
    }
    return true;
}

// The first screen of the grid's cells that lie wholly in the window, in display order.
QList<Uuid> wholeCells() {
    QList<Uuid> ids;
    QWidget &window = fixture->workspace.window;
    AssetGridView &grid = fixture->workspace.content->gridView();
    for (const ShownAsset &asset : grid.shownAssets()) {
        AssetThumbnailView *cell = grid.visibleViews().value(asset.id);
        if (!cell)
            continue;
        const QRect inWindow(cell->mapTo(&window, QPoint()), cell->size());
        if (QRect(QPoint(), window.size()).contains(inWindow) && !cell->visibleRegion().isEmpty())
            ids.append(asset.id);
    }
    return ids;
}

// Right-clicks the asset's cell and clicks "Explore similar" in the menu that opens, as the user does; returns
// the moment of that click, or nothing when the menu or its item did not show.
std::optional<std::chrono::steady_clock::time_point> exploreSimilarFromMenu(const Uuid &id) {
    QWidget &window = fixture->workspace.window;
    AssetThumbnailView *cell = fixture->workspace.content->gridView().visibleViews().value(id);
    if (!cell)
        return std::nullopt;
    std::optional<std::chrono::steady_clock::time_point> clickedAt;
    // The menu runs its own event loop inside the right click: the item is clicked from there once the menu
    // is on screen.
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, &pick, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        pick.stop();
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Explore similar") && action->isEnabled()) {
                clickedAt = std::chrono::steady_clock::now();
                QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    });
    pick.start(2);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, cell->mapTo(&window, cell->rect().center()));
    waitFor([&] { return clickedAt || !pick.isActive(); });
    return clickedAt;
}

// From "Explore similar" in a grid cell's menu until the frame that shows the graph settled with its
// thumbnails is on the screen; the prescribed fly-in is recorded beside it and subtracted, not hidden.
void BM_OpenGraph(benchmark::State &state) {
    // The index of the library's list, as the background has built it a second after the load.
    waitFor([] { return mode().keywordIndex().hasCurrentIndex(); });
    const AssetList assets = fixture->workspace.library.manager->assets.get();
    const GraphKeywordIndex index(assets, 1);
    QHash<Uuid, qsizetype> positionOf;
    for (qsizetype position = 0; position < assets.size(); ++position)
        positionOf.insert(assets[position].id, position);
    // The first screen of the grid, laid out and shown in the active window, as the user sees it.
    fixture->workspace.window.activateWindow();
    waitFor([] { return QApplication::activeWindow() == &fixture->workspace.window && !wholeCells().isEmpty(); });
    const QList<Uuid> centres = wholeCells();
    if (centres.isEmpty()) {
        state.SkipWithError("the grid shows no whole cell");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const Uuid center = centres[round++ % centres.size()];
        // The thumbnails of the nodes the graph will show, found as the graph finds them, are on disk as
        // after an import (not in the cache).
        const QList<ScoredAsset> similar = QCoro::waitFor(fixture->embeddings->similarAssets(
            center, graphconnections::centerSearchLimit(graphconnections::centerLimit),
            graphconnections::minimumSimilarity));
        QList<Uuid> shown{center};
        for (const GraphConnection &connection :
             graphconnections::centerConnections(assets, index, assets[positionOf.value(center)], similar,
                                                 graphconnections::centerLimit))
            shown.append(connection.asset.id);
        if (!fixture->workspace.library.writeSmallThumbnails(shown)) {
            state.SkipWithError("the thumbnails could not be written");
            return;
        }
        fixture->workspace.cache.removeAll();
        const auto isSettledGraph = [](QWidget &painted) {
            GraphPreviewView *graph = mode().graphPreviewView();
            return graph && (&painted == graph || graph->isAncestorOf(&painted)) && hasSettled(*graph);
        };
        bench::ScreenFrameProbe settledShown(fixture->workspace.window, isSettledGraph);
        const std::optional<std::chrono::steady_clock::time_point> start = exploreSimilarFromMenu(center);
        if (!start) {
            state.SkipWithError("the cell's menu did not offer \"Explore similar\"");
            return;
        }
        double neighboursKnownMs = 0;
        waitFor([&] {
            if (!neighboursKnownMs && !mode().graphConnections().isEmpty())
                neighboursKnownMs = bench::millisecondsSince(*start);
            GraphPreviewView *graph = mode().graphPreviewView();
            // The change that settles the graph may come without a paint of its own (an animation's end): the
            // settled graph is then drawn once more.
            if (graph && hasSettled(*graph) && !settledShown.paintedAt)
                graph->update();
            return settledShown.onScreenAt.has_value();
        });
        GraphPreviewView *graph = mode().graphPreviewView();
        if (!graph || !settledShown.onScreenAt) {
            if (graph) {
                int withoutThumbnail = 0;
                for (const GraphConnection &connection : graph->layout().connections())
                    withoutThumbnail += graph->nodeView(connection.asset.id)->image().isNull();
                std::printf("  not settled: %lld nodes, %d without a thumbnail, animating %d, fade %.2f\n",
                            static_cast<long long>(graph->layout().connections().size()), withoutThumbnail,
                            graph->isAnimating(), graph->fadeOpacity());
            }
            state.SkipWithError("the graph did not settle within 10 s");
            return;
        }
        const double settledMs = std::chrono::duration<double, std::milli>(*settledShown.onScreenAt - *start).count();
        const double flyInMs = prescribedFlyInMs(*graph);
        roundsMs["neighbours known (old end)"].push_back(neighboursKnownMs);
        roundsMs["prescribed fly-in"].push_back(flyInMs);
        roundsMs["settled beyond fly-in"].push_back(settledMs - flyInMs);
        record(state, "open to settled, thumbnails", settledMs);
        mode().exitGraphPreviewMode(false);
        waitFor([] { return !fixture->workspace.content->isChangingMode(); });
    }
}

void BM_ExpandNode(benchmark::State &state) {
    mode().showGraphPreview(fixture->workspace.library.ids[12345]);
    waitFor([] { return !mode().graphConnections().isEmpty(); });
    int round = 0;
    for (auto _ : state) {
        const QList<GraphConnection> connections = mode().graphConnections();
        const Uuid node = connections[round++ % connections.size()].asset.id;
        const qsizetype before = connections.size();
        GraphPreviewView *graph = mode().graphPreviewView();
        QElapsedTimer timer;
        timer.start();
        graph->onNodeSelected(node);
        waitFor([before] { return mode().graphConnections().size() > before; });
        paintFrame(*graph);
        record(state, "one expansion", timer.nsecsElapsed() / 1e6);
    }
    mode().exitGraphPreviewMode(false);
    QCoreApplication::processEvents();
}

void BM_PanFrame300Nodes(benchmark::State &state) {
    GraphPreviewView graph(*fixture->workspace.library.manager, fixture->workspace.loader, SystemClock::instance());
    graph.resize(1440, 900);
    graph.show();
    const AssetList assets = fixture->workspace.library.manager->assets.get();
    graph.setCenterAsset(assets[0]);
    graph.showCenterNode(assets[0]);
    graph.updateCanvasSize(false);
    graph.scrollToCanvasCenter();
    QList<GraphConnection> ring;
    for (int index = 1; index <= 4; ++index)
        ring.append({assets[index], 0.9f});
    graph.setConnections(ring, std::nullopt, false);
    // Grown by expansions of two until 300 nodes stand, every node with a thumbnail-sized image.
    int next = 5;
    for (int expanded = 0; graph.layout().connections().size() + 1 < paintedNodes; ++expanded) {
        const Uuid node = graph.layout().connections()[expanded].asset.id;
        graph.expandNode(node, {{assets[next], 0.5f}, {assets[next + 1], 0.3f}}, false);
        next += 2;
    }
    QImage thumbnail(320, 200, QImage::Format_RGB32);
    thumbnail.fill(QColor(90, 140, 200));
    graph.centerNode()->setImage(thumbnail);
    for (const GraphConnection &connection : graph.layout().connections())
        graph.nodeView(connection.asset.id)->setImage(thumbnail);
    graph.setMagnification(0.3); // everything in view
    graph.scrollToCanvasCenter();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&graph, &space);
    QPointF pointer(700, 450);
    QMouseEvent press(QEvent::MouseButtonPress, pointer, graph.mapToGlobal(pointer), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&graph, &press);
    int step = 0;
    for (auto _ : state) {
        // A slow zigzag: 20 frames one way, then back.
        pointer += QPointF((step / 20) % 2 ? -3 : 3, (step / 10) % 2 ? -2 : 2);
        ++step;
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, pointer, graph.mapToGlobal(pointer), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&graph, &move);
        paintFrame(graph);
        record(state, "pan frame, 300 nodes", timer.nsecsElapsed() / 1e6);
    }
    std::printf("  (%lld nodes and %lld edges painted)\n", graph.layout().connections().size() + 1LL,
                static_cast<long long>(graph.edgeLayers().size()));
}

} // namespace

BENCHMARK(BM_SimilarSearchAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_KeywordIndexBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CenterScoresAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OpenGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ExpandNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_PanFrame300Nodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    if (!bench::reportScreen("build/bench/graph_bench"))
        return 1;
    benchmark::Initialize(&argc, argv);
    Fixture shared;
    fixture = &shared;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedians (worst) over the rounds, %d assets with %d-float embeddings, load average %.2f:\n",
                bench::largeLibraryAssetCount, dimension, bench::loadAverage());
    for (const auto &[figure, rounds] : roundsMs)
        std::printf("  %-30s %8.2f ms  (worst %.2f ms, %zu rounds)\n", figure.c_str(), bench::median(rounds),
                    *std::max_element(rounds.begin(), rounds.end()), rounds.size());
    std::printf("The machine's load inflates these figures; compare with the reference rows of the same run.\n");
    const auto verdict = [](const char *title, const char *figure, double targetMs) {
        if (roundsMs[figure].empty())
            std::printf("%-44s no rounds ran\n", title);
        else
            bench::printVerdict(title, bench::summaryOf(roundsMs[figure]), targetMs);
    };
    verdict("open to settled beyond its fly-in", "settled beyond fly-in", 100);
    verdict("one expansion", "one expansion", 30);
    verdict("pan frame, 300 nodes", "pan frame, 300 nodes", 8);
    benchmark::Shutdown();
    return 0;
}
