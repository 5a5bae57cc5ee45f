/*
 * Checks VideoFile against short clips made with FFmpeg while the tests run: the size and duration
 * it probes, the frames it returns, and the files it must refuse. Pictures are judged by the
 * colour of a few pixels, so a colour stands for a moment in time or for a side of the frame. The
 * codec cases run the same two tests on each container and share their encoded clips, while the
 * other tests write their own files under path().
 */
#include "media/videofile.h"

#include "support/ffmpegtool.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvel;
using tarvel::test::runFfmpeg;
using tarvel::test::writeTestVideo;

namespace {

// Bounds instead of exact values, because lossy coding shifts colours: (250, 6, 4) still counts as
// red. No pixel passes both this and isBlue, as one needs red above 180 and the other below 80.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}
bool isBlue(QRgb pixel) {
    return qBlue(pixel) > 180 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

// One second of red, then one second of blue: which colour a frame has tells which time it shows.
const QString redThenBlue = QStringLiteral("color=c=red:size=160x90:rate=25:duration=1[a];"
                                           "color=c=blue:size=160x90:rate=25:duration=1[b];[a][b]concat=n=2");

using VideoFileTest = tarvel::test::VideoFixtureTest;

// One encoding to test. The two H.264 cases have equal options and differ in the file name alone.
struct CodecCase {
    // Must be unique: it is the key under which the clip is reused and the source of the test's
    // name.
    const char *fileName;
    QStringList encoderOptions;
};

// Takes WithParamInterface and not TestWithParam, which would bring in ::testing::Test a second
// time beside the one from the fixture.
class VideoFileCodecTest : public VideoFileTest, public ::testing::WithParamInterface<CodecCase> {
protected:
    // Each codec's fixture is encoded once per run: encoding is most of these tests' time.
    static QString fixture(const CodecCase &codec) {
        // Static, so the directory outlives the single test and is removed when the program ends.
        static QTemporaryDir dir;
        const QString file = dir.filePath(QString::fromLatin1(codec.fileName));
        // The first test to need a clip writes it, and the next finds it by name. Failure is
        // returned as an empty string for the caller to assert on, since ASSERT macros do not work
        // in a function that returns a value.
        if (!QFileInfo::exists(file) && !writeTestVideo(file, redThenBlue, codec.encoderOptions))
            return {};
        return file;
    }
};

TEST_P(VideoFileCodecTest, probe_reads_size_and_duration) {
    const QString file = fixture(GetParam());
    ASSERT_FALSE(file.isEmpty());

    const MediaInfo info = VideoFile::probe(file);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 90);
    ASSERT_TRUE(info.duration.has_value());
    // The tolerance is just over one frame, which lasts 0.04 s at 25 frames a second.
    EXPECT_NEAR(*info.duration, 2.0, 0.05);
}

TEST_P(VideoFileCodecTest, frames_show_the_requested_time) {
    const QString file = fixture(GetParam());
    ASSERT_FALSE(file.isEmpty());
    Result<VideoFile> video = VideoFile::open(file);
    ASSERT_TRUE(video) << video.error().toStdString();

    // Later first, then back: every request seeks on its own.
    const std::optional<QImage> late = video->frameAt(1.5, {});
    // 0.2 s lies in the red second and 1.5 s in the blue one, both well away from the change at
    // 1.0 s. With {} as the size, the frame keeps its 160x90.
    const std::optional<QImage> early = video->frameAt(0.2, {});
    ASSERT_TRUE(late && early);
    EXPECT_EQ(late->size(), QSize(160, 90));
    EXPECT_TRUE(isBlue(late->pixel(80, 45)));
    EXPECT_TRUE(isRed(early->pixel(80, 45)));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoFileCodecTest,
    ::testing::Values(CodecCase{"h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
                      CodecCase{"mpeg4.avi", {"-c:v", "mpeg4", "-q:v", "3"}},
                      CodecCase{"vp9.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-b:v", "200k"}},
                      CodecCase{"h264.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}}),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores here, so h264.mp4 becomes
        // h264_mp4.
        return QString::fromLatin1(info.param.fileName).replace('.', '_').toStdString();
    });

TEST_F(VideoFileTest, frames_are_scaled_down_to_fit_but_never_up) {
    const QString file = path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(writeTestVideo(file, QStringLiteral("testsrc=size=160x90:rate=25:duration=1")));
    Result<VideoFile> video = VideoFile::open(file);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->hasPictureStream());

    // The tighter side decides: 80/160 is 0.5 and 80/90 is 0.89, so both sides are halved, giving
    // 80x45.
    EXPECT_EQ(video->frameAt(0, QSize(80, 80))->size(), QSize(80, 45));
    EXPECT_EQ(video->frameAt(0, QSize(1200, 1200))->size(), QSize(160, 90));
}

TEST_F(VideoFileTest, rotated_video_reports_and_returns_its_upright_size) {
    // Red on the left, blue on the right, stored landscape with a 90° counter-clockwise display matrix.
    const QString stored = path(QStringLiteral("stored.mp4"));
    const QString rotated = path(QStringLiteral("rotated.mp4"));
    ASSERT_TRUE(
        writeTestVideo(stored, QStringLiteral("color=c=red:size=80x90:rate=25:duration=1[l];"
                                              "color=c=blue:size=80x90:rate=25:duration=1[r];[l][r]hstack")));
    // Copies the stream without encoding it again: the pixels stay landscape, and only the
    // metadata tells that the picture is turned.
    ASSERT_TRUE(runFfmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated}));

    const MediaInfo info = VideoFile::probe(rotated);
    EXPECT_EQ(info.width, 90);
    EXPECT_EQ(info.height, 160);

    Result<VideoFile> video = VideoFile::open(rotated);
    ASSERT_TRUE(video);
    const std::optional<QImage> frame = video->frameAt(0.5, QSize(45, 45));
    ASSERT_TRUE(frame);
    // The box applies to the upright 90x160: 45/160 is 0.281, and 90 times that is 25.3, hence 25
    // wide.
    EXPECT_EQ(frame->size(), QSize(25, 45));
    // Turned counter-clockwise, the left (red) side ends at the bottom.
    EXPECT_TRUE(isBlue(frame->pixel(12, 5)));
    EXPECT_TRUE(isRed(frame->pixel(12, 40)));
}

