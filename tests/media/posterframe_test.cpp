/*
 * Checks the choice of a still picture to stand for a video, from the list of times worth trying,
 * through the judgement of whether a picture is blank, to the extraction from a real file. The
 * first two are driven by tables of cases, using plain numbers and painted images, so they need no
 * video. The extraction tests first write a short clip from an ffmpeg filter description and stop
 * if that fails, then compare the frame's size and blankness, or its pixels across threads.
 */
#include "media/posterframe.h"
#include "platform/poolrun.h"

#include "support/ffmpegtool.h"

#include <QFuture>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tarvel;
using tarvel::test::writeTestVideo;

namespace {

// One row of the table: a duration in seconds, whether it is flagged invalid, and the times
// expected for it. The order of `expected` counts, and it is not sorted: for 100 s the time 1
// comes last, after 90.
struct CandidateCase {
    double duration;
    bool invalid;
    QList<double> expected;
};

class PosterFrameCandidateTimesTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(PosterFrameCandidateTimesTest, lists_distinct_times_inside_the_video) {
    const QList<double> times = posterFrameCandidateTimes(GetParam().duration, GetParam().invalid);
    // Stops the test on a length mismatch, since the loop below indexes `expected` by positions in
    // `times`.
    ASSERT_EQ(times.size(), GetParam().expected.size()) << ::testing::PrintToString(times.toVector());
    for (qsizetype i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], GetParam().expected[i], 1e-9) << "at index " << i;
}

// A usable duration gives times in proportion to it, so 2% of 100 s is 2, and a time already
// listed is not repeated. A video of 5 ms is shorter than the 10 ms margin at its end and keeps
// just 0. A duration that is zero, negative or flagged invalid gives four fixed times instead.
INSTANTIATE_TEST_SUITE_P(
    Durations, PosterFrameCandidateTimesTest,
    ::testing::Values(CandidateCase{10, false, {0, 0.2, 0.5, 1.0, 2.0, 3.3, 5.0, 7.5, 9.0}},
                      CandidateCase{100, false, {0, 2, 5, 10, 20, 33, 50, 75, 90, 1}},
                      CandidateCase{2, false, {0, 0.04, 0.1, 0.2, 0.4, 0.66, 1.0, 1.5, 1.8, 0.3, 0.5}},
                      CandidateCase{0.005, false, {0}},
                      // The last candidates are clamped to 10 ms before the end.
                      CandidateCase{1, false, {0, 0.02, 0.05, 0.1, 0.2, 0.33, 0.5, 0.75, 0.9, 0.15, 0.25}},
                      CandidateCase{
                          0.5, false, {0, 0.01, 0.025, 0.05, 0.1, 0.165, 0.25, 0.375, 0.45, 0.075, 0.125}},
                      // 0.4 ms rounds to the 0 already listed; 15 and 18 ms clamp to the 10 ms listed.
                      CandidateCase{0.02, false, {0, 0.001, 0.002, 0.004, 0.0066, 0.01, 0.003, 0.005}},
                      CandidateCase{10, true, {0, 0.2, 0.5, 1.0}},
                      CandidateCase{0, false, {0, 0.2, 0.5, 1.0}},
                      CandidateCase{-3, false, {0, 0.2, 0.5, 1.0}}));

QImage filled(QColor colour, QSize size = QSize(320, 180)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage halves(QColor left, QColor right) {
    QImage image = filled(left);
    // The split at x = 160 relies on the default 320 by 180 size of `filled`. The temporary
    // painter ends with this statement, so the image is no longer being painted when it is
    // returned.
    QPainter(&image).fillRect(QRect(160, 0, 160, 180), right);
    return image;
}

// Horizontal bands of two greys whose lumas lie `range` apart around mid-grey.
QImage bands(double range) {
    // For a range of 0.08 the greys are 117 and 138, 21 levels apart; for 0.04 they are 122 and
    // 133, 11 apart. The table below expects the first pair to count as a picture and the second
    // as blank.
    const int low = qRound(127.5 - range * 255 / 2);
    const int high = qRound(127.5 + range * 255 / 2);
    QImage image = filled(QColor(low, low, low), QSize(96, 96));
    QPainter(&image).fillRect(QRect(0, 48, 96, 48), QColor(high, high, high));
    return image;
}

struct BlankCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    QImage image;
    bool blank;
};

class BlankImageTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankImageTest, judges_uniform_black_and_white_images_blank) {
    EXPECT_EQ(isBlankImage(GetParam().image), GetParam().blank);
}

// Blankness follows from how little the picture varies, not from its being dark or light: plain
// red and mid-grey are blank, while black beside a grey of 30 is not. A null image is not blank.
INSTANTIATE_TEST_SUITE_P(
    Images, BlankImageTest,
    ::testing::Values(BlankCase{"black", filled(Qt::black), true},
                      BlankCase{"white", filled(Qt::white), true},
                      BlankCase{"mid_grey", filled(QColor(128, 128, 128)), true},
                      BlankCase{"near_black", filled(QColor(12, 12, 12)), true},
                      BlankCase{"near_white", filled(QColor(245, 245, 245)), true},
                      BlankCase{"black_and_white_halves", halves(Qt::black, Qt::white), false},
                      BlankCase{"black_and_dark_grey_halves", halves(Qt::black, QColor(30, 30, 30)), false},
                      BlankCase{"grey_range_0_08", bands(0.08), false},
                      BlankCase{"grey_range_0_04", bands(0.04), true},
                      BlankCase{"saturated_red", filled(Qt::red), true},
                      BlankCase{"tiny_single_pixel", filled(Qt::black, QSize(1, 1)), true},
                      BlankCase{"null_image", QImage(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VideoExtensionsTest, are_the_six_video_extensions_in_order) {
    EXPECT_EQ(videoExtensions(), QStringList({"mp4", "mov", "m4v", "webm", "mkv", "avi"}));
}

using PosterFrameTest = tarvel::test::VideoFixtureTest;

// The clip is black for its first second and a test pattern for the next. Of the times listed
// above for 2 s, those from 0 to 0.66 fall in the black part and 1.0 is the first past it. The
// large bound also shows that a small frame is not enlarged.
TEST_F(PosterFrameTest, skips_black_opening_frames) {
    const QString file = path(QStringLiteral("fade-in.mp4"));
    ASSERT_TRUE(
        writeTestVideo(file, QStringLiteral("color=c=black:size=320x180:rate=25:duration=1[b];"
                                            "testsrc=size=320x180:rate=25:duration=1[t];[b][t]concat=n=2")));

    const std::optional<QImage> frame = extractVideoPosterFrame(file, QSize(1200, 1200));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(320, 180));
    EXPECT_FALSE(isBlankImage(*frame));
}

TEST_F(PosterFrameTest, all_blank_video_gives_its_first_frame) {
    const QString file = path(QStringLiteral("black.mp4"));
    ASSERT_TRUE(writeTestVideo(file, QStringLiteral("color=c=black:size=320x180:rate=25:duration=1")));

    const std::optional<QImage> frame = extractVideoPosterFrame(file, QSize(100, 100));
    ASSERT_TRUE(frame);
    // Fitting 320 by 180 into a width of 100 gives a height of 56.25, rounded to 56.
    EXPECT_EQ(frame->size(), QSize(100, 56));
    EXPECT_TRUE(isBlankImage(*frame));
}

TEST_F(PosterFrameTest, runs_on_several_threads_at_once) {
    const QString file = path(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(writeTestVideo(file, QStringLiteral("testsrc=size=320x180:rate=25:duration=1")));
    const std::optional<QImage> expected = extractVideoPosterFrame(file, QSize(200, 200));
    ASSERT_TRUE(expected);

    QList<QFuture<std::optional<QImage>>> runs;
    for (int i = 0; i < 6; ++i)
        runs.append(runOnPool([file] { return extractVideoPosterFrame(file, QSize(200, 200)); }));
    // Asking for a result waits for that run to finish, and a mismatch does not end the loop, so
    // all six are waited for.
    for (QFuture<std::optional<QImage>> &run : runs)
        EXPECT_EQ(run.result(), expected);
}

TEST_F(PosterFrameTest, unreadable_video_gives_none) {
    EXPECT_FALSE(extractVideoPosterFrame(path(QStringLiteral("missing.mp4")), QSize(1200, 1200)));
}

} // namespace
