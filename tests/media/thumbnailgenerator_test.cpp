/*
 * Checks how thumbnails are scaled, named, sized and written, from the pure calculations up to
 * whole files on disk. The first tests call the scaling and naming functions directly; the later
 * ones write a source file into a temporary folder, run the generator on it and read back what it
 * left there. An asset ties the two sides together: its id gives the names of the files to look
 * for, and its stored size, not the picture's own, decides whether the picture counts as tall. The
 * generator reports nothing to its caller, so the tests judge it by the files, their pixels and
 * the lines it prints. The folder for thumbnails must exist before the generator runs.
 */
#include "media/heiffunctions.h"
#include "media/imageencoder.h"
#include "media/thumbnailfiles.h"
#include "media/thumbnailgenerator.h"

#include "support/imagefixtures.h"
#include "platform/consolecapture.h"
#include "support/ffmpegtool.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace tarvel;
using namespace tarvel::test;

namespace {

// The id is new at each call, so no two assets share thumbnail paths. The size is only what the
// asset claims: it need not agree with the picture a test writes, and some tests rely on that.
Asset assetOfSize(qint64 width, qint64 height) {
    Asset asset;
    asset.id = Uuid::create();
    asset.width = width;
    asset.height = height;
    return asset;
}

// The shorter side is cut off, not rounded: 1000 x 1200 / 3001 is 399.87 and becomes 399.
TEST(ScaleImageToFitTest, reduces_to_the_longer_side_with_truncated_sides) {
    EXPECT_EQ(scaleImageToFit(flatImage(QSize(4000, 1000), Qt::red), 1200).size(), QSize(1200, 300));
    EXPECT_EQ(scaleImageToFit(flatImage(QSize(1000, 3001), Qt::red), 1200).size(), QSize(399, 1200));
}

// Equal cache keys mean the same image data is handed back. Comparing sizes would not notice a
// needless rescaling to the same 1200 x 1200.
TEST(ScaleImageToFitTest, returns_an_image_that_fits_as_it_is) {
    const QImage image = flatImage(QSize(1200, 1200), Qt::red);
    EXPECT_EQ(scaleImageToFit(image, 1200).cacheKey(), image.cacheKey());
}

// 1 x 1200 / 5000 is 0.24, which truncates to a height of 0; a limit of 0 takes both sides to 0.
// The result is a null image, so callers have to check for it.
TEST(ScaleImageToFitTest, gives_no_image_when_a_side_would_vanish) {
    EXPECT_TRUE(scaleImageToFit(flatImage(QSize(5000, 1), Qt::red), 1200).isNull());
    EXPECT_TRUE(scaleImageToFit(flatImage(QSize(50, 50), Qt::red), 0).isNull());
}

// The id is parsed from lower case on purpose: on a file system that tells case apart, a name in
// the other case would be a different file.
TEST(ThumbnailFilesTest, names_files_after_the_upper_case_asset_id) {
    const Uuid id = *Uuid::parse(u"0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(ThumbnailFiles::smallFilePath("/lib/Thumbnails", id),
              "/lib/Thumbnails/0F8FAD5B-D9CB-469F-A165-70867728950E.jpg");
    EXPECT_EQ(ThumbnailFiles::largeFilePath("/lib/Thumbnails", id),
              "/lib/Thumbnails/0F8FAD5B-D9CB-469F-A165-70867728950E_full.jpg");
}

// The bound itself is not tall: 399 / 1000 is, 400 / 1000 is not. A width of 0 would give a ratio
// of 0, below the bound, and a height of 0 has no ratio, so sizes with a missing side need an
// answer of their own: not tall.
TEST(ThumbnailFilesTest, an_image_is_tall_below_a_ratio_of_0_4) {
    EXPECT_TRUE(ThumbnailFiles::isTall(600, 3000));
    EXPECT_TRUE(ThumbnailFiles::isTall(1170, 8000));
    EXPECT_TRUE(ThumbnailFiles::isTall(399, 1000));
    EXPECT_FALSE(ThumbnailFiles::isTall(400, 1000));
    EXPECT_FALSE(ThumbnailFiles::isTall(3000, 2000));
    EXPECT_FALSE(ThumbnailFiles::isTall(0, 1000));
    EXPECT_FALSE(ThumbnailFiles::isTall(100, 0));
    EXPECT_FALSE(ThumbnailFiles::isTall(0, 0));
}

// `expected` is a limit for the longer side, which in a tall image is the height, although the
// quality sets the width.
struct TallSizeCase {
    qint64 width;
    qint64 height;
    ThumbnailQuality quality;
    qint64 expected;
};

class TallSizeTest : public ::testing::TestWithParam<TallSizeCase> {};

// The limit is height x quality width / width, truncated, where the expected values give widths of
// 400, 800, 1200 and 1600 from low to ultra. 600 x 3000 at low gives 3000 x 400 / 600 = 2000; 1170
// x 8000 gives 2735.04, so 2735. 500 x 1300 at low would give 1040 and is raised to 1200. The
// limit may exceed the image's own height, as 8000 does for 3000 rows.
TEST_P(TallSizeTest, makes_the_width_the_quality_size_but_never_less_than_1200) {
    const TallSizeCase &tall = GetParam();
    EXPECT_EQ(ThumbnailFiles::tallMaxPixelSize(tall.width, tall.height, tall.quality), tall.expected);
}

INSTANTIATE_TEST_SUITE_P(Qualities, TallSizeTest,
                         ::testing::Values(TallSizeCase{600, 3000, ThumbnailQuality::low, 2000},
                                           TallSizeCase{600, 3000, ThumbnailQuality::medium, 4000},
                                           TallSizeCase{600, 3000, ThumbnailQuality::high, 6000},
                                           TallSizeCase{600, 3000, ThumbnailQuality::ultra, 8000},
                                           TallSizeCase{500, 1300, ThumbnailQuality::low, 1200},
                                           TallSizeCase{1170, 8000, ThumbnailQuality::low, 2735},
                                           TallSizeCase{1170, 8000, ThumbnailQuality::ultra, 10940}));

class ThumbnailGeneratorTest : public ::testing::Test {
protected:
    // The generator does not create the folder, so without this step it would write nothing. A
    // failed ASSERT here keeps the test's body from running.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("Thumbnails"));
    }

