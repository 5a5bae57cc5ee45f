// What one edit and one import cost on the main thread in a library of 100,000 assets while the content
// view (with its asset grid) and the sidebar show it, as in the main window.
//
// The edits are made the way the user makes them: a favourite toggled and a tag added from the grid's
// menu actions, a rename through the library manager (the inspector's path). Each round times the
// action's own call on the main thread, then lets the change notification, the sidebar's recount and the
// content view's reload run, and the database write finish, so each round starts from a settled window.
// That follow-up is timed event by event: its longest event on the main thread (a queued call, a timer,
// a paint) holds up the window's next frame as much as the call does, and is printed beside it with what
// it was. One more figure times the change notification itself (sidebar recount and reload request),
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
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace tarvel;

namespace {

std::map<std::string, std::vector<double>> roundsMs; // figure name → each round's milliseconds

// An edit with the views open must not hold up a frame, in any round.
constexpr double editTargetMs = 16;

// The application, timing each event it delivers on the main thread: the longest one since the last
// reset is what held up a frame, whatever made it.
class EventTimingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event); // timed with the event that sent it
        // Taken before: the event may delete its receiver (a deferred delete does), and the event goes with it.
        const QMetaObject *receiverClass = receiver->metaObject();
        const QEvent::Type type = event->type();
        ++m_depth;
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double elapsed = bench::millisecondsSince(start);
        --m_depth;
        if (elapsed > m_longest.ms)
            m_longest = {elapsed, describe(*receiverClass, type)};
        return handled;
    }

    struct LongestEvent {
        double ms = 0;
        std::string what;
    };
    // The longest event since the last call.
    LongestEvent takeLongest() { return std::exchange(m_longest, {}); }

private:
    static std::string describe(const QMetaObject &receiverClass, QEvent::Type type) {
        const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        return (name ? std::string(name) : "event " + std::to_string(int(type))) + " to " + receiverClass.className();
    }

    int m_depth = 0;
    LongestEvent m_longest;
};

EventTimingApplication *application = nullptr;

// What each figure's longest follow-up event was, in its worst round.
std::map<std::string, std::string> worstEventOf;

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

// Times one call of `edit` as a round of `figure`, then lets the window settle, timing the longest event
// of that follow-up as a round of its own figure.
template <typename Edit> void timeRound(benchmark::State &state, const std::string &figure, Edit edit) {
    const auto start = std::chrono::steady_clock::now();
    edit();
    const double elapsed = bench::millisecondsSince(start);
    state.SetIterationTime(elapsed / 1000);
    roundsMs[figure].push_back(elapsed);
    application->takeLongest();
    workspace->settle();
    const EventTimingApplication::LongestEvent longest = application->takeLongest();
    const std::string followUp = figure + ", longest event after it";
    std::vector<double> &followUpRounds = roundsMs[followUp];
    if (followUpRounds.empty() || longest.ms > *std::max_element(followUpRounds.begin(), followUpRounds.end()))
        worstEventOf[followUp] = longest.what;
    followUpRounds.push_back(longest.ms);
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
        const double elapsed = bench::millisecondsSince(start);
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
    EventTimingApplication app(argc, argv);
    application = &app;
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
        // Which round was the worst tells a first edit's cost (the library just opened) from a steady one's.
        const auto worst = std::max_element(rounds.begin(), rounds.end());
        const auto event = worstEventOf.find(figure);
        std::printf("    the worst was round %lld of %zu%s%s\n", static_cast<long long>(worst - rounds.begin()) + 1,
                    rounds.size(), event == worstEventOf.end() ? "" : ": ",
                    event == worstEventOf.end() ? "" : event->second.c_str());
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
