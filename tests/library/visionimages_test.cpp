/*
 * Checks the naming of stored thumbnails and the making of temporary poster images for the vision
 * model. The thumbnail tests work on paths alone, while the fixture tests turn a generated video,
 * or a file that is no video, into a call of makeVisionTempImage and inspect what lands in the
 * temporary directory.
 */
#include "library/visionimages.h"

#include "support/ffmpegtool.h"
#include "support/qtprinters.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tarvel;
using tarvel::test::writeTestVideo;

namespace {

const Uuid assetId = *Uuid::parse(u"0f8fad5b-d9cb-469f-a165-70867728950e");

TEST(VisionImagesTest, names_the_small_thumbnail_whether_or_not_it_exists) {
    // The directory does not exist, so the name has to come from the path and the id alone. The id
    // was parsed from lower case but is written in upper case.
    EXPECT_EQ(VisionImages::thumbnailPath(QStringLiteral("/nowhere/Library/Thumbnails"), assetId),
              "/nowhere/Library/Thumbnails/0F8FAD5B-D9CB-469F-A165-70867728950E.jpg");
}

TEST(VisionImagesTest, names_nothing_without_an_open_library) {
    EXPECT_FALSE(VisionImages::thumbnailPath(std::nullopt, assetId));
}

class VisionTempImageTest : public tarvel::test::VideoFixtureTest {};

TEST_F(VisionTempImageTest, writes_a_new_poster_frame_jpeg_within_1600_on_every_call) {
    const QString video = path("clip.mp4");
    ASSERT_TRUE(writeTestVideo(video, "testsrc=size=2000x1000:rate=2:duration=1"));
    const QString temporary = path("tmp");
    ASSERT_TRUE(QDir().mkdir(temporary));

    const std::optional<QString> first = VisionImages::makeVisionTempImage(video, assetId, temporary);
    const std::optional<QString> second = VisionImages::makeVisionTempImage(video, assetId, temporary);

    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    const QRegularExpression name(
        QStringLiteral("^tarvel-vision-0F8FAD5B-D9CB-469F-A165-70867728950E-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{"
                       "4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"));
    EXPECT_TRUE(name.match(QFileInfo(*first).fileName()).hasMatch()) << first->toStdString();
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(temporary).absoluteFilePath());
    QImageReader reader(*first);
    EXPECT_EQ(reader.format(), "jpeg");
    // The longer side is brought down to 1600 and the ratio kept: 2000x1000 times 0.8 gives
    // 1600x800.
    EXPECT_EQ(reader.size(), QSize(1600, 800));
}

TEST_F(VisionTempImageTest, a_video_without_frames_gives_nothing_and_leaves_no_file) {
    const QString video = path("broken.mov");
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no video in here");
    file.close();

    // The temporary directory is the one holding the source, so a leftover JPEG would show up
    // beside broken.mov in the listing.
    EXPECT_FALSE(VisionImages::makeVisionTempImage(video, assetId, m_dir.path()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"broken.mov"});
}

} // namespace
