#pragma once

#include "screens/settings/librarysettingstab.h"
#include "screens/settings/settingspages.h"
#include "screens/settings/webcapturesettingstab.h"

namespace tarvel {

// What the General, Library and Extension pages use of the application.
struct SettingsPageServices {
    LibrarySettingsTab::Dependencies library;
    WebCaptureSettingsTab::Dependencies extension;
};

// The pages of the General, Library and Extension tabs over `services`, whose references must outlive the
// pages.
SettingsPages applicationSettingsPages(const SettingsPageServices &services);

} // namespace tarvel
