/*
 * Feeds generated images to prepareVisionImage as encoded bytes and judges it by whether a result
 * comes back, what its bytes hold and what was printed meanwhile. The table covers scaling and
 * cropping of PNG input; later tests cover unreadable input, the size limit of the JPEG and
 * formats that must be converted. Where printed lines matter, a ConsoleCapture is created before
 * the call.
 */
#include "support/imagefixtures.h"
#include "platform/consolecapture.h"
#include "support/qtprinters.h"
#include "services/visionimagepreparation.h"
#include "media/imageencoder.h"
#include "support/heicfixture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Asks the reader for the size instead of decoding the image, with auto-transform off, so the
// result is the stored width and height and not one turned by orientation metadata. Bytes with no
// readable size give an invalid QSize, which fails the comparisons below.
QSize sizeOf(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.size();
}

struct PreparationCase {
    const char *name;
    QSize source;
    bool optimized;
    QSize result;
    const char *line; // the "Optimize" line, empty when none is printed
};

class VisionImagePreparationTest : public ::testing::TestWithParam<PreparationCase> {};

TEST_P(VisionImagePreparationTest, images_are_fitted_to_what_the_model_reads) {
    const PreparationCase &expected = GetParam();
    const QByteArray png = test::encoded(test::flatImage(expected.source, Qt::darkCyan), "PNG");
    ConsoleCapture console;
    const std::optional<PreparedVisionImage> prepared = prepareVisionImage(png);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->optimized, expected.optimized);
    if (expected.optimized) {
        EXPECT_EQ(sizeOf(prepared->bytes), expected.result);
        EXPECT_TRUE(prepared->bytes.startsWith("\xff\xd8")); // a JPEG
    } else {
        EXPECT_EQ(prepared->bytes, png);
    }
    // Independent of the optimized flag: a 720×720 image comes back unchanged and still has its
    // line printed. value(0) gives an empty string when nothing was printed, so a missing line
    // fails the comparison instead of reading past the list.
    if (QByteArray(expected.line).isEmpty())
        EXPECT_TRUE(console.lines().isEmpty());
    else
        EXPECT_EQ(console.lines().value(0),
                  QStringLiteral("   📐 Optimize: ") + QString::fromUtf8(expected.line));
}

// Fractions are dropped: 1920×1080 scaled to width 1080 has height 1080 × 1080 / 1920 = 607.5,
// expected as 607. Where the result is 1080×700, src names a part of the source with that shape:
// 1200 × 700 / 1080 = 777.8 gives 1200×777, and 390 × 700 / 1080 = 252.8 gives 390×252. The label
// follows the ratio: 1000×900 (1.11) still counts as square, 1200×1000 (1.2) as landscape.
INSTANTIATE_TEST_SUITE_P(
    Table, VisionImagePreparationTest,
    ::testing::Values(
        PreparationCase{"too_narrow", QSize(199, 800), false, {}, ""},
        PreparationCase{"square", QSize(1000, 900), true, QSize(720, 648),
                        "1000×900 → 720×648 [SQUARE] src:no-crop"},
        PreparationCase{
            "square_at_target", QSize(720, 720), false, {}, "720×720 → 720×720 [SQUARE] src:no-crop"},
        PreparationCase{"landscape", QSize(1920, 1080), true, QSize(1080, 607),
                        "1920×1080 → 1080×607 [LANDSCAPE] src:no-crop"},
        PreparationCase{"landscape_strip", QSize(1200, 1000), true, QSize(1080, 700),
                        "1200×1000 → 1080×700 [LANDSCAPE] src:1200×777"},
        PreparationCase{"phone_screenshot", QSize(1179, 2556), true, QSize(1080, 700),
                        "1179×2556 → 1080×700 [PORTRAIT] src:1179×764"},
        PreparationCase{"narrow_enlarged", QSize(390, 844), true, QSize(1080, 700),
                        "390×844 → 1080×700 [PORTRAIT] src:390×252"},
        PreparationCase{
            "at_target", QSize(1080, 700), false, {}, "1080×700 → 1080×700 [LANDSCAPE] src:no-crop"}),
    [](const ::testing::TestParamInfo<PreparationCase> &info) { return std::string(info.param.name); });

