#pragma once

#include "model/enumtexts.h"
#include "settings/settingcodec.h"

#include <QString>

namespace tarvel {

// Which appearance the application shows: the desktop's (system), or always light or dark.
enum class AppearanceMode { system, light, dark };

inline constexpr EnumTexts<AppearanceMode, 3> appearanceModeRawValues{{"system", "light", "dark"}};

// A stored text that names no case exactly (letter case counts), or none at all, is `system`.
template <> struct SettingCodec<AppearanceMode> {
    static QString stored(AppearanceMode value) { return appearanceModeRawValues.text(value); }
    static AppearanceMode read(const UserDefaults &defaults, const QString &key) {
        return appearanceModeRawValues.parse(defaults.string(key).value_or(QString()))
            .value_or(AppearanceMode::system);
    }
};

} // namespace tarvel