    QString thumbnails() const { return m_dir.filePath("Thumbnails"); }

    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value; a
    // failed write is recorded and the test goes on with the path.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    QString smallFile(const Asset &asset) const {
        return ThumbnailFiles::smallFilePath(thumbnails(), asset.id);
    }
    QString largeFile(const Asset &asset) const {
        return ThumbnailFiles::largeFilePath(thumbnails(), asset.id);
    }

    // Gives the invalid QSize() both for a missing file and for one that is not a JPEG. A case
    // that expects no large thumbnail holds the same value, so one comparison serves both
    // outcomes.
    static QSize jpegSize(const QString &path) {
        QImageReader reader(path);
        return reader.format() == "jpeg" ? reader.size() : QSize();
    }

    // Removes the folder with the sources and thumbnails in it when the test ends.
    QTemporaryDir m_dir;
};

struct ThumbnailCase {
    QSize size;
    ThumbnailQuality quality;
    QSize small;
    QSize large; // empty: no large thumbnail
};

class ThumbnailSizeTest : public ThumbnailGeneratorTest,
                          public ::testing::WithParamInterface<ThumbnailCase> {};

// The asset's stored size agrees with the picture here, so the table tests the sizes alone. The
// count of entries would also show a file left behind under another name.
TEST_P(ThumbnailSizeTest, writes_the_files_of_the_size_table) {
    const ThumbnailCase &thumbnail = GetParam();
    const Asset asset = assetOfSize(thumbnail.size.width(), thumbnail.size.height());
    const QString file = write("image.png", encoded(flatImage(thumbnail.size, Qt::darkCyan), "png"));

    ThumbnailGenerator::generateThumbnails(asset, file, thumbnails(), thumbnail.quality, false);

    EXPECT_EQ(jpegSize(smallFile(asset)), thumbnail.small);
    EXPECT_EQ(jpegSize(largeFile(asset)), thumbnail.large);
    EXPECT_EQ(QDir(thumbnails()).count(), thumbnail.large.isValid() ? 4u : 3u); // with "." and ".."
}

