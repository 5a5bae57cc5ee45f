#pragma once

#include "model/enumtexts.h"
#include "model/namedcolors.h"
#include "settings/settingcodec.h"

#include <QString>

namespace tarvel {

// The accent colour the user picked: one of the named colours, or `defaultColor` (stored as "default"),
// meaning none was picked and the design tokens' own action colours apply; its shades equal blue's.
enum class AppAccentColor { defaultColor, TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_CASE) };

inline constexpr EnumTexts<AppAccentColor, 1 + namedColorCount> appAccentColorRawValues{
    {"default", TARVEL_NAMED_COLORS(TARVEL_NAMED_COLOR_TEXT)}};

// The accent's colour for the dark or the light appearance, as "#RRGGBB". The design system turns it
// into a colour; settings only keep the table.
QString accentHex(AppAccentColor accent, bool isDark);

// A stored text that names no case exactly, or none at all, is `defaultColor`.
template <> struct SettingCodec<AppAccentColor> {
    static QString stored(AppAccentColor value) { return appAccentColorRawValues.text(value); }
    static AppAccentColor read(const UserDefaults &defaults, const QString &key) {
        return appAccentColorRawValues.parse(defaults.string(key).value_or(QString()))
            .value_or(AppAccentColor::defaultColor);
    }
};

} // namespace tarvel
