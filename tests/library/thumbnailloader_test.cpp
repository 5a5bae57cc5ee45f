/*
 * Runs the thumbnail loader on real image files in a temporary folder, together with a real cache.
 * A request is turned into a cache key with a rounded size, answered from the cache if possible,
 * and otherwise decoded from the file and inserted. Requests for a key already being decoded share
 * that decode. The decoder is wrapped to count its calls and can be held back, which is how the
 * tests tell a cache hit or a shared decode from a fresh one. Equal QImage cache keys show that
 * two results are the same image data and not just alike.
 */
#include "library/thumbnailloader.h"

#include "media/imageencoder.h"
#include "media/posterframe.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"
#include "platform/blockingwait.h"
#include "support/ffmpegtool.h"
#include "support/semaphore.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tarvel;

namespace {

using LoadResult = std::optional<QImage>;

// One request and the suffix its key must have after the asset id.
struct LoaderKeyCase {
    bool full;
    int maxPixelSize;
    bool original;
    QString suffix;
};

class ThumbnailLoaderKeyTest : public ::testing::TestWithParam<LoaderKeyCase> {};

// Rounding keeps nearly equal requests on one cache entry: 200 becomes 192, three times 64, and
// 1200 becomes 1152, eighteen times 64.
TEST_P(ThumbnailLoaderKeyTest, rounds_sizes_down_to_multiples_of_64) {
    const Uuid asset = Uuid::create();
    EXPECT_EQ(ThumbnailLoader::cacheKey(asset, GetParam().full, GetParam().maxPixelSize, GetParam().original),
              asset.toString() + GetParam().suffix);
}

// Sizes from 1 to 63 are raised to 64, since rounding them down to 0 would ask for the stored
// size. A size of zero or less, or the original flag, leaves the size out, so 600 with the flag
// gives just "_full".
INSTANTIATE_TEST_SUITE_P(
    Requests, ThumbnailLoaderKeyTest,
    ::testing::Values(LoaderKeyCase{false, 0, false, ""}, LoaderKeyCase{false, -20, false, ""},
                      LoaderKeyCase{false, 512, true, ""}, LoaderKeyCase{false, 1, false, "_s64"},
                      LoaderKeyCase{false, 63, false, "_s64"}, LoaderKeyCase{false, 64, false, "_s64"},
                      LoaderKeyCase{false, 127, false, "_s64"}, LoaderKeyCase{false, 128, false, "_s128"},
                      LoaderKeyCase{false, 130, false, "_s128"}, LoaderKeyCase{false, 200, false, "_s192"},
                      LoaderKeyCase{false, 1200, false, "_s1152"}, LoaderKeyCase{true, 0, false, "_full"},
                      LoaderKeyCase{true, 600, true, "_full"},
                      LoaderKeyCase{true, 300, false, "_full_s256"}));

// A decoder that counts its calls and, while held, waits before decoding.
class CountingDecoder final {
public:
    // The returned function captures this object, so it must not be called after the decoder is
    // gone.
    ThumbnailLoader::Decoder decoder() {
        return [this](const QString &file, int size, bool unlimited) {
            // Counted before the wait, so a decode that is still held already shows in calls().
            ++m_calls;
            if (m_held)
                m_gate.acquire();
            // The real decoding is used, so sizes and failures in the tests are those of the
            // loader's own decoder.
            return ThumbnailLoader::decodeThumbnail(file, size, unlimited);
        };
    }
    // Must be called before the requests it is meant to stop, because a decode checks the flag
    // once, as it starts.
    void hold() { m_held = true; }
    // Lets this many decodes through but does not end the hold: later ones still wait once the
    // permits are used up.
    void release(int decodes) { m_gate.release(decodes); }
    int calls() const { return m_calls; }

private:
    // Atomic, like the flag below, because decodes run on another thread than the test that reads
    // and sets them.
    std::atomic<int> m_calls = 0;
    std::atomic<bool> m_held = false;
    test::Semaphore m_gate;
};

// Gives each test its own folder, cache, decoder and loader, so call counts and costs start at
// zero.
class ThumbnailLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes a thumbnail file of `size` for the asset, small or large.
    void writeThumbnail(const Uuid &asset, QSize size, bool full = false) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = full ? ThumbnailFiles::largeFilePath(m_dir.path(), asset)
                                  : ThumbnailFiles::smallFilePath(m_dir.path(), asset);
        // A failed assertion here marks the test as failed but returns only from this helper, so
        // the calling test runs on.
        ASSERT_TRUE(ImageEncoder::writeJpeg(image, file, 0.9));
    }

    // Waits for the result, so calls made through this helper never overlap. Tests that need
    // requests in flight together call the loader directly.
    LoadResult load(const Uuid &asset, bool full, int maxPixelSize, bool original) {
        return blockingWait(m_loader.loadThumbnail(asset, m_dir.path(), full, maxPixelSize, original));
    }

    // Members are destroyed in reverse order, so the loader goes first, while the cache and the
    // decoder it uses still exist. Keep it declared last.
    QTemporaryDir m_dir;
    CountingDecoder m_decoder;
    ThumbnailCache m_cache{64 << 20};
    ThumbnailLoader m_loader{m_cache, m_decoder.decoder()};
};

