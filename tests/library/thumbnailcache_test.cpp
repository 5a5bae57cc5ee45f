/*
 * Drives a thumbnail cache through its public calls and checks what lookups return, what images
 * cost and which entries survive. A key is a base, which may start with an asset id, optionally
 * followed by "_s" and a pixel size. Three things must stay in step: the images held under a byte
 * limit, the preferred key remembered for a base, and the keys listed for an asset. The tests
 * insert, evict or remove, then look up both the sized key and its bare base, since a stale entry
 * shows only in the bare lookup. Lookups also refresh an entry's age, so their order matters
 * wherever eviction follows.
 */
#include "library/thumbnailcache.h"

#include "platform/consolecapture.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

constexpr qint64 mebibyte = qint64(1) << 20;
constexpr qint64 gibibyte = qint64(1) << 30;

// A solid image whose colour tells the test which insert it came from.
QImage imageOf(int width, int height, QColor colour = Qt::red) {
    // RGB32 takes four bytes per pixel, and the cost limits below count on that: 32 by 32 costs
    // 4096 bytes.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// With no suffix this gives the bare key, the one that may be answered by another size.
QString key(const Uuid &asset, const QString &suffix = {}) {
    return asset.toString() + suffix;
}

// Large enough that nothing the tests insert is evicted unless a test means it to be.
ThumbnailCache roomyCache() {
    // The cache is built directly in the caller's variable, so this works even if the class can be
    // neither copied nor moved.
    return ThumbnailCache(64 * mebibyte);
}

// One key with the values expected from it. The base is nullopt when the key holds no "_s" at all,
// which differs from a key whose "_s" is followed by something unreadable: that one still has a
// base.
struct CacheKeyCase {
    QString key;
    std::optional<QString> base;
    qint64 sizeWithoutImage;
    // When the key gives no size, this is the image's longer side, 300; otherwise the size in the
    // key wins over the image.
    qint64 sizeWith300By200Image;
};

class ThumbnailCacheKeyTest : public ::testing::TestWithParam<CacheKeyCase> {};

// The same key is measured with and without an image, which shows both the fallback to 0 and the
// fallback to the longer side.
TEST_P(ThumbnailCacheKeyTest, derives_base_key_and_pixel_size) {
    EXPECT_EQ(ThumbnailCache::baseKey(GetParam().key), GetParam().base);
    EXPECT_EQ(ThumbnailCache::pixelSize(GetParam().key), GetParam().sizeWithoutImage);
    EXPECT_EQ(ThumbnailCache::pixelSize(GetParam().key, imageOf(300, 200)), GetParam().sizeWith300By200Image);
}

// Written in capitals, so that toLower() in the asset test below really yields a different string.
const QString id = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// A sign is accepted and a negative size is passed through unclamped, so "_s-64" gives -64. The
// twenty nines do not fit in 64 bits and count as unreadable: 0 without an image, 300 with one.
INSTANTIATE_TEST_SUITE_P(
    Keys, ThumbnailCacheKeyTest,
    ::testing::Values(
        CacheKeyCase{id, std::nullopt, 0, 300}, CacheKeyCase{id + "_full", std::nullopt, 0, 300},
        CacheKeyCase{id + "_s256", id, 256, 256}, CacheKeyCase{id + "_full_s1152", id + "_full", 1152, 1152},
        CacheKeyCase{id + "_s+64", id, 64, 64}, CacheKeyCase{id + "_s-64", id, -64, -64},
        // Not a whole number after the last "_s": the image decides.
        CacheKeyCase{id + "_s", id, 0, 300}, CacheKeyCase{id + "_sbig", id, 0, 300},
        CacheKeyCase{id + "_s 64", id, 0, 300}, CacheKeyCase{id + "_s64px", id, 0, 300},
        CacheKeyCase{id + "_s+", id, 0, 300}, CacheKeyCase{id + "_s99999999999999999999", id, 0, 300},
        // The last "_s" counts.
        CacheKeyCase{"a_s1_s2", "a_s1", 2, 2}, CacheKeyCase{"thumbnail_s256", "thumbnail", 256, 256}));

// The key is split at underscores and the first piece that is not empty must parse as an id.
// "thumbnail" does not parse, and an empty key or "___" leaves no piece at all, so these belong to
// no asset.
TEST(ThumbnailCacheKeys, reads_the_asset_from_the_first_piece_in_either_letter_case) {
    const Uuid asset = *Uuid::parse(id);
    EXPECT_EQ(ThumbnailCache::assetID(id), asset);
    EXPECT_EQ(ThumbnailCache::assetID(id + "_full_s512"), asset);
    EXPECT_EQ(ThumbnailCache::assetID(id.toLower() + "_s64"), asset);
    EXPECT_EQ(ThumbnailCache::assetID("__" + id + "_s64"), asset); // empty pieces are dropped
    EXPECT_EQ(ThumbnailCache::assetID(QStringLiteral("thumbnail_s256")), std::nullopt);
    EXPECT_EQ(ThumbnailCache::assetID(QString()), std::nullopt);
    EXPECT_EQ(ThumbnailCache::assetID(QStringLiteral("___")), std::nullopt);
}

// The expected limits are a thirty-second of the memory, held between 256 and 512 MiB. 12 GiB
// gives 384 MiB, 4 GiB would give 128 and is raised to 256, and 32 GiB would give 1024 and is
// lowered to 512.
TEST(ThumbnailCacheLimit, follows_the_machine_memory) {
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(4 * gibibyte), 256 * mebibyte);
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(8 * gibibyte), 256 * mebibyte);
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(12 * gibibyte), 384 * mebibyte);
    // One byte below 16 GiB the division rounds down, to one byte below the upper bound.
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(16 * gibibyte - 1), 512 * mebibyte - 1);
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(16 * gibibyte), 512 * mebibyte);
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(32 * gibibyte), 512 * mebibyte);
    EXPECT_EQ(ThumbnailCache::totalCostLimitFor(0), 256 * mebibyte);

    // A cache made without a limit must derive it from the memory of the machine the test runs on,
    // so the expected value is computed, not written out.
    const ThumbnailCache cache;
    EXPECT_EQ(cache.totalCostLimit(), ThumbnailCache::totalCostLimitFor(ThumbnailCache::physicalMemory()));
    EXPECT_GT(ThumbnailCache::physicalMemory(), 0);
}

