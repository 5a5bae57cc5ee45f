/*
 * Checks that the system font resolves to Inter at exact pixel sizes, and that token names give
 * sizes and weights, the caller's number serving as fallback.
 */
#include "design/fonts.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

TEST(Fonts, system_font_is_inter_at_pixel_sizes) {
    const QFont font = fonts::system(13, QFont::Medium);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Medium);
    // scripts/deps.sh installs fonts-inter; fontconfig must find it.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Inter"));
}

TEST(Fonts, token_sizes_come_from_typography_with_defaults) {
    EXPECT_EQ(fonts::token(QStringLiteral("font-size.xs"), 99).pixelSize(), 12);
    // No size is found under this name, so 17 is used.
    EXPECT_EQ(fonts::token(QStringLiteral("font-size.none"), 17).pixelSize(), 17);
    EXPECT_EQ(
        fonts::token(QStringLiteral("font-size.2xs"), 10, QStringLiteral("font-weight.semibold")).weight(),
        QFont::DemiBold);
}

} // namespace
