/*
 * Registers factories for the two tabs; each captures its own copy of the services, while the AI
 * tab's library settings come from the context at each call.
 */
#include "screens/settings/aiandaboutpages.h"

#include "screens/settings/aboutsettingstab.h"

namespace tarvel {

void addAISettingsPage(SettingsPages &pages, const AISettingsServices &ai) {
    pages[SettingsTab::ai] = [ai](SettingsPageContext &context) {
        return new AISettingsTab(ai, context.librarySettings);
    };
}

void addAboutPage(SettingsPages &pages, const AboutServices &about) {
    pages[SettingsTab::about] = [about](SettingsPageContext &) { return new AboutSettingsTab(about); };
}

} // namespace tarvel
