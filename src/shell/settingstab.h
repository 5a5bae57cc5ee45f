#pragma once

#include "model/enumtexts.h"

namespace tarvel {

// The tabs of the settings screen. The screen shows no Sounds tab: a request for it opens General.
enum class SettingsTab { general, library, ai, webCapture, sounds, about };

// The tab titles, which are also their names in requests ("Extension" for the browser extension's tab).
inline constexpr EnumTexts<SettingsTab, 6> settingsTabTitles{
    {"General", "Library", "AI & Search", "Extension", "Sounds", "About"}};

} // namespace tarvel
