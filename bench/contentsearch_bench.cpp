// The content view's search and colour filter at 100,000 assets, on the main thread.
//
// A search keystroke, once its pause is over, costs the reload: the collection's base list taken from the
// library manager, the word-start search, the filter and the sort, and the grid's setAssets with its
// layout. Two searches are timed: one that keeps about 2% of the library ("checkout") and one that keeps
// all of it ("screen"), which hands the grid the longest list. Between keystrokes the library's list does
// not change, so each keystroke reuses the collection's list, the text index the first search built and
// the collection in display order, as the content view does; the first search after the list changes
// builds the index, timed on its own: whole, and from the previous index after one asset changed. One
// asset is in the trash, so "All" is drawn from the library. The colour filter is timed over the same
// library, each asset with a five-colour palette, alone and as a whole reload pass.
//
// Each figure is the median of its rounds. No library is open: the manager's list is set directly and the
// grid's cells ask for thumbnails that never come, so the figures are the content view's own work.
#include "benchsupport.h"

#include "browser/content/assetfiltering.h"
#include "browser/content/assettextindex.h"
#include "gridbenchfixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

constexpr int assetCount = 100'000;

QList<Asset> makeAssets() {
    const QList<QSize> shapes = {{2880, 1800}, {1170, 2532}, {3840, 1080}, {1440, 9000}, {1000, 1000}};
    const QStringList screens = {QStringLiteral("Login screen"), QStringLiteral("Onboarding screen"),
                                 QStringLiteral("Settings screen"), QStringLiteral("Profile screen"),
                                 QStringLiteral("Feed screen")};
    const QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    QList<Asset> assets;
    assets.reserve(assetCount);
    for (int number = 0; number < assetCount; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        // One in fifty is a checkout screen; every name says "screen".
        asset.name = number % 50 == 0 ? QStringLiteral("Checkout screen %1").arg(number)
                                      : screens[number % screens.size()] + QStringLiteral(" %1").arg(number);
        asset.notes = QStringLiteral("Reference from a review of onboarding flows");
        asset.aiCaption = QStringLiteral("A mobile app screen with a header, a list of cards and a tab bar");
        asset.aiLabels = QStringLiteral("screenshot, user interface, text");
        const QSize shape = shapes[number % shapes.size()];
        asset.width = shape.width() + number % 17;
        asset.height = shape.height();
        asset.dateAdded = start.addSecs(qint64(number) * 60 - (number % 7) * 3600);
        asset.dateModified = asset.dateAdded;
        // Libraries hold something in the trash, so "All" is not the library's whole list.
        asset.isInTrash = number == 7;
        for (int entry = 0; entry < 5; ++entry) {
            const quint32 rgb = (quint32(number) * 2654435761u + quint32(entry) * 40503u) & 0xFFFFFFu;
            asset.colorPalette.append(QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper());
        }
        assets.append(asset);
    }
    return assets;
}

struct Fixture : bench::GridBenchFixture {
    Fixture() { manager.assets.set(makeAssets()); }

    AssetReloadSnapshot snapshot(const QString &searchText, const SearchFilter &filter) {
        AssetReloadSnapshot snapshot;
        snapshot.hasOpenLibrary = true;
        snapshot.now = QDateTime::currentDateTimeUtc();
        snapshot.libraryAssets = manager.assets.get();
        snapshot.libraryRevision = libraryRevision;
        snapshot.assets = assetfiltering::baseAssets(manager, libraryRevision, SidebarItem::all(),
                                                     snapshot.now, baseListMemo);
        snapshot.currentItem = SidebarItem::all();
        snapshot.currentFilter = filter;
        snapshot.currentSearchText = searchText;
        return snapshot;
    }

    // The library's list does not change between keystrokes.
    static constexpr quint64 libraryRevision = 1;
    // Kept between passes, as the content view and its reload pipeline keep them.
    assetfiltering::BaseListMemo baseListMemo;
    assetfiltering::ReloadPassCache cache;
};

Fixture *fixture = nullptr;
std::map<std::string, std::vector<double>> roundsMs; // figure name → each round's milliseconds

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

