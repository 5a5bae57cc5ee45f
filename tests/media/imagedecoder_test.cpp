/*
 * Reads image files back through the decoder and checks size, single pixels, colour profile, frame
 * count and refusals. Decoding gives the first picture turned upright and, if asked, reduced to a
 * longest side, while probing gives the size as stored, the number of images and the delay of the
 * first frame. The HEIC fixtures are made by the program's own encoder, so those tests are skipped
 * where libheif has no HEVC encoder. The table at the end feeds drawings and lookalikes to the
 * decoder under various names and expects probe and decode to agree on each.
 */
#include "media/imagedecoder.h"
#include "media/heiffunctions.h"
#include "media/imageencoder.h"

#include "imagefiletest.h"
#include "support/blankleddrawings.h"
#include "support/hostiledrawings.h"
#include "support/imagefixtures.h"
#include "support/qtprinters.h"
#include "support/requiredtool.h"

#include <QColorSpace>
#include <QPainter>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace tarvel;
using namespace tarvel::test;

namespace {

class ImageDecoderTest : public ImageFileTest {};

// 200 by 100 as stored, with a red corner where the sensor's top-left was.
QImage sidewaysPhoto() {
    // Turned a quarter clockwise this becomes 100 by 200, with the red square at x 60 to 99 and y
    // 0 to 39; the tests pick their pixels by that.
    QImage image = flatImage(QSize(200, 100), Qt::blue);
    QPainter(&image).fillRect(QRect(0, 0, 40, 40), Qt::red);
    return image;
}

// Only making the fixtures depends on this: a libheif build may read HEIC and still have no
// encoder for it.
bool heicEncoderAvailable() {
    return HeifFunctions::loaded()->heif_have_encoder_for_format(heif_compression_HEVC);
}

TEST_F(ImageDecoderTest, applies_the_exif_orientation_of_a_jpeg_keeping_its_profile) {
    QImage stored = sidewaysPhoto();
    stored.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QString path = write("sideways.jpg", jpegWithOrientation(stored, 6));

    const Result<QImage> image = ImageDecoder::decode(path);

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), QSize(100, 200));
    // Turned a quarter clockwise, the sensor's top-left corner is now top-right.
    EXPECT_TRUE(closeTo(image->pixel(95, 5), Qt::red));
    // Left unturned, the picture would be red here, so this pixel tells a turn from none.
    EXPECT_TRUE(closeTo(image->pixel(5, 5), Qt::blue));
    EXPECT_EQ(image->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST_F(ImageDecoderTest, reduces_a_turned_jpeg_while_decoding_and_keeps_it_upright) {
    const QString path = write("sideways.jpg", jpegWithOrientation(sidewaysPhoto(), 6));

    // The limit holds for the longer side of the upright picture: 100 by 200 divided by 4 gives 25
    // by 50, and the red square shrinks to x 15 to 24, y 0 to 9.
    const Result<QImage> image = ImageDecoder::decode(path, 50);

    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(25, 50));
    EXPECT_TRUE(closeTo(image->pixel(23, 2), Qt::red, 40));
}

TEST_F(ImageDecoderTest, probe_reports_the_stored_size_without_decoding) {
    const QString path = write("sideways.jpg", jpegWithOrientation(sidewaysPhoto(), 6));

    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);

    ASSERT_TRUE(probe);
    // The orientation is not applied: the probe says 200 by 100 where decoding the same file gives
    // 100 by 200. A still picture counts as one image and has no delay.
    EXPECT_EQ(*probe, (ImageProbe{QSize(200, 100), 1, std::nullopt}));
}

struct FitCase {
    const char *format;
    QSize size;
    // In pixels, for the longer side; 0 sets no limit.
    int maxPixelSize;
    QSize expected;
};

class ImageDecoderFitTest : public ImageDecoderTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ImageDecoderFitTest, reduces_to_the_longer_side_and_never_enlarges) {
    const FitCase &fit = GetParam();
    // The format name serves as the file's extension too, so name and content agree here.
    const QString path = write(QStringLiteral("image.") + fit.format,
                               encoded(flatImage(fit.size, QColor(20, 140, 90)), fit.format));

