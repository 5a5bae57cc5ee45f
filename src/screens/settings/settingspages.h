#pragma once

#include "shell/settingspanel.h"
#include "shell/settingstab.h"

#include <functional>
#include <map>

class QWidget;

namespace tarvel {

class AppSettings;
class WorkingLibrarySettings;

// What the settings screen hands each tab page as the page is built; it lives as long as the screen, so a
// page may keep it.
struct SettingsPageContext {
    AppSettings &appSettings;
    // The screen's one working copy of the open library's settings: pages read it, edit it field by field
    // and follow its changed() signal; the copy saves every change to the library manager.
    WorkingLibrarySettings &librarySettings;
    // The shell's library requests and the panel's close, as the panel handed them to the screen.
    const SettingsScreenRequest &request;
};

// Builds one tab's page. The screen calls it each time the tab is selected, so a page starts with its
// initial view state every time, and deletes the page when another tab is selected or the screen closes:
// a task of a page must guard itself with a QPointer to the page.
using SettingsPageFactory = std::function<QWidget *(SettingsPageContext &context)>;

// The page of each tab; a tab without a factory shows an empty page.
using SettingsPages = std::map<SettingsTab, SettingsPageFactory>;

} // namespace tarvel
