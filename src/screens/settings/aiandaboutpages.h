#pragma once

#include "screens/settings/aboutservices.h"
#include "screens/settings/aisettingstab.h"
#include "screens/settings/settingspages.h"

namespace tarvel {

// Add the pages of the AI & Search and the About tab to `pages`, built afresh each time their tab is selected.
void addAISettingsPage(SettingsPages &pages, const AISettingsServices &ai);
void addAboutPage(SettingsPages &pages, const AboutServices &about);

} // namespace tarvel