// A request for 200 decodes at 192, and the 800 by 400 image becomes 192 by 96. The later request
// for 250 also rounds down to 192, so the count stays at one.
TEST_F(ThumbnailLoaderTest, decodes_at_the_rounded_size_and_serves_the_next_request_from_the_cache) {
    const Uuid asset = Uuid::create();
    writeThumbnail(asset, QSize(800, 400));

    const LoadResult first = load(asset, false, 200, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(192, 96));
    const std::optional<QImage> cached = m_cache.image(asset.toString() + "_s192");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->cacheKey(), first->cacheKey());

    const LoadResult again = load(asset, false, 250, false); // rounds to the same key
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cacheKey(), first->cacheKey());
    EXPECT_EQ(m_decoder.calls(), 1);
}

TEST_F(ThumbnailLoaderTest, loads_the_stored_size_under_the_bare_key) {
    const Uuid asset = Uuid::create();
    writeThumbnail(asset, QSize(300, 500));
    // The large file has different proportions from the small one, so a mix-up of the two would
    // show in the size.
    writeThumbnail(asset, QSize(200, 900), true);

    for (const auto &[maxPixelSize, original] : {std::pair{0, false}, {-1, false}, {64, true}}) {
        // Without this, the bare image of the previous round would answer and the next combination
        // would never reach the file.
        m_cache.removeAll();
        const LoadResult small = load(asset, false, maxPixelSize, original);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), QSize(300, 500));
        EXPECT_TRUE(m_cache.image(asset.toString()));
    }
    const LoadResult large = load(asset, true, 0, false);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), QSize(200, 900));
    EXPECT_TRUE(m_cache.image(asset.toString() + "_full"));
}

// Comparing cache keys proves that the very image inserted here came back, at its 512 size,
// although the request named no size.
TEST_F(ThumbnailLoaderTest, a_bare_request_is_answered_by_a_larger_size_already_cached) {
    const Uuid asset = Uuid::create();
    QImage cached(512, 256, QImage::Format_RGB32);
    cached.fill(Qt::magenta);
    m_cache.insert(cached, asset.toString() + "_s512");

    const LoadResult bare = load(asset, false, 0, false); // no file exists: the cache answers
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->cacheKey(), cached.cacheKey());
    EXPECT_EQ(m_decoder.calls(), 0);
}

TEST_F(ThumbnailLoaderTest, many_requests_for_one_key_share_one_decode) {
    const Uuid asset = Uuid::create();
    writeThumbnail(asset, QSize(640, 480));
    const Uuid other = Uuid::create();
    // Cached beforehand so that the request for it below needs no decode; otherwise it would wait
    // at the held decoder and the test would hang.
    m_cache.insert(QImage(8, 8, QImage::Format_RGB32), other.toString() + "_s64");
    // Held before the first request, or that decode could finish early and later requests would be
    // served by the cache instead of sharing it.
    m_decoder.hold();

    // The tasks start running when they are created, so the loop puts all twenty in flight before
    // one is waited for.
    std::vector<QCoro::Task<LoadResult>> requests;
    for (int i = 0; i < 20; ++i)
        requests.push_back(m_loader.loadThumbnail(asset, m_dir.path(), false, 300, false));
    // The loader handles requests in order, so once a later request has passed its cache look-up and
    // returned, the twenty have passed theirs and found the first one's decode running.
    ASSERT_TRUE(blockingWait(m_loader.loadThumbnail(other, m_dir.path(), false, 64, false)));
    m_decoder.release(20); // enough for every request, should each decode on its own

    std::vector<LoadResult> images;
    for (QCoro::Task<LoadResult> &request : requests)
        images.push_back(blockingWait(std::move(request)));

    // One call for twenty requests is the point of the test. The size 300 rounds to 256, so 640 by
    // 480 comes back as 256 by 192.
    EXPECT_EQ(m_decoder.calls(), 1);
    for (const LoadResult &image : images) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->cacheKey(), images.front()->cacheKey());
        EXPECT_EQ(image->size(), QSize(256, 192));
    }
    EXPECT_EQ(m_cache.image(asset.toString() + "_s256")->cacheKey(), images.front()->cacheKey());
}

