#pragma once

// The design system in one include: tokens, appearance, colours, fonts.
//
// The composition root calls installDesignSystem(AppSettings::shared(), …) once (designsystem.h).
//
// How a widget uses it:
// - Colours: keep DynamicColors (colors::contentStrong(), colors::token("surface.overlay", fallback)),
//   never resolved QColors, and resolve them inside paintEvent with `color.resolve()` — the current
//   light/dark table and accent of Appearance::shared(). Each token has a fallback, so a missing token
//   still draws.
// - Repainting: on every appearance or accent change the shared Appearance installs a matching Qt
//   palette and calls update() on every widget, so a widget that resolves while painting needs nothing
//   more. A widget that keeps something derived from colours (a tinted pixmap, a cached shadow) connects
//   to Appearance::shared().changed and rebuilds it there.
// - Sizes and fonts: fonts::token("font-size.s", 13) (size token with its default, weight
//   "font-weight.default"), or fonts::system(pixelSize, weight) for a fixed size. Every metric of the
//   design system is in pixels at 1x; Qt scales them on high-density screens.
// - Icons: IconLibrary::shared().paint(painter, box, *icon, tint) with icon = templateIcon("xmark") (a
//   symbol or sidebar name, tinted by you) or stateIcon("dark_close_hover") (its own colour); TokenIcon is
//   a widget that shows one. Draw into whole pixels at the painter's device pixel ratio (paint does).
// - Controls: AppButton / AppIconButton (toolbar, click on mouse-down), TarvelButton / TarvelIconButton
//   (sheets and modals, click on release), TarvelTextFieldWithFocus, StyledTextField, TokenLabel,
//   ConfirmationModal (a card for the modal stack), TarvelViewController (views that observe
//   notifications), shadows::paint / ShadowStackView (soft shadows), painting::glass (the glass look),
//   painting::tabularText (counters), tarvelLogoPath.
// - Tests: build a Look {isDark, accent, &tokens} and resolve against it, or set the shared
//   Appearance's mode to render light and dark.

#include "design/accentcolors.h"
#include "design/appearance.h"
#include "design/designtokenstore.h"
#include "design/dynamiccolor.h"
#include "design/fonts.h"
#include "design/look.h"
#include "design/tokencolors.h"
