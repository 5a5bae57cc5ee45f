// The first search of a library just opened, as a user meets it: a fresh process opens a library of 100,000
// assets the way the app opens the one it had open last (its window with the content view and the sidebar
// shown first), and the moment the grid's first frame of the library is on the screen, a search is typed
// into the toolbar's search field as key events. Timed from the last keystroke until the frame that shows
// the filtered list is on the screen (see screenframe.h). The library's search index is made at each open,
// so the search is typed while it is still being made. The inference servers are not started, as on a
// machine without the models: the ranking is by keywords alone.
//
// Two kinds of round alternate, each a fresh process (this program run again with `--round`): a file-name-
// like text, which only the word-start match answers, and a text that reads like natural language, which
// the word-start match answers first and the ranking after it. The wait beyond the fixed pauses (the
// field's debounce and the reload's quiet period) is each round's figure; the target is under 100 ms beyond
// them, as for every later keystroke, for the median of each kind.
//
// Run on an X11 screen: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb build/bench/firstsearch_bench
// Options: --rounds N (default 7 of each), --library FILE a database made by `database_bench --make-library`
// (default: made in /tmp by that program, which takes a minute, and deleted when the run ends).
#include "appprocess.h"
#include "benchsupport.h"
#include "contentworkspace.h"
#include "screenframe.h"

#include "browser/content/contenttoolbarview.h"
#include "platform/blockingwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tarvel;

namespace {

// The fixed pauses between the last keystroke and the reload pass: the toolbar's and the pipeline's.
constexpr double pausesMs =
    double(ContentToolbarView::searchDebounceInterval.count() + ContentReloadPipeline::quietPeriod.count());
constexpr double targetBeyondPausesMs = 100;

// A hundred assets' names ("... at 12.000100" to "... at 12.000199" and the like): a last piece of four
// characters after the dot makes the text a file name to the search.
QString fileNameText(int round) {
    return round % 2 ? QStringLiteral("12.0002") : QStringLiteral("12.0001");
}
// Ten assets' names ("... at 12.000120" to "... at 12.000129" and the like); a last piece of five makes it
// read as natural language.
QString naturalText(int round) {
    return round % 2 ? QStringLiteral("at 12.00022") : QStringLiteral("at 12.00012");
}

// What a round prints and its parent reads.
struct Round {
    double toGrid = -1;         // from the open's start to the grid's first frame of the library
    double toFilteredList = -1; // from the last keystroke to the frame of the word-start matches
    double toRanking = -1;      // to the frame of the ranking (natural-language text only)
};

bool inGrid(bench::ContentWorkspace &workspace, const QWidget &painted) {
    const QWidget &grid = workspace.grid();
    return &painted == &grid || painted.parentWidget() == &grid;
}

// One round in this fresh process: opens the library at `folder`, types `text` at the grid's first frame
// and prints the figures; 1 when something did not reach the screen.
int runRound(const QString &folder, const QString &text, bool ranked) {
    bench::ContentWorkspace workspace;
    if (!workspace.makeBefore(folder)) {
        std::fprintf(stderr, "firstsearch_bench could not find the library at %s\n", qPrintable(folder));
        return 1;
    }
    LibraryManager &manager = *workspace.library.manager;
    ContentViewController &content = *workspace.content;
    Round round;

    bench::ScreenFrameProbe gridShown(workspace.window, [&](QWidget &painted) {
        return inGrid(workspace, painted) && !content.gridView().visibleViews().isEmpty();
    });
    const auto opened = std::chrono::steady_clock::now();
    QCoro::Task<VoidResult> opening = manager.openLibrary(workspace.library.library);
    round.toGrid = gridShown.waitFrom(opened);

    // The list before is held, so that its storage is not reused by the next list.
    const QList<Uuid> before = content.filteredAssetIDs();
    // The word-start matches: a list of their own, of the few assets whose name holds the text.
    bench::ScreenFrameProbe filtered(workspace.window, [&](QWidget &painted) {
        const QList<Uuid> &shown = content.filteredAssetIDs();
        return inGrid(workspace, painted) && shown.constData() != before.constData() && !shown.isEmpty() &&
               shown.size() < before.size();
    });
    bench::ScreenFrameProbe rankingShown(workspace.window, [&](QWidget &painted) {
        const QList<Uuid> &ranking = content.semanticSearchResultIDs();
        return inGrid(workspace, painted) && !ranking.isEmpty() && content.filteredAssetIDs() == ranking;
    });
    if (round.toGrid >= 0) {
        QTest::keyClicks(&content.toolbarView().searchField(), text);
        const auto typed = std::chrono::steady_clock::now();
        round.toFilteredList = filtered.waitFrom(typed);
        if (ranked && round.toFilteredList >= 0) {
            // A ranking that is the very list already on the screen gets no frame of its own: it is seen
            // once it has landed.
            const QList<Uuid> wordStart = content.filteredAssetIDs();
            const auto seenWithoutFrame = [&] {
                const QList<Uuid> &ranking = content.semanticSearchResultIDs();
                return !ranking.isEmpty() && ranking == wordStart && content.filteredAssetIDs() == wordStart;
            };
            QElapsedTimer waited;
            waited.start();
            QTimer wake; // a wait for more events could miss a condition met without one
            wake.start(5);
            // Waits for events rather than polling: a loop that polled took a core from the index's build,
            // which the ranking awaits.
            while (!rankingShown.onScreenAt && !seenWithoutFrame() && waited.elapsed() < 60'000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto rankedAt =
                rankingShown.onScreenAt ? *rankingShown.onScreenAt : std::chrono::steady_clock::now();
            if (rankingShown.onScreenAt || seenWithoutFrame())
                round.toRanking = std::chrono::duration<double, std::milli>(rankedAt - typed).count();
        }
    }
    const char *missing = round.toGrid < 0                ? "the grid did not reach the screen"
                          : round.toFilteredList < 0      ? "the filtered list did not reach the screen"
                          : ranked && round.toRanking < 0 ? "the ranking did not reach the screen"
                                                          : nullptr;
    if (missing)
        std::fprintf(stderr, "Searching \"%s\": %s (%lld shown, %lld ranked)\n", qPrintable(text), missing,
                     qlonglong(content.filteredAssetIDs().size()),
                     qlonglong(content.semanticSearchResultIDs().size()));
    const bool openedWell = bool(blockingWait(std::move(opening), std::chrono::minutes(1)));
    blockingWait(manager.closeLibrary(), std::chrono::minutes(1));
    std::printf("ROUND %.3f %.3f %.3f\n", round.toGrid, round.toFilteredList, round.toRanking);
    if (!openedWell)
        std::fprintf(stderr, "The open of %s did not end well\n", qPrintable(folder));
    return missing || !openedWell ? 1 : 0;
}

// Runs one round in a fresh process; its figures, or none when it failed.
std::optional<Round> roundInFreshProcess(const QString &folder, const QString &text, bool ranked) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--round"), folder, QStringLiteral("--text"), text};
    if (ranked)
        arguments << QStringLiteral("--ranked");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(180'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && fields[0] == "ROUND")
            return Round{fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()};
    }
    return std::nullopt;
}

void printFigure(const char *figure, const std::vector<double> &rounds) {
    const bench::RoundTimes times = bench::summaryOf(rounds);
    std::printf("  %-46s median %7.1f ms, worst %7.1f ms; beyond the %.0f ms of pauses: median %6.1f ms, "
                "worst %6.1f ms  (%zu rounds)\n",
                figure, times.median, times.worst, pausesMs, times.median - pausesMs, times.worst - pausesMs,
                rounds.size());
}

} // namespace