// A tall image's small file is made from at most 2000 rows: 1170 x 2000 is reduced to 702 x 1200.
// With 500 x 1300 all rows are used, and the width of 461.5 is truncated to 461 in the small file
// but rounded to 462 in the large one. At high, 1170 x 8000 has a limit of 8205, above its own
// height, so it keeps its size. 400 x 1000 lies exactly on the ratio of 0.4 and gets no large
// file.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThumbnailSizeTest,
    ::testing::Values(
        // Ordinary images: one small file within 1200, never enlarged; the quality does not matter.
        ThumbnailCase{QSize(3000, 2000), ThumbnailQuality::ultra, QSize(1200, 800), QSize()},
        ThumbnailCase{QSize(800, 600), ThumbnailQuality::high, QSize(800, 600), QSize()},
        ThumbnailCase{QSize(400, 1000), ThumbnailQuality::low, QSize(400, 1000), QSize()},
        ThumbnailCase{QSize(800, 2000), ThumbnailQuality::low, QSize(480, 1200), QSize()},
        // Tall images: the small file shows the top 2000 rows, the large one the whole image.
        ThumbnailCase{QSize(600, 3000), ThumbnailQuality::high, QSize(360, 1200), QSize(600, 3000)},
        ThumbnailCase{QSize(600, 3000), ThumbnailQuality::low, QSize(360, 1200), QSize(400, 2000)},
        ThumbnailCase{QSize(500, 1300), ThumbnailQuality::low, QSize(461, 1200), QSize(462, 1200)},
        ThumbnailCase{QSize(300, 1000), ThumbnailQuality::high, QSize(300, 1000), QSize(300, 1000)},
        // A phone's full-page screenshot; from high on it is shown whole.
        ThumbnailCase{QSize(1170, 8000), ThumbnailQuality::low, QSize(702, 1200), QSize(400, 2735)},
        ThumbnailCase{QSize(1170, 8000), ThumbnailQuality::medium, QSize(702, 1200), QSize(800, 5470)},
        ThumbnailCase{QSize(1170, 8000), ThumbnailQuality::high, QSize(702, 1200), QSize(1170, 8000)}));

TEST_F(ThumbnailGeneratorTest, the_small_file_of_a_tall_image_shows_its_top) {
    QImage page = flatImage(QSize(600, 3000), Qt::white);
    // The temporary painter is destroyed at the end of the statement, so painting is finished
    // before the image is encoded.
    QPainter(&page).fillRect(QRect(0, 0, 600, 100), Qt::red);
    const Asset asset = assetOfSize(600, 3000);

    ThumbnailGenerator::generateThumbnails(asset, write("page.png", encoded(page, "png")), thumbnails(),
                                           ThumbnailQuality::high, false);

    const QImage small(smallFile(asset));
    const QImage large(largeFile(asset));
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_TRUE(closeTo(small.pixel(180, 10), Qt::red)); // 100 of 2000 rows: the top 60 of 1200
    EXPECT_TRUE(closeTo(small.pixel(180, 80), Qt::white));
    // At high the limit is 6000, so the large file keeps 600 x 3000 and its pixels have the
    // source's coordinates. Row 2900 lies below the rows the small file shows.
    EXPECT_TRUE(closeTo(large.pixel(300, 50), Qt::red));
    EXPECT_TRUE(closeTo(large.pixel(300, 2900), Qt::white));
}

// By its pixels, 300 x 1500 would be tall; the stored 0 x 0 decides otherwise. The small file
// would be 240 x 1200 either way, as 1500 rows fit within the top 2000, so only the missing large
// file tells the difference.
TEST_F(ThumbnailGeneratorTest, an_asset_whose_stored_height_is_0_is_never_tall) {
    const Asset asset = assetOfSize(0, 0);

    ThumbnailGenerator::generateThumbnails(asset,
                                           write("odd.png", encoded(busyImage(QSize(300, 1500)), "png")),
                                           thumbnails(), ThumbnailQuality::high, false);

    EXPECT_EQ(jpegSize(smallFile(asset)), QSize(240, 1200));
    EXPECT_FALSE(QFileInfo::exists(largeFile(asset)));
}