TEST_F(ThumbnailLoaderTest, decodes_and_caches_while_the_main_thread_is_busy) {
    const Uuid asset = Uuid::create();
    writeThumbnail(asset, QSize(640, 480));

    // The main thread stays busy here, handling no events, as it does while it lays out and paints the
    // grid at launch: the decoded image still reaches the cache, ready for the cell's next look-up.
    QCoro::Task<LoadResult> request = m_loader.loadThumbnail(asset, m_dir.path(), false, 256, false);
    const QString key = asset.toString() + "_s256";
    // Bounds the polling to ten seconds, so a decode that never arrives fails the assertion below
    // instead of hanging the run.
    QDeadlineTimer deadline(10'000);
    // Sleeping handles no events, so the insert has to come from another thread. The cache is
    // therefore read here while that thread may be writing to it.
    while (!m_cache.image(key) && !deadline.hasExpired())
        QThread::msleep(2);
    const std::optional<QImage> cached = m_cache.image(key);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), QSize(256, 192));

    // Waited for only now, after the image was seen in the cache, and it must deliver that same
    // image.
    const LoadResult image = blockingWait(std::move(request));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->cacheKey(), cached->cacheKey());
}

// The sized requests are not answered by the 640 image cached under the bare key, since sized
// lookups are exact. That makes three decodes for three keys.
TEST_F(ThumbnailLoaderTest, different_sizes_of_one_file_decode_independently) {
    const Uuid asset = Uuid::create();
    writeThumbnail(asset, QSize(640, 480));

    // The bare key first: asked later, it would be answered by the largest size cached.
    EXPECT_EQ(load(asset, false, 0, false)->size(), QSize(640, 480));
    EXPECT_EQ(load(asset, false, 128, false)->size(), QSize(128, 96));
    EXPECT_EQ(load(asset, false, 256, false)->size(), QSize(256, 192));
    EXPECT_EQ(m_decoder.calls(), 3);
}

// A failure is not remembered: the two failed requests each reach the decoder, and the third call
// is the one that succeeds after the file is written.
TEST_F(ThumbnailLoaderTest, a_missing_file_gives_none_caches_nothing_and_is_tried_again) {
    const Uuid asset = Uuid::create();

    EXPECT_EQ(load(asset, false, 256, false), std::nullopt);
    EXPECT_EQ(load(asset, true, 0, false), std::nullopt);
    EXPECT_EQ(m_cache.image(asset.toString() + "_s256"), std::nullopt);
    EXPECT_EQ(m_cache.totalCost(), 0);
    EXPECT_EQ(m_decoder.calls(), 2);

    // No decode was left registered for the key: once the file exists, the next request reads it.
    writeThumbnail(asset, QSize(400, 400));
    const LoadResult found = load(asset, false, 256, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(256, 256));
    EXPECT_EQ(m_decoder.calls(), 3);
}

// The file exists and can be opened, so the failure comes from its contents, unlike in the test
// above.
TEST_F(ThumbnailLoaderTest, a_file_that_is_no_image_gives_none) {
    const Uuid asset = Uuid::create();
    QFile file(ThumbnailFiles::smallFilePath(m_dir.path(), asset));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a jpeg");
    file.close();

    EXPECT_EQ(load(asset, false, 256, false), std::nullopt);
    EXPECT_EQ(m_cache.totalCost(), 0);
}

// With an empty folder path the loader must give up before it calls the decoder, hence the count
// of zero.
TEST_F(ThumbnailLoaderTest, without_a_thumbnails_folder_nothing_is_read) {
    EXPECT_EQ(blockingWait(m_loader.loadThumbnail(Uuid::create(), QString(), false, 256, false)),
              std::nullopt);
    EXPECT_EQ(m_decoder.calls(), 0);
}

class ThumbnailLoaderVideoTest : public test::VideoFixtureTest {};

TEST_F(ThumbnailLoaderVideoTest, loads_the_poster_frame_written_for_a_video) {
    const QString video = path(QStringLiteral("clip.mp4"));
    // Half of the clip is black: 0.4 seconds at 25 frames per second make ten black frames,
    // followed by ten frames of a test pattern. A poster taken from the very start would be blank.
    ASSERT_TRUE(
        test::writeTestVideo(video, QStringLiteral("color=c=black:size=160x90:rate=25:duration=0.4[b];"
                                                   "testsrc=size=160x90:rate=25:duration=0.4[t];"
                                                   "[b][t]concat=n=2")));
    QTemporaryDir thumbnails;
    ASSERT_TRUE(thumbnails.isValid());
    Asset asset;
    asset.id = Uuid::create();
    asset.fileType = FileType::video;
    asset.width = 160;
    asset.height = 90;
    // Generator and loader meet only through the folder and the asset id, so this also checks that
    // they agree on the file's path.
    ThumbnailGenerator::generateThumbnails(asset, video, thumbnails.path(), ThumbnailQuality::high, false);

    ThumbnailCache cache(64 << 20);
    // No decoder is passed, so the loader uses its default one.
    ThumbnailLoader loader(cache);
    const LoadResult poster =
        blockingWait(loader.loadThumbnail(asset.id, thumbnails.path(), false, 128, false));

    ASSERT_TRUE(poster);
    // 128 is already a multiple of 64, and 160 by 90 scaled to that width is 72 high.
    EXPECT_EQ(poster->size(), QSize(128, 72));
    EXPECT_FALSE(isBlankImage(*poster)); // the black opening was passed over
    EXPECT_TRUE(cache.image(asset.id.toString() + "_s128"));
}

} // namespace
