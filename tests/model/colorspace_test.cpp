/*
 * Checks colour conversion from hex text to RGB and on to CIELAB, the distance between two Lab
 * colours, and the listed library colours. hexToRGB answers unreadable text with no value, while
 * colorFromHex turns the same text into a gray. The library colour test uses both: the first
 * proves that a listed hex text is readable, the second supplies the gray that no library colour
 * may equal.
 */
#include "model/colorspace.h"
#include "model/librarycolor.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct HexCase {
    const char *text;
    int r;
    int g;
    int b;
};

class HexToRgbReads : public ::testing::TestWithParam<HexCase> {};

// The comparison is exact, so the reader must arrive at the same doubles as a division by 255.0:
// 128 becomes 128 / 255.0, about 0.502.
TEST_P(HexToRgbReads, the_three_bytes_as_fractions_of_255) {
    const HexCase &c = GetParam();
    const std::optional<RgbColor> color = hexToRGB(QString::fromUtf8(c.text));
    ASSERT_TRUE(color.has_value()) << c.text;
    EXPECT_EQ(*color, (RgbColor{c.r / 255.0, c.g / 255.0, c.b / 255.0})) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Readable, HexToRgbReads,
    ::testing::Values(HexCase{"#FF0000", 255, 0, 0}, HexCase{"ff0000", 255, 0, 0},
                      HexCase{" ff0000 \n", 255, 0, 0}, HexCase{"  #ff8000\n", 255, 128, 0},
                      HexCase{"\t#3b82F6\r\n", 0x3B, 0x82, 0xF6}, HexCase{"000000", 0, 0, 0},
                      HexCase{"#FFFFFF", 255, 255, 255},
                      // A sign in front of five digits: "+" reads as a leading zero, "-" only for zero.
                      HexCase{"+ABCDE", 0x0A, 0xBC, 0xDE}, HexCase{"#+FF000", 0x0F, 0xF0, 0x00},
                      HexCase{"-00000", 0, 0, 0}));

class HexToRgbRejects : public ::testing::TestWithParam<const char *> {};

TEST_P(HexToRgbRejects, text_that_is_no_six_digit_colour) {
    EXPECT_FALSE(hexToRGB(QString::fromUtf8(GetParam())).has_value()) << GetParam();
}

// Six hex digits must remain once outer whitespace and one "#" are gone. "##3B82F6" keeps a "#",
// "+FFFFFF" has seven characters, "0xFF00" has six but "x" is no digit, and the last but one
// spells FF0000 in full-width characters.
INSTANTIATE_TEST_SUITE_P(Unreadable, HexToRgbRejects,
                         ::testing::Values("", "#", "#FFF", "FF000", "#FF000", "FF00000", "3B82F6FF",
                                           "##3B82F6", "GGGGGG", "0xFF00", "FF 000", "-00001", "+-0000",
                                           "++FFFF", "+FFFFFF", "#FF00 0",
                                           "\uFF26\uFF26\uFF10\uFF10\uFF10\uFF10", "FF0000#"));

// Channels run from 0 to 1. For the 0.04 gray the expected lightness is 903.3 * 0.04 / 12.92,
// about 2.80.
struct LabCase {
    RgbColor rgb;
    LabColor lab;
};

class RgbToLab : public ::testing::TestWithParam<LabCase> {};

TEST_P(RgbToLab, gives_the_d65_cielab_coordinates) {
    const LabCase &c = GetParam();
    const LabColor lab = rgbToLab(c.rgb.r, c.rgb.g, c.rgb.b);
    // The reference values are mostly rounded to two decimals, so a closer tolerance would test
    // their rounding.
    EXPECT_NEAR(lab.l, c.lab.l, 0.01);
    EXPECT_NEAR(lab.a, c.lab.a, 0.01);
    EXPECT_NEAR(lab.b, c.lab.b, 0.01);
}

// Reference values of sRGB primaries and grays in CIELAB (D65); 0.04 lies below the sRGB linear
// segment and the dark end of the lightness curve, where both use their linear forms.
INSTANTIATE_TEST_SUITE_P(KnownColours, RgbToLab,
                         ::testing::Values(LabCase{{1, 1, 1}, {100, 0, 0}}, LabCase{{0, 0, 0}, {0, 0, 0}},
                                           LabCase{{1, 0, 0}, {53.24, 80.09, 67.20}},
                                           LabCase{{0, 1, 0}, {87.73, -86.18, 83.18}},
                                           LabCase{{0, 0, 1}, {32.30, 79.19, -107.86}},
                                           LabCase{{0.5, 0.5, 0.5}, {53.39, 0, 0}},
                                           LabCase{{0.04, 0.04, 0.04}, {903.3 * 0.04 / 12.92, 0, 0}}));

TEST(Cie76Distance, is_the_euclidean_distance_in_lab) {
    // The differences are 0, 3 and 4, and the root of 0 + 9 + 16 is 5.
    EXPECT_DOUBLE_EQ(cie76Distance({50, 3, 4}, {50, 0, 0}), 5);
    EXPECT_DOUBLE_EQ(cie76Distance({10, 20, 30}, {10, 20, 30}), 0);
}

TEST(ColorFromHex, reads_blue_in_every_spelling_and_falls_back_to_gray) {
    const RgbColor blue{0x3B / 255.0, 0x82 / 255.0, 0xF6 / 255.0};
    for (const char *text : {"#3B82F6", "3b82f6", "  #3B82F6\n"})
        EXPECT_EQ(colorFromHex(QString::fromUtf8(text)), blue) << text;
    // Black is readable text and must not be taken for a failure.
    EXPECT_EQ(colorFromHex(u"000000"), (RgbColor{0, 0, 0}));

    // The exact gray is left open: equal channels strictly between black and white are enough, but
    // other unreadable texts must give the same one.
    const RgbColor gray = colorFromHex(u"GGGGGG");
    EXPECT_EQ(gray.r, gray.g);
    EXPECT_EQ(gray.g, gray.b);
    EXPECT_GT(gray.r, 0);
    EXPECT_LT(gray.r, 1);
    for (const char *text : {"#FFF", "3B82F6FF", "##3B82F6"})
        EXPECT_EQ(colorFromHex(QString::fromUtf8(text)), gray) << text;
}

TEST(LibraryColorValue, is_the_listed_colour_of_every_case_and_never_gray) {
    const RgbColor gray = colorFromHex(u"not a colour");
    for (const LibraryColor libraryColor : libraryColorRawValues.cases()) {
        const QString hex = hexValue(libraryColor);
        const std::optional<RgbColor> listed = hexToRGB(hex);
        ASSERT_TRUE(listed.has_value()) << hex.toStdString();
        EXPECT_EQ(color(libraryColor), *listed);
        // A mistyped hex text would show up as the fallback gray, so a listed colour must differ
        // from it.
        EXPECT_NE(color(libraryColor), gray);
    }
    EXPECT_EQ(hexValue(LibraryColor::red), QStringLiteral("EF4444"));
    EXPECT_EQ(hexValue(LibraryColor::blue), QStringLiteral("3B82F6"));
    EXPECT_EQ(hexValue(LibraryColor::pink), QStringLiteral("EC4899"));
}

} // namespace
