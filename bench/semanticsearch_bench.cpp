// Semantic search over the embedding cache of a library of 100,000 assets, each with a 768-float
// embedding held as the library holds it (implicitly shared slices of large blocks).
//
// The ranking that answers one query (a score for every cached vector, the threshold, the stable sort and
// the cut) is bound by reading the vectors, so each figure stands beside a plain read of the same bytes
// with as many threads: one thread against one thread, then every thread against every thread. Targets:
// one thread within 1.5x of one thread's read; a ranking under 100 ms on 2 cores (run under
// `taskset -c 0,1`); loading the 100,000 stored embeddings under 500 ms.
#include "model/embeddingblocks.h"
#include "services/embeddingcache.h"
#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace tarvel;

namespace {

constexpr int assetCount = 100'000;
constexpr int dimension = 768;

struct Library {
    QList<std::pair<Uuid, QByteArray>> stored;
    EmbeddingVector query;
};

const Library &library() {
    static const Library built = [] {
        Library made;
        std::mt19937 random(42);
        std::normal_distribution<float> value(0.0f, 1.0f);
        EmbeddingBlocks blocks;
        made.stored.reserve(assetCount);
        std::vector<float> vector(dimension);
        for (int i = 0; i < assetCount; ++i) {
            for (float &element : vector)
                element = value(random);
            const EmbeddingVector normalized =
                EmbeddingCache::l2Normalize(EmbeddingVector(vector.begin(), vector.end()));
            made.stored.append({Uuid::create(), blocks.add(QByteArrayView(
                                                    reinterpret_cast<const char *>(normalized.constData()),
                                                    dimension * qsizetype(sizeof(float))))});
        }
        for (int i = 0; i < dimension; ++i)
            made.query.append(value(random));
        made.query = EmbeddingCache::l2Normalize(made.query);
        return made;
    }();
    return built;
}

const EmbeddingCache &loadedCache() {
    static const EmbeddingCache cache = [] {
        EmbeddingCache filled;
        filled.load(library().stored, dimension);
        return filled;
    }();
    return cache;
}

// Sums the floats of the stored embeddings [begin, end) in order, eight running sums side by side so that
// the additions do not bound the read.
float readSequentially(qsizetype begin, qsizetype end) {
    float sums[8] = {};
    for (qsizetype row = begin; row < end; ++row) {
        const float *values = reinterpret_cast<const float *>(library().stored[row].second.constData());
        for (int i = 0; i < dimension; i += 8)
            for (int k = 0; k < 8; ++k)
                sums[k] += values[i + k];
    }
    float total = 0;
    for (const float sum : sums)
        total += sum;
    return total;
}

// The same read spread over `threads` threads, each taking one contiguous share of the rows.
float readInParallel(int threads) {
    std::vector<float> totals(threads);
    std::vector<std::thread> workers;
    const qsizetype share = (assetCount + threads - 1) / threads;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&totals, t, share] {
            totals[t] = readSequentially(t * share, std::min<qsizetype>((t + 1) * share, assetCount));
        });
    for (std::thread &worker : workers)
        worker.join();
    float total = 0;
    for (const float value : totals)
        total += value;
    return total;
}

// The ranking on this thread alone: the cache's score for every vector, the threshold, the stable sort.
qsizetype rankOnOneThread() {
    const Library &made = library();
    std::vector<std::pair<qsizetype, float>> kept;
    for (qsizetype row = 0; row < assetCount; ++row) {
        const float score = EmbeddingCache::score(made.query.constData(), dimension,
                                                  reinterpret_cast<const float *>(made.stored[row].second.constData()),
                                                  dimension);
        if (score >= 0.2f)
            kept.emplace_back(row, score);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return qsizetype(kept.size());
}

} // namespace

int main() {
    using namespace tarvel::bench;
    const EmbeddingCache &cache = loadedCache();
    const int threads = QThread::idealThreadCount();
    constexpr int rounds = 21;
    const RoundTimes oneThreadRanking = timeRounds(rounds, [] { benchmark::DoNotOptimize(rankOnOneThread()); });
    const RoundTimes oneThreadRead = timeRounds(rounds, [] { benchmark::DoNotOptimize(readSequentially(0, assetCount)); });
    const RoundTimes ranking =
        timeRounds(rounds, [&] { benchmark::DoNotOptimize(cache.search(library().query, 40, 0.2f)); });
    const RoundTimes read = timeRounds(rounds, [threads] { benchmark::DoNotOptimize(readInParallel(threads)); });
    const RoundTimes load = timeRounds(5, [] {
        EmbeddingCache fresh;
        fresh.load(library().stored, dimension);
        benchmark::DoNotOptimize(fresh.count());
    });

    std::printf("\nsemantic search over %d x %d floats, %d rounds, %d threads, load average %.1f\n", assetCount,
                dimension, rounds, threads, loadAverage());
    printAgainstReference("ranking, one thread (target ratio <= 1.5)", oneThreadRanking, "read, one thread",
                          oneThreadRead);
    printAgainstReference("ranking, all threads (target < 100 ms)", ranking, "read, all threads", read);
    std::printf("loading %d stored embeddings: median %.1f ms, worst %.1f ms (target < 500 ms)\n", assetCount,
                load.median, load.worst);
    return 0;
}
