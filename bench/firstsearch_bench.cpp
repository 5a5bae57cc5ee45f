// The first search of a library just opened, typed the moment the grid shows it: from the keystrokes in the
// toolbar's search field to the grid's first paint of the filtered list, in a library of 100,000 assets
// with the content view and sidebar open. The library's search index is made anew at each open, so the
// search is typed while it is still being made, as a user who starts typing at once meets it.
//
// Each round closes the library, opens it again (the grid's first screen decoding its thumbnails, as in the
// app) and, at the grid's first paint of the library, types into the search field as key events. Two
// kinds of round alternate: a file-name-like text, which only the word-start match answers, and a text
// that reads like natural language, which the word-start match answers first and the ranking after it.
// The wait beyond the fixed pauses (the field's debounce and the reload's quiet period) is each round's
// figure; the target is under 100 ms beyond them, as for every later keystroke.
//
// Options: --rounds N (default 7 of each). The library is built in /tmp when the run starts and deleted
// when it ends.
#include "benchsupport.h"
#include "contentworkspace.h"

#include "browser/content/contenttoolbarview.h"
#include "platform/blockingwait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace tarvel;

namespace {

// The fixed pauses between the last keystroke and the reload pass: the toolbar's and the pipeline's.
constexpr double pausesMs = double(ContentToolbarView::searchDebounceInterval.count() +
                                   ContentReloadPipeline::quietPeriod.count());
constexpr double targetBeyondPausesMs = 100;

// Ten assets' names each ("... at 12.000120" to "... at 12.000129" and the like); the first has a last
// piece of four characters after its dot, which makes it a file name to the search, the second five.
QString fileNameText(int round) {
    return round % 2 ? QStringLiteral("12.0002") : QStringLiteral("12.0001");
}
QString naturalText(int round) {
    return round % 2 ? QStringLiteral("at 12.00022") : QStringLiteral("at 12.00012");
}

struct Round {
    double toFilteredList = -1; // from the last keystroke to the paint of the word-start matches
    double toRanking = -1;      // to the paint of the ranking (natural-language text only)
};

// Closes the library and opens it again; at the grid's first paint of its list, types `text` and times it.
Round firstSearchAfterOpen(bench::ContentWorkspace &workspace, const QString &text, bool ranked) {
    LibraryManager &manager = *workspace.library.manager;
    ContentViewController &content = *workspace.content;
    content.toolbarView().clearSearch();
    workspace.settle();
    blockingWait(manager.closeLibrary(), std::chrono::minutes(1));
    workspace.settle();
    workspace.cache.removeAll(); // the first screen's thumbnails are read and decoded at the open, as in the app

    bench::GridPaintProbe shown(workspace, [&content] { return !content.filteredAssetIDs().isEmpty(); });
    QCoro::Task<VoidResult> opening = manager.openLibrary(workspace.library.library);
    if (shown.waitFrom(std::chrono::steady_clock::now()) < 0)
        return {};

    // The list before is held, so that its storage is not reused by the next list.
    const QList<Uuid> before = content.filteredAssetIDs();
    bench::GridPaintProbe filtered(workspace, [&content, &before] {
        return content.filteredAssetIDs().constData() != before.constData();
    });
    bench::GridPaintProbe ranking(workspace, [&content] {
        return !content.semanticSearchResultIDs().isEmpty() &&
               content.filteredAssetIDs() == content.semanticSearchResultIDs();
    });
    QTest::keyClicks(&content.toolbarView().searchField(), text);
    const auto typed = std::chrono::steady_clock::now();
    Round round;
    round.toFilteredList = filtered.waitFrom(typed);
    if (ranked)
        round.toRanking = ranking.waitFrom(typed);
    if (!blockingWait(std::move(opening), std::chrono::minutes(1)))
        return {};
    return round;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::argumentAfter(app.arguments(), QStringLiteral("--rounds")).value_or("7").toInt();
    bench::ContentWorkspace workspace;
    if (!workspace.make(bench::largeLibraryAssetCount)) {
        std::fprintf(stderr, "firstsearch_bench could not open its library\n");
        return 1;
    }
    // The assets of the grid's first screen get their thumbnails on disk, as after an import.
    if (!workspace.library.writeSmallThumbnails(workspace.content->gridView().visibleViews().keys())) {
        std::fprintf(stderr, "firstsearch_bench could not write the thumbnails\n");
        return 1;
    }
    const double loadBefore = bench::loadAverage();
    std::vector<double> fileName, natural, naturalRanked;
    for (int round = 0; round < rounds; ++round) {
        const Round byName = firstSearchAfterOpen(workspace, fileNameText(round), false);
        const Round byMeaning = firstSearchAfterOpen(workspace, naturalText(round), true);
        if (byName.toFilteredList < 0 || byMeaning.toFilteredList < 0 || byMeaning.toRanking < 0) {
            std::fprintf(stderr, "A round's search did not reach the screen\n");
            return 1;
        }
        fileName.push_back(byName.toFilteredList);
        natural.push_back(byMeaning.toFilteredList);
        naturalRanked.push_back(byMeaning.toRanking);
    }
    std::printf("\nThe first search after an open, typed at the grid's first paint, %d assets, content view and "
                "sidebar open:\n",
                bench::largeLibraryAssetCount);
    printFigure("file-name text, to the filtered list", fileName);
    printFigure("natural-language text, to the word-start match", natural);
    printFigure("natural-language text, to the ranking", naturalRanked);
    std::printf("  the very first round of the process: file name %.1f ms, natural language %.1f ms\n",
                fileName.front(), natural.front());
    std::printf("Load average before: %.2f, after: %.2f\n", loadBefore, bench::loadAverage());
    const double worstMedian = std::max(bench::median(fileName), bench::median(natural)) - pausesMs;
    std::printf("Target: the filtered list under %.0f ms beyond the pauses (median of each kind, %d rounds): %.1f ms, "
                "%s\n",
                targetBeyondPausesMs, rounds, worstMedian, worstMedian < targetBeyondPausesMs ? "met" : "missed");
    blockingWait(workspace.library.manager->closeLibrary(), std::chrono::minutes(1));
    return 0;
}