// A sized lookup is exact: 384 finds nothing although both 256 and 512 are cached. Only the bare
// key may be answered by another size.
TEST(ThumbnailCache, bare_key_falls_back_to_the_largest_size_but_sized_keys_do_not) {
    ThumbnailCache cache = roomyCache();
    const Uuid asset = Uuid::create();
    cache.insert(imageOf(256, 128, Qt::red), key(asset, "_s256"));
    cache.insert(imageOf(512, 256, Qt::green), key(asset, "_s512"));

    const std::optional<QImage> bare = cache.image(key(asset));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->size(), QSize(512, 256));
    EXPECT_EQ(cache.image(key(asset, "_s384")), std::nullopt);
    EXPECT_EQ(cache.image(key(asset, "_s256"))->size(), QSize(256, 128));
    EXPECT_EQ(cache.image(key(asset, "_full")), std::nullopt); // another base
}

// The larger size goes in first here, so a rule of "last insert wins" would return 256 and fail.
TEST(ThumbnailCache, smaller_size_inserted_later_does_not_replace_the_preferred_key) {
    ThumbnailCache cache = roomyCache();
    const Uuid asset = Uuid::create();
    cache.insert(imageOf(512, 256), key(asset, "_s512"));
    cache.insert(imageOf(256, 128), key(asset, "_s256"));
    EXPECT_EQ(cache.image(key(asset))->width(), 512);
}

TEST(ThumbnailCache, on_equal_pixel_size_the_later_insert_becomes_preferred) {
    // The bare key competes with its image's longer side, 512 here. Its own image answers an exact lookup,
    // so which key is preferred shows once the bare key's image has been evicted.
    const qint64 entryCost = 512 * 1 * 4;
    // Both blocks use limits of 4096 bytes, room for two images of 2048, so the third insert
    // evicts exactly one. They differ in which of the two keys is inserted last.
    const Uuid asset = Uuid::create();
    {
        ThumbnailCache cache(2 * entryCost);
        cache.insert(imageOf(512, 1, Qt::blue), key(asset));
        cache.insert(imageOf(512, 1, Qt::green), key(asset, "_s512"));
        ASSERT_TRUE(cache.image(key(asset, "_s512"))); // now the bare key's image is the oldest
        cache.insert(imageOf(512, 1), QStringLiteral("other"));
        const std::optional<QImage> bare = cache.image(key(asset));
        ASSERT_TRUE(bare);
        // Green proves that the answer came from the "_s512" entry and not from the blue image
        // stored under the bare key.
        EXPECT_EQ(bare->pixelColor(0, 0), QColor(Qt::green));
    }
    {
        ThumbnailCache cache(2 * entryCost);
        cache.insert(imageOf(512, 1, Qt::green), key(asset, "_s512"));
        cache.insert(imageOf(512, 1, Qt::blue), key(asset));
        ASSERT_TRUE(cache.image(key(asset, "_s512"))); // now the bare key's image is the oldest
        cache.insert(imageOf(512, 1), QStringLiteral("other"));
        EXPECT_EQ(cache.image(key(asset)), std::nullopt); // the bare key was preferred, and is gone
    }
}

