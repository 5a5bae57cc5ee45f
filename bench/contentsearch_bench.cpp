// The content view's search and colour filter at 100,000 assets, on the main thread.
//
// A search keystroke, once its pause is over, costs the reload: the collection's base list taken from the
// library manager, the word-start search, the filter and the sort, and the grid's setAssets with its
// layout. Two searches are timed: one that keeps about 2% of the library ("checkout") and one that keeps
// all of it ("screen"), which hands the grid the longest list. Between keystrokes the library's list does
// not change, so each keystroke reuses the collection's list, the library manager's search index and
// the collection in display order, as the content view does. The manager makes the index in the
// background after each change; its build is timed on its own: whole, from the previous index after one
// asset changed, and after a change of no searched field. One asset is in the trash, so "All" is drawn
// from the library. The colour filter is timed over the same library, each asset with a five-colour
// palette, alone and as a whole reload pass.
//
// Each figure is the median of its rounds. No library is open: the manager's list is set directly and the
// grid's cells ask for thumbnails that never come, so the figures are the content view's own work.
//
// Then the wait a user meets, over a real library of 100,000 assets with the content view and sidebar
// open: from a keystroke in the search field to the grid's first paint of the new list, through the
// toolbar's pause, the reload's quiet period, the pass and the paint. Three figures: the first keystroke
// after the library opened (typed a second after the grid appeared, and at once), the first after an edit,
// and a later keystroke. The work beyond the two fixed pauses is printed beside each.
#include "benchsupport.h"

#include "browser/content/assetfiltering.h"
#include "contentworkspace.h"
#include "gridbenchfixture.h"
#include "library/searchindex.h"

#include "browser/content/contenttoolbarview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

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
        if (!searchText.isEmpty())
            snapshot.searchIndex = manager.searchIndex();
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

// A search keystroke after its pause: snapshot, search, filter, sort, and the grid taking the list.
void searchKeystroke(benchmark::State &state, const QString &text, const std::string &figure) {
    qsizetype shown = 0;
    for (auto _ : state) {
        fixture->grid->setAssets({});
        const auto start = std::chrono::steady_clock::now();
        const AssetReloadSnapshot snapshot = fixture->snapshot(text, SearchFilter{});
        assetfiltering::FilteredAssets filtered =
            assetfiltering::filterReloadSnapshot(snapshot, fixture->cache);
        fixture->cache = std::move(filtered.cache);
        fixture->grid->setShownAssets(filtered.assets.entries);
        const double elapsed = millisecondsSince(start);
        state.SetIterationTime(elapsed / 1000);
        roundsMs[figure].push_back(elapsed);
        shown = filtered.assets.size();
    }
    state.counters["shown"] = double(shown);
}

// The search index of 100,000 assets, made whole as at an open.
void BM_SearchIndexBuild(benchmark::State &state) {
    const AssetList &assets = fixture->manager.assets.get();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SearchIndex index(assets);
        const double elapsed = millisecondsSince(start);
        benchmark::DoNotOptimize(&index);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["search index build"].push_back(elapsed);
    }
}

// After one asset changed (renamed): the index is made again from the previous one.
void BM_SearchIndexAfterOneChange(benchmark::State &state) {
    const SearchIndex previous(fixture->manager.assets.get());
    AssetList changed = fixture->manager.assets.get();
    changed[assetCount / 2].name = QStringLiteral("Renamed checkout screen");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SearchIndex index(changed, &previous);
        const double elapsed = millisecondsSince(start);
        benchmark::DoNotOptimize(&index);
        state.SetIterationTime(elapsed / 1000);
        roundsMs["search index after one change"].push_back(elapsed);
    }
}

