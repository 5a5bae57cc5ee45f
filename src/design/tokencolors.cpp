/*
 * Defines the colours the controls draw with, most of them a named token paired with a fallback. A
 * colour is settled only when it is resolved against a Look, which carries the dark flag and the
 * picked accent, so a caller can keep one and resolve it again after either changes. The helpers
 * at the top cover the recurring cases: fixed shades, system colours, colours that an accent
 * replaces, and decorative colours whose token name depends on the accent. A fallback may itself
 * be a token, which gives short chains.
 */
#include "design/tokencolors.h"

#include "design/accentcolors.h"
#include "design/systemcolors.h"

namespace tarvel::colors {

namespace {

// The same level goes into red, green and blue: 0.45 is an opaque mid grey, while level 1 with
// alpha 0.08 is a faint white film.
QColor whiteLevel(double level, double alpha = 1.0) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor blackAlpha(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

// A platform system colour as a dynamic colour (it has a light and a dark shade).
DynamicColor system(QColor (*shade)(bool)) {
    return DynamicColor([shade](const Look &look) { return shade(look.isDark); });
}

// The token colour when no accent is picked, else the accent (or its hover shade): decided at each
// resolution, so a kept colour follows the accent both ways.
DynamicColor accentOrToken(const QString &name, const DynamicColor &fallback,
                           QColor (*accentShade)(bool, AppAccentColor)) {
    // Built once and captured by value, since the returned colour outlives this call.
    const DynamicColor tokenColor = DynamicColor::token(name, fallback);
    return DynamicColor([tokenColor, accentShade](const Look &look) {
        // A picked accent wins outright: the token is then not consulted, whatever value it has.
        if (look.accent == AppAccentColor::defaultColor)
            return tokenColor.resolve(look);
        return accentShade(look.isDark, look.accent);
    });
}

// `prefix` + accent name + `suffix`, falling back to the accent colour (lime when none is picked) at
// the opacity `alphaFor` gives for the appearance.
DynamicColor accentDecorative(const QString &prefix, const QString &suffix, double (*alphaFor)(bool isDark)) {
    return DynamicColor([prefix, suffix, alphaFor](const Look &look) {
        // Only the fallback swaps in lime. The token name below is built from look.accent itself,
        // so the two can differ when no accent is picked.
        const AppAccentColor accent =
            look.accent == AppAccentColor::defaultColor ? AppAccentColor::lime : look.accent;
        QColor fallback = accentColor(look.isDark, accent);
        // The opacity belongs to the fallback alone; a token that is found is not given it.
        fallback.setAlphaF(float(alphaFor(look.isDark)));
        return DynamicColor::token(prefix + accentDecorativeName(look.accent) + suffix, fallback)
            .resolve(look);
    });
}

// Returns a function, not a colour, so the light or dark shade is chosen at resolution.
// Neighbouring hues share a system colour: lime, green and emerald all give green, so they look
// alike when their tokens are absent.
QColor (*systemShadeFor(LibraryColor color))(bool) {
    switch (color) {
    case LibraryColor::red:
        return systemcolors::red;
    case LibraryColor::orange:
    case LibraryColor::amber:
        return systemcolors::orange;
    case LibraryColor::yellow:
        return systemcolors::yellow;
    case LibraryColor::lime:
    case LibraryColor::green:
    case LibraryColor::emerald:
        return systemcolors::green;
    case LibraryColor::teal:
    case LibraryColor::cyan:
        return systemcolors::teal;
    case LibraryColor::sky:
    case LibraryColor::blue:
        return systemcolors::blue;
    case LibraryColor::indigo:
        return systemcolors::indigo;
    case LibraryColor::violet:
    case LibraryColor::purple:
        return systemcolors::purple;
    case LibraryColor::fuchsia:
    case LibraryColor::pink:
        return systemcolors::pink;
    }
    // Reached only by a value outside the cases above. With no default case, compilers that check
    // enum switches can point out a new enumerator that has no system colour.
    return systemcolors::blue;
}

// A name of teal looks up surface.decorative.teal.strong.
DynamicColor decorativeSwatch(const QString &name, QColor (*systemShade)(bool)) {
    return DynamicColor::token(QStringLiteral("surface.decorative.") + name + QStringLiteral(".strong"),
                               system(systemShade));
}

} // namespace

DynamicColor actionsPrimaryDefault() {
    return accentOrToken(QStringLiteral("actions.primary.default"), whiteLevel(0.96), accentColor);
}
DynamicColor actionsPrimaryHover() {
    // The hover differs in both branches: a darker white (0.9 against 0.96) as the token's
    // fallback, or the accent's own hover shade.
    return accentOrToken(QStringLiteral("actions.primary.hover"), whiteLevel(0.9), accentHoverColor);
}
DynamicColor actionsSecondaryDefault() {
    return token(QStringLiteral("actions.secondary.default"), whiteLevel(1, 0.08));
}
DynamicColor actionsSecondaryHover() {
    return token(QStringLiteral("actions.secondary.hover"), whiteLevel(1, 0.12));
}
DynamicColor actionsTertiaryDefault() {
    return token(QStringLiteral("actions.tertiary.default"), whiteLevel(1, 0.04));
}
DynamicColor actionsDangerDefault() {
    return token(QStringLiteral("actions.danger.default"), system(systemcolors::red));
}
DynamicColor actionsDangerHover() {
    // The fallback is the system red moved a fifth of the way to black, worked out separately for
    // the light and the dark shade.
    return token(QStringLiteral("actions.danger.hover"), DynamicColor([](const Look &look) {
                     return blendedColor(systemcolors::red(look.isDark), Qt::black, 0.2);
                 }));
}
DynamicColor actionsDisabled() { return actionsSecondaryDefault(); }

DynamicColor borderInteractiveDefault() {
    return token(QStringLiteral("border.interactive.default"), whiteLevel(1, 0.08));
}
DynamicColor borderSubtle() {
    return token(QStringLiteral("border.subtle"), whiteLevel(1, 0.06));
}
// The fallback here is a black film, where the action colours above use white ones.
DynamicColor surfaceInteractiveHover() {
    return token(QStringLiteral("surface.interactive.hover"), blackAlpha(0.04));
}
DynamicColor surfacePage() {
    return token(QStringLiteral("surface.page"), system(systemcolors::controlBackground));
}
DynamicColor surfaceCanvas() {
    return token(QStringLiteral("surface.canvas"), system(systemcolors::controlBackground));
}
DynamicColor surfaceMuted() {
    return token(QStringLiteral("surface.muted"), system(systemcolors::windowBackground));
}
DynamicColor surfaceOverlay() {
    return token(QStringLiteral("surface.overlay"), system(systemcolors::windowBackground));
}

DynamicColor contentStrong() {
    return token(QStringLiteral("content.strong"), whiteLevel(0.9));
}
DynamicColor contentSubtle() {
    return token(QStringLiteral("content.subtle"), whiteLevel(0.64));
}
DynamicColor contentMuted() {
    return token(QStringLiteral("content.muted"), whiteLevel(0.45));
}
// A chain of fallbacks: content.disabled, then content.subtle, then the 0.64 grey.
DynamicColor contentDisabled() {
    return token(QStringLiteral("content.disabled"), contentSubtle());
}
DynamicColor contentOnAccentStrong() {
    return token(QStringLiteral("content.on-accent.strong"), QColor(Qt::black));
}
// Falls back to the full-strength on-accent colour, so without either token a disabled label is as
// black as an enabled one.
DynamicColor contentOnAccentDisabled() {
    return token(QStringLiteral("content.on-accent.disabled"), contentOnAccentStrong());
}
DynamicColor contentOnDangerStrong() {
    return token(QStringLiteral("content.on-danger.strong"), QColor(Qt::white));
}
DynamicColor contentOnDangerDisabled() {
    // The same token as on-accent; only the fallback differs.
    return token(QStringLiteral("content.on-accent.disabled"), contentOnDangerStrong().withAlpha(0.56));
}
DynamicColor contentSuccessStrong() {
    return token(QStringLiteral("content.success.strong"), system(systemcolors::green));
}

DynamicColor accentContentDecorativeStrong() {
    return accentDecorative(QStringLiteral("content.decorative."), QStringLiteral(".strong"),
                            [](bool) { return 1.0; });
}
DynamicColor accentSurfaceDecorativeMuted() {
    // The fallback accent is laid on more strongly in the dark appearance, 0.24 against 0.16.
    return accentDecorative(QStringLiteral("surface.decorative."), QStringLiteral(".muted"),
                            [](bool isDark) { return isDark ? 0.24 : 0.16; });
}
DynamicColor accentBorderDecorativeSubtle() {
    return accentDecorative(QStringLiteral("border.decorative."), QStringLiteral(".subtle"),
                            [](bool) { return 0.45; });
}

DynamicColor tagColor(TagColor color) {
    // A tag colour with no library counterpart takes the muted content token. Its fallback is the
    // system gray, not the fixed 0.45 grey of contentMuted.
    if (const std::optional<LibraryColor> named = libraryColor(color))
        return librarySwatchColor(*named);
    return token(QStringLiteral("content.muted"), system(systemcolors::gray));
}

DynamicColor librarySwatchColor(LibraryColor color) {
    // Token name and fallback come from the same colour, so a missing token still gives a related
    // hue.
    return decorativeSwatch(libraryColorRawValues.text(color), systemShadeFor(color));
}

DynamicColor pageBackground() {
    const DynamicColor dark = token(QStringLiteral("surface.page"), system(systemcolors::controlBackground));
    return DynamicColor([dark](const Look &look) {
        // The light appearance uses a fixed near-white, about 244 of 255 in each channel, and does
        // not look at surface.page; only the dark one follows the token.
        return look.isDark ? dark.resolve(look) : QColor::fromRgbF(0.957f, 0.957f, 0.957f);
    });
}

// A token does not fix a layer's geometry: shadow.l3 goes with 4 and {0, 2} here but with 8 and
// {0, 6} in the large list. The fallback opacity of each shared token is the same in both lists.
QList<ShadowSpec> smallElevationSpecs() {
    return {
        {token(QStringLiteral("shadow.l3"), blackAlpha(0.08)), 4, {0, 2}},
        {token(QStringLiteral("shadow.l4"), blackAlpha(0.04)), 2, {0, 1}},
        {token(QStringLiteral("shadow.l1"), blackAlpha(0.04)), 0, {0, 0}},
    };
}

QList<ShadowSpec> largeElevationSpecs() {
    return {
        {token(QStringLiteral("shadow.l2"), blackAlpha(0.12)), 12, {0, 10}},
        {token(QStringLiteral("shadow.l3"), blackAlpha(0.08)), 8, {0, 6}},
        {token(QStringLiteral("shadow.l4"), blackAlpha(0.04)), 4, {0, 2}},
        {token(QStringLiteral("shadow.l1"), blackAlpha(0.04)), 0, {0, 0}},
    };
}

} // namespace tarvel::colors
