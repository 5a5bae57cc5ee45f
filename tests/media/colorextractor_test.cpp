/*
 * Checks how the palette of an image is extracted and how its texts are read back. Small images
 * with known pixels give exact expected texts, while a many-coloured one is held only to the
 * limits and the form of the result. The last test covers the way back, from a text to RGB and
 * from RGB to Lab.
 */
#include "media/colorextractor.h"

#include "support/imagefixtures.h"
#include "support/qtprinters.h"

#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

TEST(ColorExtractorTest, a_single_colour_gives_one_entry_however_many_are_asked_for) {
    EXPECT_EQ(ColorExtractor::extractColors(flatImage(QSize(1200, 900), Qt::red), 5), QStringList{"#FF0000"});
}

TEST(ColorExtractorTest, two_colours_come_most_widespread_first) {
    QImage image = flatImage(QSize(400, 400), QColor(0x12, 0x34, 0x56));
    // The band covers 100 of 400 rows, a quarter of the pixels, so it must come second although it
    // was painted last. The painter is a temporary and ends with this statement, before the image
    // is read.
    QPainter(&image).fillRect(QRect(0, 0, 400, 100), QColor(0xFE, 0xDC, 0xBA));

    EXPECT_EQ(ColorExtractor::extractColors(image, 5), (QStringList{"#123456", "#FEDCBA"}));
}

// Four pixels for five clusters: nothing is averaged, and the equally frequent colours come row by
// row, (1,0) before (0,1).
TEST(ColorExtractorTest, fewer_pixels_than_clusters_give_each_pixel_exactly) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(16, 32, 48));

    EXPECT_EQ(ColorExtractor::extractColors(image, 5),
              (QStringList{"#FF0000", "#00FF00", "#0000FF", "#102030"}));
}

TEST(ColorExtractorTest, pixels_count_from_alpha_128_with_their_premultiplied_colour) {
    // Premultiplied, red becomes 255 * 128 / 255 = 128, hence 80 in hexadecimal. One step less
    // alpha and the pixel no longer counts, which leaves an empty list.
    const QImage halfOpaque = flatImage(QSize(10, 10), QColor(255, 0, 0, 128), QImage::Format_ARGB32);
    const QImage lessThanHalf = flatImage(QSize(10, 10), QColor(255, 0, 0, 127), QImage::Format_ARGB32);

    EXPECT_EQ(ColorExtractor::extractColors(halfOpaque, 5), QStringList{"#800000"});
    EXPECT_TRUE(ColorExtractor::extractColors(lessThanHalf, 5).isEmpty());
    EXPECT_TRUE(
        ColorExtractor::extractColors(flatImage(QSize(10, 10), Qt::transparent, QImage::Format_ARGB32), 5)
            .isEmpty());
}

// As a JPEG thumbnail shows them: see-through pixels laid onto white, opaque ones as they are.
TEST(ColorExtractorTest, on_white_see_through_pixels_count_as_laid_onto_white) {
    const auto onWhite = [](QColor color, QImage::Format format) {
        return ColorExtractor::extractColorsOnWhite(flatImage(QSize(1200, 900), color, format), 5);
    };

    EXPECT_EQ(onWhite(Qt::transparent, QImage::Format_ARGB32_Premultiplied), QStringList{"#FFFFFF"});
    // White shows through with the remaining 127 of 255: red stays 255, green and blue become 127,
    // or 7F.
    EXPECT_EQ(onWhite(QColor(255, 0, 0, 128), QImage::Format_ARGB32), QStringList{"#FF7F7F"});
    EXPECT_EQ(onWhite(QColor(0x12, 0x34, 0x56), QImage::Format_RGB32), QStringList{"#123456"});
}

TEST(ColorExtractorTest, a_many_coloured_image_gives_at_most_count_colour_texts) {
    const QImage image = busyImage(QSize(1200, 800));
    const QRegularExpression colorText(QStringLiteral("^#[0-9A-F]{6}$"));

    for (const int count : {1, 3, 5}) {
        const QStringList colors = ColorExtractor::extractColors(image, count);
        EXPECT_GE(colors.size(), 1);
        // The count is an upper limit, so fewer colours are accepted, but at least one must come.
        EXPECT_LE(colors.size(), count);
        for (const QString &color : colors)
            EXPECT_TRUE(colorText.match(color).hasMatch()) << color.toStdString();
    }
}

TEST(ColorExtractorTest, nothing_is_extracted_for_no_count_or_no_image) {
    EXPECT_TRUE(ColorExtractor::extractColors(flatImage(QSize(10, 10), Qt::red), 0).isEmpty());
    EXPECT_TRUE(ColorExtractor::extractColors(QImage(), 5).isEmpty());
}

TEST(ColorExtractorTest, reads_palette_texts_back_for_the_colour_filter) {
    // Spaces, the line break and lower-case digits are accepted; the three-digit short form is
    // not.
    const std::optional<RgbColor> orange = ColorExtractor::hexToRGB(u"  #ff8000\n");
    ASSERT_TRUE(orange);
    EXPECT_EQ(*orange, (RgbColor{1.0, 128 / 255.0, 0.0}));
    EXPECT_FALSE(ColorExtractor::hexToRGB(u"#fff"));

    // The components run from 0 to 1, not to 255. The results are compared within a thousandth
    // because the expected values are rounded.
    const LabColor red = ColorExtractor::rgbToLab(1, 0, 0);
    EXPECT_NEAR(red.l, 53.2408, 1e-3);
    EXPECT_NEAR(red.a, 80.0925, 1e-3);
    EXPECT_NEAR(red.b, 67.2032, 1e-3);
}

} // namespace