SearchFilter blueFilter() {
    SearchFilter filter;
    filter.searchColor = QStringLiteral("#3B82F6");
    filter.colorTolerance = 25;
    return filter;
}

// A search keystroke after its pause: snapshot, search, filter, sort, and the grid's setAssets.
void searchKeystroke(benchmark::State &state, const QString &text, const std::string &figure) {
    qsizetype shown = 0;
    for (auto _ : state) {
        fixture->grid->setAssets({});
        const auto start = std::chrono::steady_clock::now();
        const AssetReloadSnapshot snapshot = fixture->snapshot(text, SearchFilter{});
        assetfiltering::FilteredAssets filtered =
            assetfiltering::filterReloadSnapshot(snapshot, fixture->cache);
        fixture->cache = std::move(filtered.cache);
        fixture->grid->setAssets(filtered.assets);
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000);
        roundsMs[figure].push_back(elapsed);
        shown = filtered.assets.size();
    }
    state.counters["shown"] = double(shown);
}

// The first search after the library's list changed: the text index of 100,000 assets is built.
void BM_TextIndexBuild(benchmark::State &state) {
    const QList<Asset> &assets = fixture->manager.assets.get();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const AssetTextIndex index(assets, Fixture::libraryRevision);
        const double elapsed = millisecondsSince(start);
        benchmark::DoNotOptimize(&index);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["text index build"].push_back(elapsed);
    }
}

// A search after one asset changed (renamed): the index is made again from the previous one.
void BM_TextIndexAfterOneChange(benchmark::State &state) {
    const AssetTextIndex previous(fixture->manager.assets.get(), Fixture::libraryRevision);
    QList<Asset> changed = fixture->manager.assets.get();
    changed[assetCount / 2].name = QStringLiteral("Renamed checkout screen");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const AssetTextIndex index(changed, Fixture::libraryRevision + 1, &previous);
        const double elapsed = millisecondsSince(start);
        benchmark::DoNotOptimize(&index);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["text index after one change"].push_back(elapsed);
    }
}

void BM_SearchKeystrokeFew(benchmark::State &state) {
    searchKeystroke(state, QStringLiteral("checkout"), "search keystroke, 2% shown");
}

void BM_SearchKeystrokeAll(benchmark::State &state) {
    searchKeystroke(state, QStringLiteral("screen"), "search keystroke, all shown");
}

// The colour test alone over every palette of the library.
void BM_ColorMatchAllPalettes(benchmark::State &state) {
    const SearchFilter filter = blueFilter();
    const QList<Asset> &assets = fixture->manager.assets.get();
    qsizetype matched = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        matched = std::count_if(assets.cbegin(), assets.cend(),
                                [&filter](const Asset &asset) { return filter.matchesColor(asset); });
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["colour test over all palettes"].push_back(elapsed);
    }
    state.counters["matched"] = double(matched);
}

// The colour filter as a reload pass computes it: snapshot, filter and sort (no grid).
void BM_ColorFilterPass(benchmark::State &state) {
    const SearchFilter filter = blueFilter();
    qsizetype matched = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<Asset> filtered = assetfiltering::filterReloadSnapshot(fixture->snapshot(QString(), filter));
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["colour filter reload pass"].push_back(elapsed);
        matched = filtered.size();
    }
    state.counters["matched"] = double(matched);
}

} // namespace

BENCHMARK(BM_TextIndexBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextIndexAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchKeystrokeFew)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SearchKeystrokeAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ColorMatchAllPalettes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ColorFilterPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture shared;
    fixture = &shared;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedians over the rounds, %d assets:\n", assetCount);
    for (const auto &[figure, rounds] : roundsMs)
        std::printf("  %-32s %8.2f ms  (%zu rounds)\n", figure.c_str(), bench::median(rounds), rounds.size());
    std::printf("Targets: a search keystroke to the grid updated under 100 ms; a colour filter over %d palettes "
                "under 50 ms.\n",
                assetCount);
    benchmark::Shutdown();
    return 0;
}
