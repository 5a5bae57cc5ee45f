/*
 * Checks that text stays readable on the surfaces it is drawn on, in both the light and the dark
 * look. Two tests work on token values alone: one computes contrast ratios for listed pairs, the
 * other makes sure that the names asked for exist in both colour tables. The third renders real
 * buttons and measures label against fill in the picture, because a disabled label's final colour
 * depends on how the button paints it. That test switches the shared Appearance, so it puts the
 * light mode back at its end.
 */
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/designtokenstore.h"
#include "design/tarvelbutton.h"
#include "design/tokencolors.h"
#include "support/pictureprobe.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;

namespace {

// One text colour and what lies behind it, as token names. A translucent surface has no contrast
// of its own until it is blended with the colour below it, which is why a third name can be given.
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

// WCAG AA asks for at least 4.5:1 for text of normal size. The pairs are looked up afresh for each
// look, since a pair that passes in light can fail in dark.
TEST(Contrast, text_tokens_reach_wcag_aa_on_their_surfaces) {
    const DesignTokenStore &tokens = DesignTokenStore::shared();
    for (const bool dark : {false, true}) {
        for (const Pairing &pairing : pairings) {
            const auto text = tokens.color(dark, QString::fromLatin1(pairing.text));
            auto surface = tokens.color(dark, QString::fromLatin1(pairing.surface));
            // A missing token ends the test here with its name, before either colour is
            // dereferenced below.
            ASSERT_TRUE(text && surface) << pairing.text << " on " << pairing.surface;
            // Replaces the translucent colour with the opaque one the eye sees. For
            // "actions.secondary.hover" over "surface.overlay", the text is then compared with the
            // blend and not with the raw token.
            if (pairing.under)
                surface = test::laidOver(*surface, *tokens.color(dark, QString::fromLatin1(pairing.under)));
            EXPECT_GE(test::contrastRatio(*text, *surface), 4.5)
                << (dark ? "dark: " : "light: ") << pairing.text << " on " << pairing.surface;
        }
        // Tag and library names in the decorative text colour, on the page.
        for (LibraryColor color : libraryColorRawValues.cases()) {
            // The token name is built from the colour's raw text, so a colour with the text "blue"
            // would ask for "content.decorative.blue.strong". A case added to the enum's table is
            // covered without touching this test.
            const QString token =
                QStringLiteral("content.decorative.%1.strong").arg(libraryColorRawValues.text(color));
            const auto text = tokens.color(dark, token);
            ASSERT_TRUE(text) << token.toStdString();
            EXPECT_GE(test::contrastRatio(*text, *tokens.color(dark, QStringLiteral("surface.page"))), 4.5)
                << (dark ? "dark: " : "light: ") << token.toStdString();
        }
    }
}

// A lookup of an unknown name gives no colour, and a caller then has to use its fallback, which is
// easy to overlook on screen. Here such a name fails with its look and its spelling.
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
    // Each library colour adds four names, for its strong and muted surface, its border and its
    // text.
    for (LibraryColor color : libraryColorRawValues.cases()) {
        const QString name = libraryColorRawValues.text(color);
        names << "surface.decorative." + name + ".strong"
              << "surface.decorative." + name + ".muted"
              << "border.decorative." + name + ".subtle"
              << "content.decorative." + name + ".strong";
    }
    const DesignTokenStore &tokens = DesignTokenStore::shared();
    for (const QString &name : names) {
        // These checks do not stop the test, so one run lists all the missing names.
        EXPECT_TRUE(tokens.color(false, name).has_value()) << "light " << name.toStdString();
        EXPECT_TRUE(tokens.color(true, name).has_value()) << "dark " << name.toStdString();
    }
    // The fallback of -1 is what a missing size returns, so it fails the check instead of passing
    // as a real size.
    for (const char *size : {"font-size.2xs", "font-size.xs", "font-size.s", "font-size.m", "font-size.l"})
        EXPECT_GT(tokens.number(QString::fromLatin1(size), -1), 0) << size;
}