    const Result<QImage> image = ImageDecoder::decode(path, fit.maxPixelSize);

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), fit.expected);
    EXPECT_TRUE(closeTo(image->pixel(image->width() / 2, image->height() / 2), QColor(20, 140, 90)));
}

// Both sides shrink by the same factor: 4000 by 3000 at 1200 is 0.3 times, so 1200 by 900. In the
// last case 10 / 4 = 2.5 is rounded up to 3. Pictures already within the limit keep their size.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageDecoderFitTest,
                         ::testing::Values(FitCase{"jpeg", QSize(4000, 3000), 1200, QSize(1200, 900)},
                                           FitCase{"jpeg", QSize(800, 600), 1200, QSize(800, 600)},
                                           FitCase{"png", QSize(600, 3000), 2000, QSize(400, 2000)},
                                           FitCase{"png", QSize(300, 200), 0, QSize(300, 200)},
                                           FitCase{"webp", QSize(900, 300), 300, QSize(300, 100)},
                                           FitCase{"tiff", QSize(500, 500), 100, QSize(100, 100)},
                                           FitCase{"bmp", QSize(10, 4000), 1000, QSize(3, 1000)}));

TEST_F(ImageDecoderTest, reads_the_first_frame_of_a_gif_and_counts_its_frames) {
    const QString path =
        write("anim.gif", gif({flatImage(QSize(40, 30), Qt::red), flatImage(QSize(40, 30), Qt::blue),
                               flatImage(QSize(40, 30), Qt::green)},
                              10));

    const Result<QImage> image = ImageDecoder::decode(path);
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), QSize(40, 30));
    // The three frames differ in colour, so red proves that it is the first one; a flat colour
    // fits a GIF palette exactly, hence no tolerance.
    EXPECT_TRUE(closeTo(image->pixel(20, 15), Qt::red, 0));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->size, QSize(40, 30));
    EXPECT_EQ(probe->imageCount, 3);
    ASSERT_TRUE(probe->firstFrameDelay);
    // GIF counts delays in hundredths of a second, so the 10 given to the fixture is 0.1 s here.
    EXPECT_DOUBLE_EQ(*probe->firstFrameDelay, 0.1);
}

// Only the probe tells that the file is animated; decoding gives one picture and no sign of the
// other eleven.
TEST_F(ImageDecoderTest, counts_the_frames_of_an_animated_png) {
    const QString path = write("anim.png", animatedPng(flatImage(QSize(16, 16), Qt::red), 12));

    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    const Result<QImage> image = ImageDecoder::decode(path);

    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->imageCount, 12);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(16, 16));
}

TEST_F(ImageDecoderTest, keeps_the_colour_profile_unconverted) {
    QImage source = flatImage(QSize(64, 48), QColor(200, 30, 30));
    // This attaches the profile and leaves the pixel values alone. They must come back as the same
    // numbers, since converting to another colour space would shift them.
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QString path = write("p3.jpg", encoded(source, "jpeg", 95));

    // Reduced as well, from 64 by 48 to 32 by 24, because scaling makes a new image that could
    // lose the profile.
    const Result<QImage> image = ImageDecoder::decode(path, 32);

    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(closeTo(image->pixel(10, 10), QColor(200, 30, 30)));
}

TEST_F(ImageDecoderTest, reads_heic_with_its_profile_and_recognises_it_by_content) {
    if (!heicEncoderAvailable())
        SKIP_WITHOUT_TOOL("libheif's HEVC encoder, to make the fixture");
    QImage source = flatImage(QSize(320, 240), QColor(30, 160, 60));
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const Result<QByteArray> heic = ImageEncoder::encodeHeic(source, 0.9);
    ASSERT_TRUE(heic) << heic.error().toStdString();
    // The wrong extension on purpose: HEIC is found by content.
    const QString path = write("photo.jpg", *heic);

    const Result<QImage> full = ImageDecoder::decode(path);
    const Result<QImage> reduced = ImageDecoder::decode(path, 160);
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);

    ASSERT_TRUE(full) << full.error().toStdString();
    EXPECT_EQ(full->size(), QSize(320, 240));
    EXPECT_TRUE(closeTo(full->pixel(100, 100), QColor(30, 160, 60)));
    EXPECT_EQ(full->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    ASSERT_TRUE(reduced);
    // The limit works for HEIC as for the other formats: 320 by 240 is halved to 160 by 120.
    EXPECT_EQ(reduced->size(), QSize(160, 120));
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, (ImageProbe{QSize(320, 240), 1, std::nullopt}));
}

