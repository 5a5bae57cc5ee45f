#pragma once

#include "model/enumtexts.h"
#include "settings/settingcodec.h"

#include <QString>

namespace tarvel {

// The accent colour the user picked. `defaultColor` (stored as "default") means none was picked and
// the design tokens' own action colours apply; its table entries equal blue's.
enum class AppAccentColor {
    defaultColor,
    red,
    orange,
    amber,
    yellow,
    lime,
    green,
    emerald,
    teal,
    cyan,
    sky,
    blue,
    indigo,
    violet,
    purple,
    fuchsia,
    pink,
};

inline constexpr EnumTexts<AppAccentColor, 17> appAccentColorRawValues{
    {"default", "red", "orange", "amber", "yellow", "lime", "green", "emerald", "teal", "cyan", "sky", "blue",
     "indigo", "violet", "purple", "fuchsia", "pink"}};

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