// Orientation 6 is shown turned a quarter clockwise, so the stored top left corner ends up top
// right. 2000 x 1000 becomes 1000 x 2000, then 600 x 1200, and the red square of 300 shrinks to
// 180 pixels, covering x from 420 on. The asset keeps the stored, unturned size.
TEST_F(ThumbnailGeneratorTest, a_turned_photo_gets_an_upright_thumbnail) {
    QImage stored = flatImage(QSize(2000, 1000), Qt::blue);
    QPainter(&stored).fillRect(QRect(0, 0, 300, 300), Qt::red);
    const Asset asset = assetOfSize(2000, 1000);

    ThumbnailGenerator::generateThumbnails(asset, write("photo.jpg", jpegWithOrientation(stored, 6)),
                                           thumbnails(), ThumbnailQuality::high, false);

    const QImage small(smallFile(asset));
    ASSERT_EQ(small.size(), QSize(600, 1200));
    EXPECT_TRUE(closeTo(small.pixel(580, 20), Qt::red));
    EXPECT_TRUE(closeTo(small.pixel(20, 20), Qt::blue));
}

// The frames differ in colour, so a thumbnail taken from the second one would be red.
TEST_F(ThumbnailGeneratorTest, a_gif_gets_the_thumbnail_of_its_first_frame) {
    const Asset asset = assetOfSize(40, 30);
    const QString file =
        write("anim.gif", gif({flatImage(QSize(40, 30), Qt::green), flatImage(QSize(40, 30), Qt::red)}, 10));

    ThumbnailGenerator::generateThumbnails(asset, file, thumbnails(), ThumbnailQuality::high, false);

    const QImage small(smallFile(asset));
    ASSERT_EQ(small.size(), QSize(40, 30));
    EXPECT_TRUE(closeTo(small.pixel(20, 15), Qt::green));
}

// The encoder is needed only to make the source file, so its absence skips the test instead of
// failing it.
TEST_F(ThumbnailGeneratorTest, a_heic_photo_gets_a_thumbnail) {
    if (!HeifFunctions::loaded()->heif_have_encoder_for_format(heif_compression_HEVC))
        SKIP_WITHOUT_TOOL("libheif's HEVC encoder, to make the fixture");
    const Result<QByteArray> heic =
        ImageEncoder::encodeHeic(flatImage(QSize(1600, 1200), QColor(240, 150, 20)), 0.8);
    ASSERT_TRUE(heic);
    const Asset asset = assetOfSize(1600, 1200);

    ThumbnailGenerator::generateThumbnails(asset, write("photo.heic", *heic), thumbnails(),
                                           ThumbnailQuality::high, false);

    const QImage small(smallFile(asset));
    ASSERT_EQ(small.size(), QSize(1200, 900));
    EXPECT_TRUE(closeTo(small.pixel(600, 450), QColor(240, 150, 20)));
}

// JPEG has no alpha, and Qt::transparent is black with an alpha of 0: merely dropping the alpha
// would turn the background black. The picture fits within 1200, so the pixels checked have the
// source's coordinates.
TEST_F(ThumbnailGeneratorTest, transparency_is_laid_onto_white) {
    QImage logo = flatImage(QSize(100, 100), Qt::transparent, QImage::Format_ARGB32);
    QPainter(&logo).fillRect(QRect(40, 40, 20, 20), Qt::black);
    const Asset asset = assetOfSize(100, 100);

    ThumbnailGenerator::generateThumbnails(asset, write("logo.png", encoded(logo, "png")), thumbnails(),
                                           ThumbnailQuality::high, false);

    const QImage small(smallFile(asset));
    ASSERT_FALSE(small.isNull());
    EXPECT_TRUE(closeTo(small.pixel(5, 5), Qt::white));
    EXPECT_TRUE(closeTo(small.pixel(50, 50), Qt::black));
}

// The existing small file stops the whole run, not just its own writing: this tall image would
// otherwise get a large file. What the file holds does not matter, as these bytes are no image.
TEST_F(ThumbnailGeneratorTest, import_never_replaces_an_existing_thumbnail) {
    const Asset asset = assetOfSize(600, 3000);
    const QString file = write("page.png", encoded(busyImage(QSize(600, 3000)), "png"));
    ASSERT_TRUE(writeBytes(smallFile(asset), "earlier small"));

    ThumbnailGenerator::generateThumbnails(asset, file, thumbnails(), ThumbnailQuality::high, false);

    EXPECT_EQ(readBytes(smallFile(asset)), "earlier small");
    EXPECT_FALSE(QFileInfo::exists(largeFile(asset)));
}