// A labelled button of either family, disabled, reads at 3:1 at least on each surface buttons are drawn on,
// in both looks, and still shows that it is disabled: its label stands out less than when it is enabled.
// The dark look's disabled "Create Library" read at 1.7:1 on its card.
TEST(Contrast, disabled_button_labels_read_at_three_to_one_on_every_surface_and_stay_quieter_than_enabled) {
    // The two button families have different constructors, so each entry wraps its own in a
    // function that takes the parent and returns a plain QWidget. The name is used in failure
    // messages.
    const struct {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
    } buttons[] = {
        {"primary", [](QWidget *host) -> QWidget * {
             return new TarvelButton(QStringLiteral("Create Library"), QString(), QString(),
                                     TarvelButtonVariant::primary, TarvelButtonSize::large, false, host);
         }},
        {"danger", [](QWidget *host) -> QWidget * {
             return new TarvelButton(QStringLiteral("Delete Library"), QString(), QString(),
                                     TarvelButtonVariant::danger, TarvelButtonSize::medium, false, host);
         }},
        {"secondary", [](QWidget *host) -> QWidget * {
             return new TarvelButton(QStringLiteral("Import"), QString(), QString(), TarvelButtonVariant::secondary,
                                     TarvelButtonSize::medium, false, host);
         }},
        {"ghost", [](QWidget *host) -> QWidget * {
             return new TarvelButton(QStringLiteral("Cancel"), QString(), QString(), TarvelButtonVariant::ghost,
                                     TarvelButtonSize::medium, false, host);
         }},
        {"app primary", [](QWidget *host) -> QWidget * {
             return new AppButton(QStringLiteral("Import Files"), QString(), AppButtonVariant::primary,
                                  AppButtonSize::medium, AppButtonIconPosition::leading, host);
         }},
        {"app secondary", [](QWidget *host) -> QWidget * {
             return new AppButton(QStringLiteral("Import Files"), QString(), AppButtonVariant::secondary,
                                  AppButtonSize::medium, AppButtonIconPosition::leading, host);
         }},
    };
    const QStringList surfaces{QStringLiteral("surface.page"), QStringLiteral("surface.canvas"),
                               QStringLiteral("surface.muted"), QStringLiteral("surface.overlay")};
    for (const bool dark : {false, true}) {
        // Set before the host and the button are made, so that the surface colour resolved below
        // and the button's own colours belong to the same look.
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const QString &surface : surfaces) {
            for (const auto &button : buttons) {
                SCOPED_TRACE(QStringLiteral("%1, %2 on %3")
                                 .arg(dark ? "dark" : "light", QString::fromLatin1(button.name), surface)
                                 .toStdString());
                // A new host for each combination; it is the button's parent, so it deletes the
                // button when the iteration ends and no state carries over.
                QWidget host;
                host.resize(240, 64);
                QPalette palette = host.palette();
                // The palette needs a concrete colour, so the token is resolved for the current
                // look here. Magenta is the fallback passed for a token that is not found.
                palette.setColor(QPalette::Window, colors::token(surface, QColor(Qt::magenta)).resolve());
                host.setPalette(palette);
                // Lets the host paint the surface behind the button, so that a fill that lets it
                // show through is measured on the right background.
                host.setAutoFillBackground(true);
                QWidget *control = button.make(&host);
                // No layout manages the host, so the button has to be given its size and place
                // before its geometry is used.
                control->resize(control->sizeHint());
                control->move(12, 12);
                // Clear of the rounded ends, where the fill meets the surface.
                const QRect inside = control->geometry().adjusted(control->height() / 2, 3, -control->height() / 2, -3);
                // The enabled picture is the baseline and has to be taken before the button is
                // disabled. Both pictures are read in the same rectangle: a button of 100 by 32 at
                // (12, 12) is cut by 16 at each side and 3 above and below, which leaves 68 by 26
                // starting at (28, 15).
                const test::FillAndLabel enabled = test::fillAndLabel(host.grab().toImage(), inside);
                control->setEnabled(false);
                const test::FillAndLabel disabled = test::fillAndLabel(host.grab().toImage(), inside);
                EXPECT_GE(disabled.contrast(), 3.0) << "the label on " << disabled.fill.name().toStdString();
                // The two checks hold the disabled label in a band: at least 3:1, yet strictly
                // below the enabled one. A label at 5:1 passes beside an enabled 8:1 but fails
                // beside an enabled 5:1.
                EXPECT_LT(disabled.contrast(), enabled.contrast()) << "no quieter than enabled";
            }
        }
    }
    // Appearance is shared by the whole process, so a dark mode left behind would reach the tests
    // that run later.
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
