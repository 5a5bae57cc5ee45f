// The settings tabs that this folder builds, over the application's services.

#include "screens/settings/applicationsettingspages.h"

#include "screens/settings/generalsettingstab.h"

namespace tarvel {

// Each entry is a factory that runs later, when its page is wanted. The dependencies are copied
// into the lambdas, so `services` itself may go once this returns, though not the objects its
// members refer to.
SettingsPages applicationSettingsPages(const SettingsPageServices &services) {
    SettingsPages pages;
    pages[SettingsTab::general] = [](SettingsPageContext &context) {
        return new GeneralSettingsTab(context.appSettings);
    };
    pages[SettingsTab::library] = [library = services.library](SettingsPageContext &context) {
        return new LibrarySettingsTab(library, context);
    };
    pages[SettingsTab::webCapture] = [extension = services.extension](SettingsPageContext &) {
        return new WebCaptureSettingsTab(extension);
    };
    return pages;
}

} // namespace tarvel
