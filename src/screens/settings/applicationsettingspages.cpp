// The settings tabs that this folder builds, over the application's services.

#include "screens/settings/applicationsettingspages.h"

#include "screens/settings/generalsettingstab.h"

namespace tarvel {

SettingsPages applicationSettingsPages(const SettingsPageServices &) {
    SettingsPages pages;
    pages[SettingsTab::general] = [](SettingsPageContext &context) {
        return new GeneralSettingsTab(context.appSettings);
    };
    return pages;
}

} // namespace tarvel
