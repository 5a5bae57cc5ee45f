#include "design/designtokenstore.h"
#include "design/tokencolors.h"
#include "support/pictureprobe.h"

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct Pairing {
    const char *text;
    const char *surface; // drawn on this…
    const char *under;   // …laid over this when the surface is translucent (or none)
};

// Text tokens and the surfaces the views draw them on.
const Pairing pairings[] = {
    {"content.strong", "surface.page", nullptr},
    {"content.strong", "surface.canvas", nullptr},
    {"content.strong", "surface.muted", nullptr},
    {"content.strong", "surface.overlay", nullptr},
    {"content.subtle", "surface.page", nullptr},
    {"content.subtle", "surface.canvas", nullptr},
    {"content.subtle", "surface.muted", nullptr},
    {"content.subtle", "surface.overlay", nullptr},
    {"content.muted", "surface.page", nullptr},
    {"content.muted", "surface.canvas", nullptr},
    {"content.muted", "surface.overlay", nullptr},
    {"content.success.strong", "surface.page", nullptr},
    {"content.on-accent.strong", "actions.primary.default", nullptr},
    {"content.on-accent.strong", "actions.primary.hover", nullptr},
    {"content.on-danger.strong", "actions.danger.default", nullptr},
    {"content.on-danger.strong", "actions.danger.hover", nullptr},
    {"content.strong", "actions.secondary.hover", "surface.overlay"},
    {"content.subtle", "actions.secondary.default", "surface.overlay"},
    {"content.subtle", "actions.secondary.default", "surface.page"},
};

TEST(Contrast, text_tokens_reach_wcag_aa_on_their_surfaces) {
    const DesignTokenStore &tokens = DesignTokenStore::shared();
    for (const bool dark : {false, true}) {
        for (const Pairing &pairing : pairings) {
            const auto text = tokens.color(dark, QString::fromLatin1(pairing.text));
            auto surface = tokens.color(dark, QString::fromLatin1(pairing.surface));
            ASSERT_TRUE(text && surface) << pairing.text << " on " << pairing.surface;
            if (pairing.under)
                surface = test::laidOver(*surface, *tokens.color(dark, QString::fromLatin1(pairing.under)));
            EXPECT_GE(test::contrastRatio(*text, *surface), 4.5)
                << (dark ? "dark: " : "light: ") << pairing.text << " on " << pairing.surface;
        }
        // Tag and library names in the decorative text colour, on the page.
        for (LibraryColor color : libraryColorRawValues.cases()) {
            const QString token =
                QStringLiteral("content.decorative.%1.strong").arg(libraryColorRawValues.text(color));
            const auto text = tokens.color(dark, token);
            ASSERT_TRUE(text) << token.toStdString();
            EXPECT_GE(test::contrastRatio(*text, *tokens.color(dark, QStringLiteral("surface.page"))), 4.5)
                << (dark ? "dark: " : "light: ") << token.toStdString();
        }
    }
}

TEST(Contrast, every_asked_for_token_is_in_both_tables) {
    QStringList names = {"actions.primary.default",
                         "actions.primary.hover",
                         "actions.secondary.default",
                         "actions.secondary.hover",
                         "actions.tertiary.default",
                         "actions.danger.default",
                         "actions.danger.hover",
                         "border.interactive.default",
                         "border.subtle",
                         "content.strong",
                         "content.subtle",
                         "content.muted",
                         "content.disabled",
                         "content.success.strong",
                         "content.on-accent.strong",
                         "content.on-accent.disabled",
                         "content.on-danger.strong",
                         "surface.page",
                         "surface.canvas",
                         "surface.muted",
                         "surface.overlay",
                         "surface.interactive.hover",
                         "shadow.l1",
                         "shadow.l2",
                         "shadow.l3",
                         "shadow.l4"};
    for (LibraryColor color : libraryColorRawValues.cases()) {
        const QString name = libraryColorRawValues.text(color);
        names << "surface.decorative." + name + ".strong"
              << "surface.decorative." + name + ".muted"
              << "border.decorative." + name + ".subtle"
              << "content.decorative." + name + ".strong";
    }
    const DesignTokenStore &tokens = DesignTokenStore::shared();
    for (const QString &name : names) {
        EXPECT_TRUE(tokens.color(false, name).has_value()) << "light " << name.toStdString();
        EXPECT_TRUE(tokens.color(true, name).has_value()) << "dark " << name.toStdString();
    }
    for (const char *size : {"font-size.2xs", "font-size.xs", "font-size.s", "font-size.m", "font-size.l"})
        EXPECT_GT(tokens.number(QString::fromLatin1(size), -1), 0) << size;
}

} // namespace
