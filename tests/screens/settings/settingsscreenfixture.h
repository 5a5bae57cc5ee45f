#pragma once

#include "library/openlibraryfixture.h"
#include "screens/settings/applicationsettingspages.h"
#include "screens/settings/settingsmodal.h"
#include "settings/appsettings.h"
#include "shell/mainwindow.h"
#include "shell/settingspanel.h"

#include <QImage>
#include <QList>

#include <memory>

// The settings screen as the application shows it: a main window whose settings panel builds the real
// screen and pages over a real library manager and registry in a temporary folder, application settings
// over user defaults there, and library requests that are recorded.
namespace tarvel::test {

class SettingsScreenTest : public OpenLibraryTest {
protected:
    SettingsScreenTest();
    ~SettingsScreenTest() override;

    // Creates the library `name` in the registry the screen uses and opens it with the screen's manager
    // (openNewLibrary() would replace both under the screen).
    void openLibrary(const QString &name, LibraryColor color = LibraryColor::blue);
    // Opens the panel on `tab` and returns its screen (fatal when none opens).
    SettingsModal &openSettings(SettingsTab tab);
    SettingsModal *screen() const;
    // The open page as `Page`; null when the page is of another type.
    template <typename Page> Page *page() const { return screen() ? qobject_cast<Page *>(screen()->page()) : nullptr; }

    // The application settings as a new run of the program reads them from the user defaults.
    std::unique_ptr<AppSettings> settingsOfNextRun();
    // The open library's settings as its next opening reads them from its folder.
    LibrarySettings storedLibrarySettings() const;

    // Grabs the open screen to shots/<name>-<light|dark>.png under the build folder, in both appearances.
    void lookAt(const QString &name);

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    SettingsPageServices pageServices;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsPanel> panel;
    std::unique_ptr<UserDefaults> nextRunDefaults;
    QList<QString> libraryRequests; // "create", "edit <name>", "delete <name> <count>"
};

} // namespace tarvel::test