int main(int argc, char **argv) {
    bench::chooseX11WhenDisplayed();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const std::optional<QString> folder = bench::argumentAfter(arguments, QStringLiteral("--round")))
        return runRound(*folder,
                        bench::argumentAfter(arguments, QStringLiteral("--text")).value_or(QString()),
                        arguments.contains(QStringLiteral("--ranked")));
    if (!bench::reportScreen("firstsearch_bench"))
        return 1;
    const int rounds = bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or("7").toInt();
    QTemporaryDir root(QStringLiteral("/tmp/tarvel-firstsearch-bench-XXXXXX"));
    const std::optional<QString> folder = bench::makeLibraryFolder(
        root.filePath(QStringLiteral("Bench")), bench::argumentAfter(arguments, QStringLiteral("--library")));
    if (!root.isValid() || !folder) {
        std::fprintf(stderr, "firstsearch_bench could not make its library\n");
        return 1;
    }

    const double loadBefore = bench::loadAverage();
    std::vector<double> grid, fileName, natural, naturalRanked;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<Round> byName = roundInFreshProcess(*folder, fileNameText(round), false);
        const std::optional<Round> byMeaning = roundInFreshProcess(*folder, naturalText(round), true);
        if (!byName || !byMeaning) {
            std::fprintf(stderr, "A round's search did not reach the screen\n");
            return 1;
        }
        grid.push_back(byName->toGrid);
        grid.push_back(byMeaning->toGrid);
        fileName.push_back(byName->toFilteredList);
        natural.push_back(byMeaning->toFilteredList);
        naturalRanked.push_back(byMeaning->toRanking);
    }
    std::printf(
        "\nThe first search after an open, typed at the grid's first frame, %d assets, content view and "
        "sidebar open, each round a fresh process:\n",
        bench::largeLibraryAssetCount);
    const bench::RoundTimes gridTimes = bench::summaryOf(grid);
    std::printf("  %-46s median %7.1f ms, worst %7.1f ms\n", "the open, to the grid's first frame",
                gridTimes.median, gridTimes.worst);
    printFigure("file-name text, to the filtered list", fileName);
    printFigure("natural-language text, to the word-start match", natural);
    printFigure("natural-language text, to the ranking", naturalRanked);
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    const double worstMedian = std::max(bench::median(fileName), bench::median(natural)) - pausesMs;
    std::printf("Target: the filtered list under %.0f ms beyond the pauses (median of each kind, %d rounds): "
                "%.1f ms, "
                "%s\n",
                targetBeyondPausesMs, rounds, worstMedian,
                worstMedian < targetBeyondPausesMs ? "met" : "missed");
    return 0;
}
