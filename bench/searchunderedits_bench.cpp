// A search while the library's list is being edited: the first search of a library of 100,000 assets just
// opened (its search index not made yet), on its own and while an embedding is written into the list every
// 50 ms, as the backfill of missing embeddings does. Each round opens the library again, so that its search
// makes the index from nothing as a user's first search does; the two kinds of round alternate, so that
// both meet the same machine. Prints the medians and worst rounds of both, their ratio (target: the search
// under edits at most 1.5 times the search on its own) and the load average.
//
// Options: --rounds N (default 7 of each). The library is built in /tmp when the run starts and deleted
// when it ends.
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace tarvel;

namespace {

// What the user types: a word of every asset's caption and recognised text, so the ranking has work.
const QString query = QStringLiteral("checkout");
constexpr std::chrono::milliseconds editInterval{50};
constexpr double targetRatio = 1.5;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::argumentAfter(app.arguments(), QStringLiteral("--rounds")).value_or("7").toInt();
    NotificationCenter notifications;
    bench::LargeLibraryFixture fixture(notifications);
    if (!fixture.make()) {
        std::fprintf(stderr, "The library could not be built\n");
        return 1;
    }
    LibraryManager &manager = *fixture.manager;
    const QByteArray embedding(3072, '\x01'); // 768 floats, as the embedding model writes them

    qsizetype edits = 0;
    QTimer editing;
    editing.setInterval(editInterval);
    QObject::connect(&editing, &QTimer::timeout, [&] {
        manager.editAssetInPlace(fixture.ids.at(edits++ % fixture.ids.size()),
                                 [&embedding](Asset &asset) { asset.embedding = embedding; });
    });

    // One first search after an open, with the edits going on or not; false when it found nothing.
    const auto searchRound = [&](bool underEdits, std::vector<double> &times) {
        if (!blockingWait(manager.openLibrary(fixture.library), std::chrono::minutes(5)))
            return false;
        fixture.drain();
        if (underEdits)
            editing.start();
        const auto start = std::chrono::steady_clock::now();
        const QList<Asset> found = blockingWait(manager.semanticSearch(query, 50), std::chrono::minutes(5));
        times.push_back(bench::millisecondsSince(start));
        editing.stop();
        return !found.isEmpty();
    };
    std::vector<double> alone;
    std::vector<double> underEdits;
    for (int round = 0; round < rounds; ++round) {
        if (!searchRound(false, alone) || !searchRound(true, underEdits)) {
            std::fprintf(stderr, "A search found nothing\n");
            return 1;
        }
    }

    const bench::RoundTimes aloneTimes = bench::summaryOf(alone);
    const bench::RoundTimes editedTimes = bench::summaryOf(underEdits);
    bench::printAgainstReference("first search, an embedding written each 50 ms", editedTimes,
                                 "first search on its own", aloneTimes);
    const double ratio = aloneTimes.median > 0 ? editedTimes.median / aloneTimes.median : 0;
    std::printf("%lld edits made; ratio %.2f, target at most %.1f: %s; %d rounds each; load average %.2f\n",
                qlonglong(edits), ratio, targetRatio, ratio <= targetRatio ? "met" : "NOT met", rounds,
                bench::loadAverage());
    return 0;
}
