/*
 * Checks how a named colour becomes a QColor. Each function in colors returns a description that
 * holds no final value; resolve() works it out from a Look, which carries the appearance, the
 * picked accent and a pointer to a token store. Depending on the colour, the answer comes from the
 * accent, from a token in the store or from a built-in fallback. The tests write small token
 * files, build a store on them and vary one part of the Look at a time.
 */
#include "design/accentcolors.h"
#include "design/designtokenstore.h"
#include "design/tokencolors.h"

#include "tokenfiles.h"

#include <gtest/gtest.h>

using namespace tarvel;
using tarvel::test::TokenFiles;

namespace {

// The folder does not exist, so no token is found and fallbacks show. The store is static because
// looks point to it after this function has returned.
const DesignTokenStore &emptyStore() {
    static const DesignTokenStore store(QStringLiteral("/nonexistent-token-folder"));
    return store;
}

// The Look holds only a pointer, so a store passed here must outlive each resolve() that uses the
// result.
Look look(bool isDark, AppAccentColor accent = AppAccentColor::defaultColor,
          const DesignTokenStore *tokens = &emptyStore()) {
    return {isDark, accent, tokens};
}

TEST(TokenColors, without_tokens_the_fallbacks_draw) {
    for (bool dark : {false, true}) {
        const QColor secondary = colors::actionsSecondaryDefault().resolve(look(dark));
        // The mask drops the alpha bits, so this compares red, green and blue alone; the alpha is
        // checked on the next line.
        EXPECT_EQ(secondary.rgb() & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_NEAR(secondary.alphaF(), 0.08, 0.005);
        // Without tokens, orange and amber tags come out the same colour.
        EXPECT_EQ(colors::tagColor(TagColor::orange).resolve(look(dark)),
                  colors::tagColor(TagColor::amber).resolve(look(dark)));
    }
}

TEST(TokenColors, accent_replaces_the_primary_token) {
    const TokenFiles files(
        {{"dark",
          R"({"actions": {"primary": {"default": {"$type": "color", "$value": {"hex": "#123456"}}}}})"}});
    const DesignTokenStore store(files.path());
    // The store does hold a primary token for dark, and the accent still wins. Red has a lighter
    // shade for dark and a deeper one for light.
    EXPECT_EQ(colors::actionsPrimaryDefault().resolve(look(true, AppAccentColor::red, &store)),
              QColor(248, 113, 113));
    EXPECT_EQ(colors::actionsPrimaryDefault().resolve(look(false, AppAccentColor::red, &store)),
              QColor(220, 38, 38));
    // With no accent picked the token shows through, here #123456.
    EXPECT_EQ(colors::actionsPrimaryDefault().resolve(look(true, AppAccentColor::defaultColor, &store)),
              QColor(0x12, 0x34, 0x56));
}

TEST(TokenColors, a_kept_colour_follows_later_accent_changes) {
    // Made once and resolved twice: the accent is read from the Look at each resolve() and not
    // stored when the colour is made.
    const DynamicColor primary = colors::actionsPrimaryDefault();
    EXPECT_EQ(primary.resolve(look(true, AppAccentColor::red)), QColor(248, 113, 113));
    // Back to no accent: the token (here its fallback), never a transparent fill.
    EXPECT_EQ(primary.resolve(look(true, AppAccentColor::defaultColor)),
              QColor::fromRgbF(0.96f, 0.96f, 0.96f));
}

TEST(TokenColors, accent_hover_blends_towards_white_in_dark_and_black_in_light) {
    const QColor dark = accentHoverColor(true, AppAccentColor::blue);
    EXPECT_EQ(dark, blendedColor(QColor(0x60, 0xA5, 0xFA), Qt::white, 0.08));
    EXPECT_GT(dark.lightness(), QColor(0x60, 0xA5, 0xFA).lightness());
    EXPECT_LT(accentHoverColor(false, AppAccentColor::blue).lightness(),
              QColor(0x25, 0x63, 0xEB).lightness());
    // No accent is reported as a fully transparent colour. It is a marker and not something to
    // paint with, so callers need the token in that case.
    EXPECT_EQ(accentColor(true, AppAccentColor::defaultColor).alpha(), 0);
    EXPECT_EQ(accentColor(true, AppAccentColor::blue), QColor(0x60, 0xA5, 0xFA));
}

TEST(TokenColors, decorative_accent_names_lime_when_no_accent_is_picked) {
    EXPECT_EQ(accentDecorativeName(AppAccentColor::defaultColor), QStringLiteral("lime"));
    EXPECT_EQ(accentDecorativeName(AppAccentColor::sky), QStringLiteral("sky"));

    // Two names with different values, so a wrong pick shows: default must read lime's #0000AA and
    // sky its own #0000BB.
    const TokenFiles files({{"dark", R"({"content": {"decorative": {
        "lime": {"strong": {"$type": "color", "$value": {"hex": "#0000AA"}}},
        "sky": {"strong": {"$type": "color", "$value": {"hex": "#0000BB"}}}}}})"}});
    const DesignTokenStore store(files.path());
    EXPECT_EQ(
        colors::accentContentDecorativeStrong().resolve(look(true, AppAccentColor::defaultColor, &store)),
        QColor(0, 0, 0xAA));
    // The token name itself depends on the accent, so it is put together while resolving: sky
    // leads to content.decorative.sky.strong.
    EXPECT_EQ(colors::accentContentDecorativeStrong().resolve(look(true, AppAccentColor::sky, &store)),
              QColor(0, 0, 0xBB));
    // Without the token: the lime accent colour.
    EXPECT_EQ(colors::accentContentDecorativeStrong().resolve(look(true)),
              accentColor(true, AppAccentColor::lime));
}

TEST(TokenColors, muted_decorative_fallback_alpha_depends_on_appearance) {
    // The fallback is more opaque in dark, 0.24 against 0.16 in light.
    EXPECT_NEAR(colors::accentSurfaceDecorativeMuted().resolve(look(true)).alphaF(), 0.24, 0.005);
    EXPECT_NEAR(colors::accentSurfaceDecorativeMuted().resolve(look(false)).alphaF(), 0.16, 0.005);
    EXPECT_NEAR(colors::accentBorderDecorativeSubtle().resolve(look(false)).alphaF(), 0.45, 0.005);
}

TEST(TokenColors, page_background_is_fixed_in_light_and_a_token_in_dark) {
    const TokenFiles files(
        {{"shades", R"({"surface": {"page": {"$type": "color", "$value": {"hex": "#202020"}}}})"}});
    const DesignTokenStore store(files.path());
    // The store has a page token, yet light ignores it and gives the fixed grey, 0.957 of 255 or
    // about 244 per channel.
    EXPECT_EQ(colors::pageBackground().resolve(look(false, AppAccentColor::defaultColor, &store)),
              QColor::fromRgbF(0.957f, 0.957f, 0.957f));
    // The token sits in a file named shades and not dark, and the dark look still finds it.
    EXPECT_EQ(colors::pageBackground().resolve(look(true, AppAccentColor::defaultColor, &store)),
              QColor(0x20, 0x20, 0x20));
}

TEST(TokenColors, disabled_on_danger_falls_back_to_white_at_56_percent) {
    const QColor color = colors::contentOnDangerDisabled().resolve(look(true));
    EXPECT_EQ(color.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(color.alphaF(), 0.56, 0.005);
    // The danger colour has no token of its own name; it reads the on-accent one.
    EXPECT_EQ(colors::contentOnDangerDisabled().tokenName(), QStringLiteral("content.on-accent.disabled"));
}

TEST(TokenColors, fallback_chains_resolve_through_each_token) {
    const TokenFiles files(
        {{"light", R"({"content": {"subtle": {"$type": "color", "$value": {"hex": "#445566"}}}})"}});
    // Holds content.subtle alone, so the first name in the chain has to miss.
    const DesignTokenStore store(files.path());
    // content.disabled is missing, so its fallback token content.subtle answers.
    EXPECT_EQ(colors::contentDisabled().resolve(look(false, AppAccentColor::defaultColor, &store)),
              QColor(0x44, 0x55, 0x66));
}

TEST(TokenColors, elevation_sets_stack_in_order) {
    QStringList large;
    for (const colors::ShadowSpec &spec : colors::largeElevationSpecs())
        large << spec.color.tokenName();
    // The comparison covers order as well as content, because the sets are stacked in list order.
    // Moving an entry fails here even when the same shadows remain.
    EXPECT_EQ(large, QStringList({"shadow.l2", "shadow.l3", "shadow.l4", "shadow.l1"}));
    QStringList small;
    for (const colors::ShadowSpec &spec : colors::smallElevationSpecs())
        small << spec.color.tokenName();
    // The small set is the large one without its first entry, shadow.l2.
    EXPECT_EQ(small, QStringList({"shadow.l3", "shadow.l4", "shadow.l1"}));
}

} // namespace
