// The asset grid at 100,000 assets, on the main thread: handing it the list and laying it out, one
// scroll step (the relayout of the visible area and the recycling of cells), and what the grid keeps in
// memory (cells and decoded thumbnails) against the cache limit. No library is open, so cells ask for
// thumbnails that never come: the figures are the grid's own work.
#include "gridbenchfixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace tarvel;

namespace {

constexpr int assetCount = 100'000;

QList<Asset> makeAssets() {
    // Screenshots, phone captures, panoramas and full-page captures, as a designer's library mixes them.
    const QList<QSize> shapes = {{2880, 1800}, {1170, 2532}, {3840, 1080}, {1440, 9000}, {1000, 1000}};
    QList<Asset> assets;
    assets.reserve(assetCount);
    for (int number = 0; number < assetCount; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screenshot %1").arg(number);
        const QSize shape = shapes[number % shapes.size()];
        asset.width = shape.width() + number % 17;
        asset.height = shape.height();
        assets.append(asset);
    }
    return assets;
}

struct Fixture : bench::GridBenchFixture {
    QList<Asset> assets = makeAssets();
};

Fixture *fixture = nullptr;

void BM_SetAssetsAndLayout(benchmark::State &state) {
    for (auto _ : state) {
        fixture->grid->setAssets({});
        const auto start = std::chrono::steady_clock::now();
        fixture->grid->setAssets(fixture->assets);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["rows"] = double(fixture->grid->layout().rows().size());
}

// One wheel notch (120 points) at a time, down through the first 20,000 points and back.
void BM_ScrollStep(benchmark::State &state) {
    fixture->grid->setAssets(fixture->assets);
    QScrollBar *scrollBar = fixture->grid->verticalScrollBar();
    int step = 120;
    qsizetype mostCells = 0;
    for (auto _ : state) {
        int next = scrollBar->value() + step;
        if (next > 20'000 || next < 0) {
            step = -step;
            next = scrollBar->value() + step;
        }
        const auto start = std::chrono::steady_clock::now();
        scrollBar->setValue(next);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        mostCells = std::max(mostCells, fixture->grid->visibleViews().size() + fixture->grid->recycledViewCount());
    }
    state.counters["cells"] = double(mostCells);
    state.counters["visible"] = double(fixture->grid->visibleViews().size());
    state.counters["cacheMiB"] = double(fixture->cache.totalCost()) / (1024 * 1024);
    state.counters["cacheLimitMiB"] = double(fixture->cache.totalCostLimit()) / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_SetAssetsAndLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScrollStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture shared;
    fixture = &shared;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Targets: setAssets + layout of %d assets under 50 ms; a scroll step under 4 ms; cells bounded "
                "by the visible area, decoded thumbnails by the cache limit.\n",
                assetCount);
    benchmark::Shutdown();
    return 0;
}