TEST_F(ImageDecoderTest, heic_of_odd_size_and_with_transparency_keeps_both) {
    if (!heicEncoderAvailable())
        SKIP_WITHOUT_TOOL("libheif's HEVC encoder, to make the fixture");
    // Both sides are odd; padding added for the encoder and not cropped afterwards would show up
    // as a larger size.
    QImage source = flatImage(QSize(321, 241), Qt::transparent, QImage::Format_ARGB32);
    QPainter(&source).fillRect(QRect(0, 0, 100, 100), Qt::red);
    const Result<QByteArray> heic = ImageEncoder::encodeHeic(source, 0.9);
    ASSERT_TRUE(heic) << heic.error().toStdString();

    const Result<QImage> image = ImageDecoder::decode(write("odd.heic", *heic));

    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_EQ(image->size(), QSize(321, 241));
    EXPECT_TRUE(image->hasAlphaChannel());
    // The encoding is lossy, so opaque and transparent are checked as nearly 255 and nearly 0: the
    // first point lies inside the red square, the second outside it.
    EXPECT_GT(qAlpha(image->pixel(50, 50)), 240);
    EXPECT_LT(qAlpha(image->pixel(300, 200)), 16);
}

TEST_F(ImageDecoderTest, heic_exif_is_carried_with_its_orientation_set_upright) {
    if (!heicEncoderAvailable())
        SKIP_WITHOUT_TOOL("libheif's HEVC encoder, to make the fixture");
    const Result<QByteArray> heic =
        ImageEncoder::encodeHeic(flatImage(QSize(64, 64), Qt::gray), 0.8, exifWithOrientation(6));
    ASSERT_TRUE(heic);
    const QString path = write("photo.heic", *heic);

    const QByteArray exif = ImageDecoder::heifExif(path);

    // The fixture was given orientation 6. Carried on unchanged, it would make a viewer turn a
    // picture that is already upright.
    EXPECT_EQ(exifOrientation(exif), 1);
    // A file that is not HEIC gives empty bytes, so a caller needs no check of the format first.
    EXPECT_TRUE(ImageDecoder::heifExif(write("plain.jpg", encoded(sidewaysPhoto(), "jpeg"))).isEmpty());
}

TEST_F(ImageDecoderTest, a_long_screenshot_beyond_qts_default_allocation_limit_still_decodes) {
    // 70 megapixels, which Qt's reader counts as 280 MB; one bit a pixel keeps the test cheap.
    const QSize tall(1000, 70'000);
    // At one bit a pixel a row takes 128 bytes, so the whole image needs about 9 MB, although the
    // reader's limit is reckoned on the 280 MB.
    QImage mono(tall, QImage::Format_Mono);
    mono.fill(1);
    const QString path = write("long screenshot.png", encoded(mono, "png"));

    const Result<QImage> decoded = ImageDecoder::decode(path);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->size(), tall);
}

// The extension alone does not make a picture: text named as PNG is refused by decode and probe
// alike, just as a path without a file is.
TEST_F(ImageDecoderTest, a_file_that_is_no_image_is_refused) {
    const QString path = write("notes.png", "not an image at all");

    EXPECT_FALSE(ImageDecoder::decode(path));
    EXPECT_FALSE(ImageDecoder::probe(path));
    EXPECT_FALSE(ImageDecoder::decode(m_dir.filePath("missing.jpg")));
    EXPECT_FALSE(ImageDecoder::probe(m_dir.filePath("missing.jpg")));
}


// Which files are drawings, by their name or their start, and what the decoder makes of each: a drawing is
// drawn by librsvg at its own size, the rest read as a picture or refused.
struct DrawingRuleCase {
    const char *what;
    const char *fileName;
    // A function, so that the content is made when the case runs and not when the table is set up.
    std::function<QByteArray()> bytes;
    bool isDrawing;
    // One value for both calls, so a case also fails when the probe accepts a file that decoding
    // refuses, or the other way round.
    std::optional<QSize> size; // as the probe and the decode tell it; none: refused
};

