// What one edit and one import cost on the main thread in a library of 100,000 assets while the content
// view (with its asset grid) and the sidebar show it, as in the main window.
//
// The edits are made the way the user makes them: a favourite toggled and a tag added from the grid's
// menu actions, a rename through the library manager (the inspector's path). Each round times the
// action's own call on the main thread, then lets the change notification, the sidebar's recount and the
// content view's reload run, and the database write finish, untimed, so each round starts from a settled
// window. One more figure times the change notification itself (sidebar recount and reload request),
// which the user meets 0.2 s after the edit.
//
// The imports compare the same small file imported into an empty library and into the large one, each
// with the views open: the whole import (copy, thumbnails, database row, list append) awaited on the main
// thread. Each figure is the median of its rounds, with the worst round and the load average printed
// beside it. Libraries are built in /tmp and deleted at the end.
#include "benchsupport.h"
#include "contentworkspace.h"

#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

std::map<std::string, std::vector<double>> roundsMs; // figure name → each round's milliseconds

// An edit with the views open must not hold up a frame, in any round.
constexpr double editTargetMs = 16;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bench::ContentWorkspace *workspace = nullptr; // the one the running benchmark drives

// A workspace over a library of `assetCount` assets; the process ends when it cannot be made.
std::unique_ptr<bench::ContentWorkspace> makeWorkspace(int assetCount) {
    auto made = std::make_unique<bench::ContentWorkspace>();
    if (!made->make(assetCount)) {
        std::fprintf(stderr, "libraryedits_bench could not open its library of %d assets\n", assetCount);
        std::exit(1);
    }
    return made;
}

// The large library is made when the first benchmark that needs it runs, after the empty one is gone:
// the views of one would otherwise follow the other's notifications too.
std::unique_ptr<bench::ContentWorkspace> largeWorkspace;

void useLargeWorkspace() {
    if (!largeWorkspace)
        largeWorkspace = makeWorkspace(bench::largeLibraryAssetCount);
    workspace = largeWorkspace.get();
}

// The asset edited: in the middle of the list.
Uuid editedAsset() {
    return workspace->library.ids.at(workspace->library.ids.size() / 2);
}

// Times one call of `edit` as a round of `figure`, then lets the window settle, untimed.
template <typename Edit> void timeRound(benchmark::State &state, const std::string &figure, Edit edit) {
    const auto start = std::chrono::steady_clock::now();
    edit();
    const double elapsed = millisecondsSince(start);
    state.SetIterationTime(elapsed / 1000);
    roundsMs[figure].push_back(elapsed);
    workspace->settle();
}

template <typename Edit> void timeRounds(benchmark::State &state, const std::string &figure, Edit edit) {
    for (auto _ : state)
        timeRound(state, figure, edit);
}

void BM_ToggleFavoriteFromTheGrid(benchmark::State &state) {
    useLargeWorkspace();
    timeRounds(state, "favourite toggle", [] { workspace->grid().toggleFavorite({editedAsset()}); });
}

void BM_RenameAsset(benchmark::State &state) {
    useLargeWorkspace();
    LibraryManager &manager = *workspace->library.manager;
    const Uuid id = editedAsset();
    if (!workspace->library.placeFile(id)) {
        state.SkipWithError("the renamed asset's file could not be made");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Taken out of the list before the timing; a list still held during the rename would be copied.
        std::optional<Asset> renamed;
        for (const Asset &asset : manager.assets.get()) {
            if (asset.id == id)
                renamed = asset;
        }
        const QString name = QStringLiteral("Renamed %1").arg(++round);
        timeRound(state, "rename", [&] { manager.renameAsset(*renamed, name); });
    }
}

void BM_AddTagFromTheGrid(benchmark::State &state) {
    useLargeWorkspace();
    LibraryManager &manager = *workspace->library.manager;
    const Uuid tagID = manager.createTag(QStringLiteral("Bench"), TagColor::blue).id;
    workspace->settle();
    const Uuid id = editedAsset();
    for (auto _ : state) {
        timeRound(state, "tag add", [&] { workspace->grid().toggleTag({id}, tagID); });
        workspace->grid().toggleTag({id}, tagID); // takes it off again, untimed
        workspace->settle();
    }
}

// What runs on the main thread when the change is announced: the sidebar's counts and the reload request.
void BM_ChangeNotification(benchmark::State &state) {
    useLargeWorkspace();
    timeRounds(state, "change notification", [] { workspace->library.manager->notifyAssetsDidChange(true); });
}

// A new small screenshot for each round, so that no round's name collides with an earlier one's.
QString writeImportSource(const QString &folder, int round) {
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((round * 37) % 360, 160, 200));
    const QString path = folder + QStringLiteral("/capture-%1.png").arg(round);
    return image.save(path) ? path : QString();
}

void timeImports(benchmark::State &state, const std::string &figure) {
    QTemporaryDir sources;
    int round = 0;
    for (auto _ : state) {
        const QString source = writeImportSource(sources.path(), round++);
        const auto start = std::chrono::steady_clock::now();
        const Result<Asset> imported =
            blockingWait(workspace->library.manager->importAsset(QUrl::fromLocalFile(source), {}, false));
        const double elapsed = millisecondsSince(start);
        if (!imported) {
            state.SkipWithError(imported.error().toStdString().c_str());
            return;
        }
        state.SetIterationTime(elapsed / 1000);
        roundsMs[figure].push_back(elapsed);
        workspace->settle();
    }
}

void BM_ImportIntoEmptyLibrary(benchmark::State &state) {
    const std::unique_ptr<bench::ContentWorkspace> empty = makeWorkspace(0);
    workspace = empty.get();
    timeImports(state, "import, empty library");
    blockingWait(empty->library.manager->closeLibrary());
    workspace = nullptr;
}

void BM_ImportIntoLargeLibrary(benchmark::State &state) {
    useLargeWorkspace();
    timeImports(state, "import, large library");
}

} // namespace

BENCHMARK(BM_ImportIntoEmptyLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ToggleFavoriteFromTheGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_RenameAsset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_AddTagFromTheGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ChangeNotification)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ImportIntoLargeLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const double loadBefore = bench::loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMain-thread figures with the content view, grid and sidebar open, %d assets:\n",
                bench::largeLibraryAssetCount);
    for (const auto &[figure, rounds] : roundsMs) {
        const bench::RoundTimes times = bench::summaryOf(rounds);
        if (figure.rfind("import", 0) == 0)
            std::printf("  %-42s median %8.2f ms (worst %8.2f)   (%zu rounds)\n", figure.c_str(), times.median,
                        times.worst, rounds.size());
        else
            bench::printVerdict(("  " + figure).c_str(), times, editTargetMs);
    }
    std::printf("Load average before: %.1f, after: %.1f\n", loadBefore, bench::loadAverage());
    std::printf("Targets: an edit (and its change notification) under %.0f ms in every round, a frame; an import "
                "into the large library under 50 ms more than into the empty one.\n",
                editTargetMs);
    if (largeWorkspace)
        blockingWait(largeWorkspace->library.manager->closeLibrary());
    largeWorkspace.reset();
    benchmark::Shutdown();
    return 0;
}