TEST(VisionImagePreparationBytesTest, bytes_whose_image_cannot_be_read_give_none_silently) {
    const struct {
        const char *name;
        QByteArray bytes;
    } unreadable[] = {
        {"no image", QByteArray("not an image")},
        {"a PNG cut short", test::pngCutInItsImageData(test::flatImage({640, 400}, Qt::darkGreen))}};
    for (const auto &file : unreadable) {
        SCOPED_TRACE(file.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("image.png"));
        ASSERT_TRUE(test::writeBytes(path, file.bytes));
        ConsoleCapture console;
        EXPECT_FALSE(prepareVisionImage(file.bytes));
        EXPECT_FALSE(prepareVisionImage(file.bytes, path)) << "read as the library reads it";
        EXPECT_TRUE(console.lines().isEmpty());
    }
}

TEST(VisionImagePreparationBytesTest, a_busy_image_falls_back_to_a_lower_quality) {
    const QByteArray png = test::encoded(test::busyImage(QSize(2400, 2400), 3), "PNG");
    ConsoleCapture console;
    const std::optional<PreparedVisionImage> prepared = prepareVisionImage(png);
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(prepared->optimized);
    const QStringList fallback = console.lines().filter(QStringLiteral("🗜️ JPEG quality fallback: q="));
    // With no such line the first encoding must already fit in 300000 bytes; with one, a larger
    // result is accepted only if the line names q=0.45. The emptiness check also guards first(),
    // which needs a non-empty list.
    if (!fallback.isEmpty())
        EXPECT_TRUE(prepared->bytes.size() <= 300000 || fallback.first().contains(QStringLiteral("q=0.45")));
    else
        EXPECT_LE(prepared->bytes.size(), 300000);
}

struct ForeignFormatCase {
    const char *format;
    QSize size;
};

class VisionImageForeignFormatTest : public ::testing::TestWithParam<ForeignFormatCase> {};

// The server reads JPEG, PNG, GIF and BMP only: an image of any other format that would pass unchanged, small
// or already at its target size, goes as a JPEG of its own size. HEIC, which Qt's reader does not know, is
// read from its file.
TEST_P(VisionImageForeignFormatTest, images_the_server_cannot_read_are_sent_as_jpeg) {
    // This variable hides the namespace of the same name for plain lookup, but a name followed by
    // :: is looked up among namespaces and types, so test::flatImage below still finds the
    // namespace.
    const ForeignFormatCase &test = GetParam();
    const QImage image = test::flatImage(test.size, Qt::darkCyan);
    QByteArray bytes;
    if (QByteArray(test.format) == "heic") {
        if (!test::heicEncoderAvailable())
            SKIP_WITHOUT_TOOL(test::heicEncoderTool);
        const Result<QByteArray> heic = ImageEncoder::encodeHeic(image, 0.9);
        ASSERT_TRUE(heic) << heic.error().toStdString();
        bytes = *heic;
    } else {
        bytes = test::encoded(image, test.format);
        ASSERT_FALSE(bytes.isEmpty()) << "Qt cannot write " << test.format << " here";
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image.") + QString::fromLatin1(test.format));
    ASSERT_TRUE(test::writeBytes(path, bytes));

    const std::optional<PreparedVisionImage> prepared = prepareVisionImage(bytes, path);
    ASSERT_TRUE(prepared);

    EXPECT_TRUE(prepared->optimized);
    EXPECT_TRUE(prepared->bytes.startsWith("\xff\xd8"));
    EXPECT_EQ(sizeOf(prepared->bytes), test.size);
}

// 720×720 and 1080×700 are sizes that the PNG table passes through unchanged, and the other two
// are narrower than its 199-pixel row, so the conversion here is due to the format and not to the
// size.
INSTANTIATE_TEST_SUITE_P(Formats, VisionImageForeignFormatTest,
                         ::testing::Values(ForeignFormatCase{"webp", QSize(720, 720)},
                                           ForeignFormatCase{"tiff", QSize(150, 300)},
                                           ForeignFormatCase{"heic", QSize(1080, 700)},
                                           ForeignFormatCase{"heic", QSize(120, 120)}),
                         [](const ::testing::TestParamInfo<ForeignFormatCase> &info) {
                             // The size is part of the name because heic occurs twice and
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores.
                             return std::string(info.param.format) + "_" +
                                    std::to_string(info.param.size.width()) + "x" +
                                    std::to_string(info.param.size.height());
                         });

} // namespace
