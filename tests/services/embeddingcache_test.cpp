/*
 * Checks the embedding cache from the single score up to whole searches, then the handling of
 * stored bytes. The score function is first held against a double-precision sum and afterwards
 * serves as the reference for the parallel scan. Small hand-made vectors then pin down order,
 * threshold, limit and exclusion. The last tests cover normalising, decoding bytes to floats and
 * sharing loaded buffers.
 */
#include "services/embeddingcache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarvel;

namespace {

TEST(EmbeddingCacheTest, scores_are_dot_products_and_mismatched_lengths_score_zero) {
    // Lengths below, at and around the vector steps, up to the embedding model's 768.
    for (const int length : {1, 3, 31, 32, 33, 95, 768}) {
        std::vector<float> a(length), b(length);
        double exact = 0;
        for (int i = 0; i < length; ++i) {
            a[i] = std::sin(float(i) * 0.37f);
            // Dividing by the length keeps the whole sum within -1 to 1, so one absolute tolerance
            // of 1e-5 suits 1 element as well as 768.
            b[i] = std::cos(float(i) * 0.11f) / float(length);
            exact += double(a[i]) * double(b[i]);
        }
        const float scored = EmbeddingCache::score(a.data(), length, b.data(), length);
        EXPECT_NEAR(scored, exact, 1e-5) << length << " elements";
        EXPECT_EQ(EmbeddingCache::score(a.data(), length, b.data(), length), scored) << "the same every time";
    }
    const float a[] = {0.1f, 0.2f, 0.3f};
    const float b[] = {0.4f, 0.5f, 0.6f};
    EXPECT_EQ(EmbeddingCache::score(a, 3, b, 2), 0.0f);
    EXPECT_EQ(EmbeddingCache::score(a, 0, b, 0), 0.0f);
}

TEST(EmbeddingCacheTest, a_parallel_scan_gives_exactly_the_scores_of_the_plain_loop) {
    EmbeddingCache cache;
    QList<Uuid> ids;
    QList<EmbeddingVector> vectors;
    quint32 seed = 7;
    const auto next = [&seed] {
        // A fixed seed with wrapping 32-bit arithmetic repeats the same vectors on each run. The
        // upper 24 bits fit a float exactly and give values from -0.5 to just under 0.5.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    for (int row = 0; row < 5000; ++row) {
        EmbeddingVector vector(row % 997 == 0 ? 5 : 64); // a few rows of another length
        for (float &value : vector)
            value = next();
        ids.append(Uuid::create());
        vectors.append(vector);
        cache.store(ids.last(), vector);
    }
    EmbeddingVector query(64);
    for (float &value : query)
        value = next();
    // Nothing may be cut here: the limit exceeds the 5000 rows, and 64 products of at most 0.25
    // each cannot fall below -16. The six rows of length 5 score 0 and must be listed too.
    const QList<ScoredAsset> found = cache.search(query, 100000, -1000.0f);
    ASSERT_EQ(found.size(), 5000);
    QHash<Uuid, float> expected;
    for (int row = 0; row < 5000; ++row)
        expected.insert(ids[row], EmbeddingCache::score(query.constData(), 64, vectors[row].constData(),
                                                        vectors[row].size()));
    for (qsizetype i = 0; i < found.size(); ++i) {
        // Compared without tolerance, so the scan has to add up each vector in the same order as
        // score() does, however the rows are divided.
        EXPECT_EQ(found[i].score, expected.value(found[i].assetID));
        if (i > 0) {
            EXPECT_GE(found[i - 1].score, found[i].score);
        }
    }
}

TEST(EmbeddingCacheTest, equal_scores_keep_cache_order_and_limits_cut) {
    EmbeddingCache cache;
    const Uuid first = Uuid::create(), second = Uuid::create(), third = Uuid::create();
    cache.store(first, {1, 0});
    cache.store(second, {1, 0});
    cache.store(third, {0.2f, 0});
    const QList<ScoredAsset> all = cache.search({1, 0}, 10, 0.2f);
    ASSERT_EQ(all.size(), 3); // a score equal to the threshold counts
    EXPECT_EQ(all[0].assetID, first);
    EXPECT_EQ(all[1].assetID, second);
    EXPECT_TRUE(cache.search({1, 0}, 0, 0.2f).isEmpty());
    EXPECT_EQ(cache.search({1, 0}, 1, 0.2f).size(), 1);
    // Replacing a vector keeps its place; the asset asked about is never listed.
    cache.store(first, {1, 0});
    // The 0.5 threshold already drops third at 0.2, so leaving out second leaves first alone, and
    // leaving out first below leaves one result.
    EXPECT_EQ(cache.search({1, 0}, 10, 0.5f, &second).first().assetID, first);
    EXPECT_EQ(cache.search({1, 0}, 10, 0.5f, &first).size(), 1);
    // An empty query scores every entry 0.
    EXPECT_EQ(cache.search({}, 10, 0.0f).size(), 3);
    EXPECT_TRUE(cache.search({}, 10, 0.1f).isEmpty());
}

TEST(EmbeddingCacheTest, normalising_and_reading_stored_bytes) {
    EXPECT_EQ(EmbeddingCache::l2Normalize({3, 4}), (EmbeddingVector{0.6f, 0.8f}));
    // A zero vector comes back unchanged, since dividing by its length would turn it into NaN.
    EXPECT_EQ(EmbeddingCache::l2Normalize({0, 0}), (EmbeddingVector{0, 0}));
    EXPECT_TRUE(EmbeddingCache::l2Normalize({}).isEmpty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(EmbeddingCache::l2Normalize({nan, 1}).first()));

    // The size is passed because the data begins with zero bytes, at which a plain C string would
    // end.
    const QByteArray bytes("\x00\x00\x80\x3f\x00\x00\x00\x40", 8); // 1.0f, 2.0f little-endian
    EXPECT_EQ(EmbeddingCache::floatsFromData(bytes, 2), (EmbeddingVector{1.0f, 2.0f}));
    // Three floats need 12 bytes and there are 8. The byte count must match exactly: no bytes for
    // 0 floats is a valid empty vector, while one spare byte is refused.
    EXPECT_EQ(EmbeddingCache::floatsFromData(bytes, 3), std::nullopt);
    EXPECT_EQ(EmbeddingCache::floatsFromData(QByteArray(), 0), EmbeddingVector());
    EXPECT_EQ(EmbeddingCache::floatsFromData(QByteArray(1, 'x'), 0), std::nullopt);
}

TEST(EmbeddingCacheTest, loaded_bytes_are_shared_not_copied) {
    EmbeddingCache cache;
    QByteArray stored(8, Qt::Uninitialized);
    const float values[] = {1.0f, 0.0f};
    // Filled before loading, because data() on a shared array detaches it and would leave the
    // cache with a separate buffer.
    std::memcpy(stored.data(), values, 8);
    const Uuid id = Uuid::create();
    cache.load({{id, stored}}, 2);
    // The temporary list passed to load() is gone by now, so the remaining second reference is the
    // cache's own.
    EXPECT_FALSE(stored.isDetached()); // the cache holds the same bytes
    EXPECT_EQ(cache.vector(id), (EmbeddingVector{1.0f, 0.0f}));
}

} // namespace