// After a change of no searched field (a favourite): the previous index is kept after a comparison.
void BM_SearchIndexAfterUnsearchedChange(benchmark::State &state) {
    const auto previous = std::make_shared<const SearchIndex>(fixture->manager.assets.get());
    AssetList changed = fixture->manager.assets.get();
    changed[assetCount / 2].isFavorite = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::shared_ptr<const SearchIndex> index = SearchIndex::updated(changed, previous);
        const double elapsed = millisecondsSince(start);
        benchmark::DoNotOptimize(index.get());
        state.SetIterationTime(elapsed / 1000);
        roundsMs["search index after a favourite"].push_back(elapsed);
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
    const AssetList &assets = fixture->manager.assets.get();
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

// The fixed pauses between a keystroke and the reload pass: the toolbar's and the pipeline's.
constexpr double pausesMs = double(ContentToolbarView::searchDebounceInterval.count() +
                                   ContentReloadPipeline::quietPeriod.count());

// Types `text` as the toolbar hands it on (after its pause) and waits for the grid to paint the result.
double keystrokeToScreen(bench::ContentWorkspace &workspace, const QString &text) {
    // The list before is held, so that its storage is not reused by the next list.
    bench::GridPaintProbe probe(workspace, [&workspace, before = workspace.content->filteredAssetIDs()] {
        return workspace.content->filteredAssetIDs().constData() != before.constData();
    });
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(ContentToolbarView::searchDebounceInterval, workspace.content,
                       [&workspace, text] { workspace.content->setSearchText(text); });
    return probe.waitFrom(start);
}

// Lets the window sit for `ms`, as a user does between looking and typing.
void idle(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The terms alternate between two sets of 100 assets (names numbered ...0001xx and ...0002xx).
QString termOfRound(int round) {
    return round % 2 ? QStringLiteral("0002") : QStringLiteral("0001");
}

void printKeystrokeFigure(const char *figure, const std::vector<double> &rounds) {
    const double middle = bench::median(rounds);
    std::printf("  %-44s median %8.1f ms, worst %8.1f ms; beyond the %.0f ms of pauses: %7.1f ms  (%zu rounds)\n",
                figure, middle, *std::max_element(rounds.cbegin(), rounds.cend()), pausesMs, middle - pausesMs,
                rounds.size());
}

void timeKeystrokesToScreen() {
    constexpr int rounds = 9;
    std::fprintf(stderr, "Opening the content view over a library of %d assets...\n", bench::largeLibraryAssetCount);
    bench::ContentWorkspace workspace;
    if (!workspace.make(bench::largeLibraryAssetCount)) {
        std::fprintf(stderr, "contentsearch_bench could not open its library\n");
        return;
    }
    LibraryManager &manager = *workspace.library.manager;
    std::vector<double> afterOpenAtOnce, afterOpen, afterEdit, later;
    for (int round = 0; round < rounds; ++round) {
        const auto reopen = [&] {
            workspace.content->setSearchText(QString());
            workspace.settle();
            blockingWait(manager.closeLibrary());
            const bool opened = bool(blockingWait(manager.openLibrary(workspace.library.library), std::chrono::minutes(5)));
            workspace.settle();
            return opened;
        };
        if (!reopen())
            return;
        afterOpenAtOnce.push_back(keystrokeToScreen(workspace, termOfRound(round)));
        if (!reopen())
            return;
        idle(1000);
        afterOpen.push_back(keystrokeToScreen(workspace, termOfRound(round)));
        workspace.settle();
        later.push_back(keystrokeToScreen(workspace, termOfRound(round + 1)));
        workspace.settle();
        workspace.grid().toggleFavorite({workspace.library.ids.at(round)});
        workspace.settle();
        idle(1000);
        afterEdit.push_back(keystrokeToScreen(workspace, termOfRound(round)));
        workspace.settle();
    }
    std::printf("\nKeystroke to the grid's paint, %d assets, content view and sidebar open, load average %.1f:\n",
                bench::largeLibraryAssetCount, bench::loadAverage());
    printKeystrokeFigure("first keystroke, at once after the open", afterOpenAtOnce);
    printKeystrokeFigure("first keystroke, a second after the open", afterOpen);
    printKeystrokeFigure("first keystroke, a second after an edit", afterEdit);
    printKeystrokeFigure("a later keystroke", later);
    std::printf("Target: every keystroke under 100 ms beyond the pauses.\n");
    blockingWait(manager.closeLibrary());
}

} // namespace

BENCHMARK(BM_SearchIndexBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchIndexAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchIndexAfterUnsearchedChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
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
    fixture = nullptr;
    timeKeystrokesToScreen();
    benchmark::Shutdown();
    return 0;
}
