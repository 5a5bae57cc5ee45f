#pragma once

#include "design/dynamiccolor.h"
#include "model/librarycolor.h"
#include "model/tagcolor.h"
#include "settings/settingsnotification.h"

#include <QList>
#include <QPointF>

// The named colours that several views share. Each call builds a fresh DynamicColor; nothing is
// resolved or cached here, so a colour kept by a widget follows appearance and accent changes.
namespace tarvel::colors {

// Posted (no object, no user info) by AppSettings when the accent colour setting is assigned; views
// that keep colours of their own observe it and recolour.
inline const QString appearanceDidChangeNotification = SettingsNotification::appearanceDidChange;

// A token colour built in place: the token of the current table, else `fallback`.
inline DynamicColor token(const QString &name, const DynamicColor &fallback) {
    return DynamicColor::token(name, fallback);
}

// ---- Actions (button fills). The primary pair follows the user's accent when one is picked. ----
DynamicColor actionsPrimaryDefault();
DynamicColor actionsPrimaryHover();
DynamicColor actionsSecondaryDefault();
DynamicColor actionsSecondaryHover();
DynamicColor actionsTertiaryDefault();
DynamicColor actionsDangerDefault();
DynamicColor actionsDangerHover();
// The fill of a filled button (primary, danger) that cannot be pressed: the quiet secondary fill, drawn
// with contentDisabled(), so that a disabled button never stands out as the brightest thing on its card.
DynamicColor actionsDisabled();

// ---- Borders and surfaces ----
DynamicColor borderInteractiveDefault();
DynamicColor borderSubtle();
DynamicColor surfaceInteractiveHover();
DynamicColor surfacePage();
DynamicColor surfaceCanvas();
DynamicColor surfaceMuted();
DynamicColor surfaceOverlay();

// ---- Content (text and icon) ----
DynamicColor contentStrong();
DynamicColor contentSubtle();
DynamicColor contentMuted();
DynamicColor contentDisabled();
DynamicColor contentOnAccentStrong();
DynamicColor contentOnAccentDisabled();
DynamicColor contentOnDangerStrong();
DynamicColor contentOnDangerDisabled();
DynamicColor contentSuccessStrong();

// ---- Accent-aware decorative colours (lime when no accent is picked) ----
DynamicColor accentContentDecorativeStrong();
DynamicColor accentSurfaceDecorativeMuted();
DynamicColor accentBorderDecorativeSubtle();

// ---- Colour names of tags and libraries ----
DynamicColor tagColor(TagColor color);
DynamicColor librarySwatchColor(LibraryColor color);

// The window's page background: a fixed light grey in the light appearance (whatever the tokens say),
// "surface.page" in the dark one.
DynamicColor pageBackground();

// One soft shadow layer. `offset` is in widget coordinates (positive y is down).
struct ShadowSpec {
    DynamicColor color;
    double radius = 0;
    QPointF offset;
};

// The two elevations of floating panels, in drawing order (a hairline ring last).
QList<ShadowSpec> smallElevationSpecs();
QList<ShadowSpec> largeElevationSpecs();

} // namespace tarvel::colors