// The limit is 12288 bytes, three images of 4096. Reading a moves it ahead of b and c, so the
// insert of d pushes out b, though a was inserted first.
TEST(ThumbnailCache, evicts_the_least_recently_used_entries_beyond_its_limit) {
    const qint64 entryCost = 32 * 32 * 4;
    ThumbnailCache cache(3 * entryCost);
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"),
                  d = QStringLiteral("d");
    cache.insert(imageOf(32, 32), a);
    cache.insert(imageOf(32, 32), b);
    cache.insert(imageOf(32, 32), c);
    EXPECT_EQ(cache.totalCost(), 3 * entryCost);

    ASSERT_TRUE(cache.image(a)); // a is now the most recently used
    // The fourth image would bring the total to 16384 bytes, so one entry has to go.
    cache.insert(imageOf(32, 32), d);
    EXPECT_EQ(cache.totalCost(), 3 * entryCost);
    EXPECT_TRUE(cache.image(a));
    EXPECT_FALSE(cache.image(b));
    EXPECT_TRUE(cache.image(c));
    EXPECT_TRUE(cache.image(d));

    // An image larger than the whole limit is not kept, and displaces nothing.
    cache.insert(imageOf(64, 64), QStringLiteral("huge"));
    EXPECT_FALSE(cache.image(QStringLiteral("huge")));
    EXPECT_EQ(cache.totalCost(), 3 * entryCost);
}

// The index keeps one preferred key per base and does not search for the next largest size. Once
// the 512 image is evicted, the bare lookup finds nothing although the 256 image is still cached.
TEST(ThumbnailCache, forgets_an_evicted_preferred_key_even_while_smaller_sizes_remain) {
    const qint64 entryCost = 16 * 16 * 4;
    ThumbnailCache cache(3 * entryCost);
    const Uuid asset = Uuid::create();
    // Pixel sizes come from the keys, so the images can all be small and equally costly.
    cache.insert(imageOf(16, 16), key(asset, "_s512"));
    cache.insert(imageOf(16, 16), key(asset, "_s256"));
    ASSERT_TRUE(cache.image(key(asset, "_s256"))); // now the 512 entry is the oldest
    cache.insert(imageOf(16, 16), QStringLiteral("other-1"));
    cache.insert(imageOf(16, 16), QStringLiteral("other-2")); // evicts it
    ASSERT_FALSE(cache.image(key(asset, "_s512")));
    ASSERT_TRUE(cache.image(key(asset, "_s256")));

    // Asked twice, because the first lookup may tidy the index and must not change the answer of
    // the second.
    EXPECT_EQ(cache.image(key(asset)), std::nullopt);
    EXPECT_EQ(cache.image(key(asset)), std::nullopt);

    // With the stale entry gone, the next insert of any size becomes preferred again.
    cache.insert(imageOf(16, 16, Qt::blue), key(asset, "_s128"));
    const std::optional<QImage> bare = cache.image(key(asset));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->pixelColor(0, 0), QColor(Qt::blue));
}

// The suffixes cover two bases, the bare id and its "_full" variant, with and without sizes. The
// same set is stored for a second asset to show that removal goes by asset and not by suffix.
TEST(ThumbnailCache, remove_images_drops_every_size_and_variant_of_the_asset_only) {
    ThumbnailCache cache = roomyCache();
    const Uuid removed = Uuid::create();
    const Uuid kept = Uuid::create();
    const QStringList suffixes{QString(), "_s256", "_s512", "_full", "_full_s1152"};
    for (const QString &suffix : suffixes) {
        cache.insert(imageOf(64, 64), key(removed, suffix));
        cache.insert(imageOf(64, 64), key(kept, suffix));
    }
    cache.insert(imageOf(64, 64), removed.toString().toLower() + "_s64"); // ids are read in either case

    cache.removeImages(removed);

    for (const QString &suffix : suffixes) {
        EXPECT_EQ(cache.image(key(removed, suffix)), std::nullopt) << suffix.toStdString();
        EXPECT_TRUE(cache.image(key(kept, suffix))) << suffix.toStdString();
    }
    EXPECT_EQ(cache.image(removed.toString().toLower() + "_s64"), std::nullopt);
    // Only the five images of the kept asset may still be counted, 5 times 16384 or 81920 bytes. A
    // removed image whose cost was not subtracted would show here.
    EXPECT_EQ(cache.totalCost(), suffixes.size() * 64 * 64 * 4);

    // The preferred entries of both bases went too: a smaller size cached later is preferred at once
    // (a stale entry naming the 512 or 1152 key would outrank it).
    cache.insert(imageOf(128, 64), key(removed, "_s128"));
    cache.insert(imageOf(96, 64), key(removed, "_full_s96"));
    EXPECT_EQ(cache.image(key(removed))->width(), 128);
    EXPECT_EQ(cache.image(key(removed, "_full"))->width(), 96);

    // And its key list: a second removal finds exactly the new keys.
    cache.removeImages(removed);
    EXPECT_EQ(cache.image(key(removed, "_s128")), std::nullopt);
    EXPECT_EQ(cache.image(key(removed, "_full_s96")), std::nullopt);
}