// GoogleTest finds this by the type's namespace; without it, a failure would print the raw bytes
// of the case.
void PrintTo(const DrawingRuleCase &rule, std::ostream *out) {
    *out << rule.what;
}

// The drawing of blankLedDrawings(), without the white space before it.
QByteArray plainDrawing() {
    // Taken from the first of the drawings, which has nothing but white space in front; trimmed()
    // would not remove the byte-order mark that leads the last one.
    return blankLedDrawings().first().bytes.trimmed();
}

class DrawingRuleTest : public ImageDecoderTest, public testing::WithParamInterface<DrawingRuleCase> {};

// Being a drawing and being readable are separate answers: a PNG named as a drawing is one by its
// name and is still refused.
TEST_P(DrawingRuleTest, a_file_is_a_drawing_by_its_name_or_its_start_and_is_read_as_that_tells) {
    const DrawingRuleCase &rule = GetParam();
    const QString path = write(QString::fromUtf8(rule.fileName), rule.bytes());

    EXPECT_EQ(ImageDecoder::isDrawing(path), rule.isDrawing);
    const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
    // Reduced to an optional size, so that a refusal and a wrong size are both caught by one
    // comparison.
    EXPECT_EQ(probe ? std::optional(probe->size) : std::nullopt, rule.size);
    const Result<QImage> decoded = ImageDecoder::decode(path);
    EXPECT_EQ(decoded ? std::optional(decoded->size()) : std::nullopt, rule.size);
}

// The pair led by drawingStartBytes spaces shows how the two rules meet: the part looked at holds
// only white space, so the content tells nothing and the name decides. Named as PNG the file is
// refused, named as SVG it is drawn.
INSTANTIATE_TEST_SUITE_P(
    Files, DrawingRuleTest,
    testing::Values(
        DrawingRuleCase{"blank lines before a drawing named as a picture", "page.png",
                        [] { return blankLedDrawings().first().bytes; }, true, blankLedDrawingSize},
        DrawingRuleCase{"a byte-order mark and spaces before an XML declaration, named as a picture",
                        "page.png", [] { return blankLedDrawings().last().bytes; }, true,
                        blankLedDrawingSize},
        DrawingRuleCase{"UTF-16 with its byte-order mark, after spaces", "page.png",
                        [] {
                            // The encoder writes its mark ahead of the first character, so the
                            // file starts with the mark, then 20 spaces, then the drawing.
                            QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
                            // The call gives a proxy that encodes only on conversion; making the
                            // QByteArray here does that while the encoder and the string still
                            // exist.
                            return QByteArray(utf16(QString(20, u' ') + QString::fromUtf8(plainDrawing())));
                        },
                        true, blankLedDrawingSize},
        DrawingRuleCase{"a compressed drawing named as a picture", "page.png",
                        [] { return gzipped(plainDrawing()); }, true, blankLedDrawingSize},
        // A file of white space is not read to its end to find what follows it.
        DrawingRuleCase{"white space beyond the start read, then a drawing", "page.png",
                        [] { return QByteArray(ImageDecoder::drawingStartBytes, ' ') + plainDrawing(); },
                        false, std::nullopt},
        DrawingRuleCase{"the same named as a drawing", "page.svg",
                        [] { return QByteArray(ImageDecoder::drawingStartBytes, ' ') + plainDrawing(); },
                        true, blankLedDrawingSize},
        DrawingRuleCase{"a drawing named in capitals", "LOGO.SVG", [] { return plainDrawing(); }, true,
                        blankLedDrawingSize},
        DrawingRuleCase{"a picture named as a drawing", "photo.svg",
                        [] {
                            // Sound PNG bytes, but the name makes the file a drawing, so it is not
                            // tried as a picture and is refused.
                            return encoded(flatImage({30, 20}, Qt::red), "png");
                        },
                        true, std::nullopt},
        DrawingRuleCase{"a picture", "photo.png",
                        [] {
                            // The same bytes as in the case above, under a name that fits them,
                            // are read at 30 by 20.
                            return encoded(flatImage({30, 20}, Qt::red), "png");
                        },
                        false, QSize(30, 20)},
        DrawingRuleCase{"text named as a picture", "notes.png",
                        [] { return QByteArray("not an image at all"); }, false, std::nullopt}),
    [](const auto &info) { return "file_" + std::to_string(info.index); });

} // namespace
