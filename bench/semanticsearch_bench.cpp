// Semantic search over the embedding cache of a library of 100,000 assets, each with a 768-float
// embedding held as the library holds it (implicitly shared slices of large blocks).
//
// Measures the scan that answers one query (the cache part of semanticSearch: scores for every cached
// vector, the threshold, the stable sort and the cut) next to a plain sequential read of the same bytes on
// one thread, which is what the scan cannot beat by much; and loading the 100,000 stored embeddings into
// the cache. Targets: under 40 ms per query and within 2x of the read; the load under 500 ms. The summary
// prints the medians and their ratio.
#include "model/embeddingblocks.h"
#include "services/embeddingcache.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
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

// Sums every float of every stored embedding in order, eight running sums side by side so that the
// additions do not bound the read.
float readAllSequentially() {
    float sums[8] = {};
    for (const auto &[id, bytes] : library().stored) {
        const float *values = reinterpret_cast<const float *>(bytes.constData());
        for (int i = 0; i < dimension; i += 8)
            for (int k = 0; k < 8; ++k)
                sums[k] += values[i + k];
    }
    float total = 0;
    for (const float sum : sums)
        total += sum;
    return total;
}

void BM_SemanticSearchScan(benchmark::State &state) {
    const EmbeddingCache &cache = loadedCache();
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.search(library().query, 40, 0.2f));
}
BENCHMARK(BM_SemanticSearchScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SequentialReadOfTheSameBytes(benchmark::State &state) {
    library();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAllSequentially());
}
BENCHMARK(BM_SequentialReadOfTheSameBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadEmbeddingCache(benchmark::State &state) {
    library();
    for (auto _ : state) {
        EmbeddingCache cache;
        cache.load(library().stored, dimension);
        benchmark::DoNotOptimize(cache.count());
    }
}
BENCHMARK(BM_LoadEmbeddingCache)->Unit(benchmark::kMillisecond);

template <typename Work> double medianMs(Work work, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const EmbeddingCache &cache = loadedCache();
    const double search =
        medianMs([&] { benchmark::DoNotOptimize(cache.search(library().query, 40, 0.2f)); }, 21);
    const double read = medianMs([] { benchmark::DoNotOptimize(readAllSequentially()); }, 21);
    const double load = medianMs(
        [] {
            EmbeddingCache fresh;
            fresh.load(library().stored, dimension);
            benchmark::DoNotOptimize(fresh.count());
        },
        5);
    std::printf("\nsemantic search over %d x %d floats: %.1f ms per query (target < 40 ms)\n", assetCount,
                dimension, search);
    std::printf("sequential read of the same bytes:   %.1f ms; search / read = %.2f (target <= 2)\n", read,
                search / read);
    std::printf("loading %d stored embeddings:      %.1f ms (target < 500 ms)\n", assetCount, load);
    return 0;
}