// An 800 x 600 image gets no large file, so nothing would write over the earlier one; it goes only
// because both are removed before the new small file is made.
TEST_F(ThumbnailGeneratorTest, overwriting_removes_both_files_first) {
    const Asset asset = assetOfSize(800, 600);
    const QString file = write("photo.png", encoded(busyImage(QSize(800, 600)), "png"));
    ASSERT_TRUE(writeBytes(smallFile(asset), "earlier small"));
    ASSERT_TRUE(writeBytes(largeFile(asset), "earlier large"));

    ThumbnailGenerator::generateThumbnails(asset, file, thumbnails(), ThumbnailQuality::high, true);

    EXPECT_EQ(jpegSize(smallFile(asset)), QSize(800, 600));
    EXPECT_FALSE(QFileInfo::exists(largeFile(asset))); // no longer a tall image's
}

// The count of 2 is "." and ".." alone. Unlike a video that fails, these files leave no line on
// the console; the capture has to start before the calls to see one.
TEST_F(ThumbnailGeneratorTest, a_file_that_cannot_be_read_gets_no_thumbnail_and_no_message) {
    const Asset asset = assetOfSize(100, 100);
    ConsoleCapture console;

    ThumbnailGenerator::generateThumbnails(asset, write("broken.png", "no image here"), thumbnails(),
                                           ThumbnailQuality::high, false);
    ThumbnailGenerator::generateThumbnails(asset, write("document.pdf", "%PDF-1.4"), thumbnails(),
                                           ThumbnailQuality::high, false);

    EXPECT_EQ(QDir(thumbnails()).count(), 2u);
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST_F(ThumbnailGeneratorTest, without_a_thumbnails_folder_nothing_is_written_or_created) {
    const Asset asset = assetOfSize(800, 600);
    const QString missing = m_dir.filePath("NoThumbnails");

    ThumbnailGenerator::generateThumbnails(asset,
                                           write("photo.png", encoded(busyImage(QSize(800, 600)), "png")),
                                           missing, ThumbnailQuality::high, false);

    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The upper-case extension still makes the file a video, and the line gives the file's name
// without its folder.
TEST_F(ThumbnailGeneratorTest, a_video_without_frames_prints_the_failure_line) {
    const Asset asset = assetOfSize(0, 0);
    ConsoleCapture console;

    ThumbnailGenerator::generateThumbnails(asset, write("clip.MP4", "not a video"), thumbnails(),
                                           ThumbnailQuality::high, false);

    EXPECT_EQ(console.lines(), QStringList{"⚠️ Failed to generate video thumbnail from clip.MP4"});
    EXPECT_FALSE(QFileInfo::exists(smallFile(asset)));
}

// Built on another fixture than the image tests, so the test makes its Thumbnails folder itself.
class VideoThumbnailTest : public VideoFixtureTest {};

// 720 x 1200 / 1280 gives the height of 675; the ultra quality does not raise the 1200. The
// capture starts after the fixture video is made, so the one line expected is the generator's,
// naming the thumbnail and not the video.
TEST_F(VideoThumbnailTest, a_video_gets_a_poster_frame_within_1200_and_no_large_file) {
    const QString video = path("clip.mp4");
    ASSERT_TRUE(writeTestVideo(video, "testsrc=size=1280x720:rate=5:duration=1"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Thumbnails"));
    const QString thumbnails = path("Thumbnails");
    const Asset asset = assetOfSize(1280, 720);
    ConsoleCapture console;

    ThumbnailGenerator::generateThumbnails(asset, video, thumbnails, ThumbnailQuality::ultra, false);

    const QString small = ThumbnailFiles::smallFilePath(thumbnails, asset.id);
    EXPECT_EQ(QImageReader(small).size(), QSize(1200, 675));
    EXPECT_FALSE(QFileInfo::exists(ThumbnailFiles::largeFilePath(thumbnails, asset.id)));
    EXPECT_EQ(console.lines(), QStringList{"✅ Generated video thumbnail: " + QFileInfo(small).fileName()});
}

} // namespace