TEST_F(VideoFileTest, file_without_video_track_has_no_size_but_its_duration) {
    const QString file = path(QStringLiteral("sound.mp4"));
    ASSERT_TRUE(writeTestVideo(file, QStringLiteral("sine=frequency=440:duration=1.5"), {"-c:a", "aac"}));

    const MediaInfo info = VideoFile::probe(file);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    ASSERT_TRUE(info.duration.has_value());
    // Looser than for video, because AAC stores sound in blocks of fixed length that need not end
    // at 1.5 s.
    EXPECT_NEAR(*info.duration, 1.5, 0.1);
    // Opening succeeds without a picture; only the request for a frame comes back empty.
    EXPECT_FALSE(VideoFile::open(file)->hasPictureStream());
    EXPECT_FALSE(VideoFile::open(file)->frameAt(0, {}).has_value());
}

TEST_F(VideoFileTest, unreadable_files_give_an_error_and_an_empty_probe) {
    const QString text = path(QStringLiteral("notes.mp4"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are not the frames you are looking for");
    // Writes out what QFile still buffers, before VideoFile reads the file.
    file.close();

    for (const QString &candidate : {text, path(QStringLiteral("missing.mp4"))}) {
        EXPECT_FALSE(VideoFile::open(candidate)) << candidate.toStdString();
        // probe returns a plain MediaInfo with no error, so a default one is how failure shows.
        EXPECT_EQ(VideoFile::probe(candidate), MediaInfo{}) << candidate.toStdString();
    }
}

TEST_F(VideoFileTest, list_files_posing_as_videos_do_not_open_what_they_name) {
    // The named video really exists beside the list, so a refusal cannot be put down to a missing
    // target.
    ASSERT_TRUE(
        writeTestVideo(path(QStringLiteral("real.mp4")), QStringLiteral("testsrc=size=160x90:duration=1")));
    // FFmpeg itself would follow both to real.mp4 (or to any URL written in its place).
    const QList<QByteArray> lists{"ffconcat version 1.0\nfile 'real.mp4'\n",
                                  "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1,\nreal.mp4\n#EXT-X-ENDLIST\n"};
    for (const QByteArray &content : lists) {
        QFile file(path(QStringLiteral("list.mp4")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        EXPECT_FALSE(VideoFile::open(file.fileName())) << content.constData();
        EXPECT_EQ(VideoFile::probe(file.fileName()), MediaInfo{}) << content.constData();
    }
}

} // namespace
