// The cost of one edit in a large library: a favourite toggled in a library of 100,000 assets, loaded in
// the library manager from its database. Measures the main-thread part (find the asset, change the list,
// start the write-back), which is what the views wait for, first with no one holding a copy of the asset
// list and then with an observer that keeps each published list as a view's model would. A third
// benchmark times the edit until its write-back has reached the database, and a fourth the copy such an
// edit would make if assets were shared by reference count instead. The library is built in /tmp
// when the run starts and deleted when it ends.
#include "largelibraryfixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>

using namespace tarvel;

namespace {

constexpr int assetCount = bench::largeLibraryAssetCount;
using Fixture = bench::LargeLibraryFixture;

Fixture *fixture = nullptr;

// The asset toggled: the first, the middle or the last of the list (the scan for it is the longest).
Uuid toggledAsset(const benchmark::State &state) {
    return fixture->ids.at(qsizetype(state.range(0)) * (assetCount - 1) / 2);
}

void timeToggles(benchmark::State &state) {
    const Uuid id = toggledAsset(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture->manager->toggleFavorite(id);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        fixture->drain();
    }
}

void BM_ToggleFavoriteOnMainThread(benchmark::State &state) {
    timeToggles(state);
}

// A view that keeps the list it was given shares it, so the next change must copy the whole list first.
void BM_ToggleFavoriteWhileAViewHoldsTheList(benchmark::State &state) {
    QObject view;
    AssetList shown = fixture->manager->assets.get();
    fixture->manager->assets.observe(&view, [&shown](const AssetList &assets) { shown = assets; });
    timeToggles(state);
}

void BM_ToggleFavoriteUntilWritten(benchmark::State &state) {
    const Uuid id = toggledAsset(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture->manager->toggleFavorite(id);
        fixture->drain();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The other way to make a held list cheap to change: assets shared by reference count, so that the copy an
// edit makes of a held list copies one counted pointer per asset instead of every asset. Times that copy
// over the library's list, the least such an edit would cost while a view holds the list.
void BM_CopyHeldListOfSharedAssets(benchmark::State &state) {
    QList<std::shared_ptr<const Asset>> assets;
    for (const Asset &asset : fixture->manager->assets.get())
        assets.append(std::make_shared<const Asset>(asset));
    for (auto _ : state) {
        const QList<std::shared_ptr<const Asset>> held = assets; // as a view keeps it
        const auto start = std::chrono::steady_clock::now();
        assets.detach();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(held.constData());
    }
}

} // namespace

BENCHMARK(BM_CopyHeldListOfSharedAssets)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(15);
BENCHMARK(BM_ToggleFavoriteOnMainThread)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToggleFavoriteWhileAViewHoldsTheList)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToggleFavoriteUntilWritten)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    NotificationCenter notifications;
    Fixture made(notifications);
    if (!made.make()) {
        std::fprintf(stderr, "librarymanager_bench could not build its library\n");
        return 1;
    }
    fixture = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    blockingWait(made.manager->closeLibrary());
    return 0;
}