// The asset id passed to the removal is freshly created, so no key is listed under it.
TEST(ThumbnailCache, remove_images_of_an_asset_without_entries_changes_nothing) {
    ThumbnailCache cache = roomyCache();
    const Uuid cached = Uuid::create();
    cache.insert(imageOf(64, 64), key(cached, "_s64"));
    cache.removeImages(Uuid::create());
    EXPECT_TRUE(cache.image(key(cached, "_s64")));
    EXPECT_TRUE(cache.image(key(cached)));
}

// A key without an asset id is in no asset's key list, so only eviction or a full clear can drop
// it.
TEST(ThumbnailCache, keys_of_no_asset_are_cached_but_survive_remove_images) {
    ThumbnailCache cache = roomyCache();
    const Uuid asset = Uuid::create();
    const QString word = QStringLiteral("thumbnail_s256");
    cache.insert(imageOf(32, 32), word);
    cache.insert(imageOf(32, 32), key(asset));

    cache.removeImages(asset);
    cache.removeImages(Uuid::create());

    EXPECT_TRUE(cache.image(word));
    EXPECT_TRUE(cache.image(QStringLiteral("thumbnail"))); // its base falls back to it too
    cache.removeAll();
    EXPECT_FALSE(cache.image(word));
}

// Stores a size under one base and a bare "_full" image under another, so that clearing has to
// reach both bases.
TEST(ThumbnailCache, remove_all_empties_the_store_and_both_indexes) {
    ThumbnailCache cache = roomyCache();
    const Uuid asset = Uuid::create();
    cache.insert(imageOf(64, 64), key(asset, "_s512"));
    cache.insert(imageOf(64, 64), key(asset, "_full"));

    cache.removeAll();

    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_EQ(cache.image(key(asset, "_s512")), std::nullopt);
    EXPECT_EQ(cache.image(key(asset)), std::nullopt);
    // No stale preferred entry outranks a smaller size cached afterwards.
    cache.insert(imageOf(64, 32), key(asset, "_s64"));
    // Had the 512 key stayed preferred, it would outrank 64 and this lookup would find no image.
    EXPECT_EQ(cache.image(key(asset))->size(), QSize(64, 32));
}

// One pressure level with whether it clears the cache and the exact console lines it must print.
struct PressureCase {
    MemoryPressureLevel level;
    bool empties;
    QStringList lines;
};

class ThumbnailCachePressureTest : public ::testing::TestWithParam<PressureCase> {};

TEST_P(ThumbnailCachePressureTest, empties_the_cache_on_warning_and_critical_levels) {
    ThumbnailCache cache = roomyCache();
    const Uuid asset = Uuid::create();
    cache.insert(imageOf(64, 64), key(asset, "_s64"));
    // Opened after the insert, so the lines compared below are those of the pressure call.
    ConsoleCapture console;

    cache.handleMemoryPressure(GetParam().level);

    EXPECT_EQ(cache.image(key(asset, "_s64")).has_value(), !GetParam().empties);
    // The bare key is checked too, since it goes through the preferred key and not straight to the
    // image.
    EXPECT_EQ(cache.image(key(asset)).has_value(), !GetParam().empties);
    EXPECT_EQ(console.lines(), GetParam().lines);
}

// At the normal level the cache must keep its entries and print nothing, hence the empty list.
INSTANTIATE_TEST_SUITE_P(
    Levels, ThumbnailCachePressureTest,
    ::testing::Values(PressureCase{MemoryPressureLevel::critical,
                                   true,
                                   {"⚠️ Thumbnail cache cleared on critical memory pressure"}},
                      PressureCase{MemoryPressureLevel::warning,
                                   true,
                                   {"⚠️ Thumbnail cache cleared on memory pressure warning"}},
                      PressureCase{MemoryPressureLevel::normal, false, {}}));

// Goes through the cache's own watcher instead of calling the handler, which proves that the two
// are connected. No events are handled in between, so the clearing must be done when report()
// returns.
TEST(ThumbnailCache, memory_pressure_reported_by_its_watcher_empties_it) {
    ThumbnailCache cache = roomyCache();
    cache.insert(imageOf(64, 64), QStringLiteral("entry"));
    ConsoleCapture console;

    cache.memoryPressureWatcher().report(MemoryPressureLevel::critical);

    EXPECT_FALSE(cache.image(QStringLiteral("entry")));
    EXPECT_EQ(console.lines(), QStringList{"⚠️ Thumbnail cache cleared on critical memory pressure"});
}

} // namespace
