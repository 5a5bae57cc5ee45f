#pragma once

#include "settings/appaccentcolor.h"

namespace tarvel {

class DesignTokenStore;

// What a dynamic colour is resolved against: light or dark, the accent the user picked, and the
// tokens. Appearance::look() gives the application's current one; tests build their own.
struct Look {
    bool isDark = false;
    AppAccentColor accent = AppAccentColor::defaultColor;
    const DesignTokenStore *tokens = nullptr; // none: every token draws its fallback

    bool operator==(const Look &) const = default;
};

} // namespace tarvel
