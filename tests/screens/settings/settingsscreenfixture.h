#pragma once

#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "platform/observable.h"
#include "screens/settings/applicationsettingspages.h"
#include "screens/settings/settingsmodal.h"
#include "settings/appsettings.h"
#include "shell/libraryactions.h"
#include "shell/mainwindow.h"
#include "shell/settingspanel.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// The settings screen as the application shows it: a main window whose settings panel builds the real
// screen and pages over a real library manager and registry in a temporary folder, application settings
// over user defaults there, and the window's real library actions (switch, delete) with a trash folder of
// the test's own. What reaches the desktop (the file manager, the browser, the folder chooser, sounds) is
// recorded.
namespace tarvel::test {

class SettingsScreenTest : public OpenLibraryTest {
protected:
    SettingsScreenTest();
    ~SettingsScreenTest() override;

    // Creates the library `name` in the registry the screen uses and opens it with the screen's manager
    // (openNewLibrary() would replace both under the screen).
    void openLibrary(const QString &name, LibraryColor color = LibraryColor::blue);
    // Where the panel's Edit Library goes: recorded in libraryRequests, to the window's edit modal (as the
    // application's does), or nowhere (the Library tab then edits libraries itself).
    enum class EditRequests { recorded, windowModal, none };
    // Replaces the panel with one built as the window builds it, its edit requests going to `edits`.
    void makePanel(EditRequests edits);
    // Opens the panel on `tab` and returns its screen (fatal when none opens).
    SettingsModal &openSettings(SettingsTab tab);
    SettingsModal *screen() const;
    // The open page as `Page`; null when the page is of another type.
    template <typename Page> Page *page() const { return screen() ? qobject_cast<Page *>(screen()->page()) : nullptr; }

    // The application settings as a new run of the program reads them from the user defaults.
    std::unique_ptr<AppSettings> settingsOfNextRun();
    // The open library's settings as its next opening reads them from its folder.
    LibrarySettings storedLibrarySettings() const;

    // Grabs the open screen (or `subject`) to shots/<name>-<light|dark>.png beside the test program, in both
    // appearances.
    void lookAt(const QString &name, QWidget *subject = nullptr);

    struct RecordingSounds final : SoundPlayer {
        void play(SoundEvent event) override { played.append(event); }
        QList<SoundEvent> played;
    };

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<UserDefaults> nextRunDefaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LibraryActions> libraryActions;
    std::unique_ptr<SettingsPanel> panel;

    RecordingSounds librarySounds; // what the Library tab plays
    QStringList libraryRequests; // "create", "edit <name>"; deletions go to the library actions
    QStringList trashed;         // what the delete moved to the trash, relative to the temporary folder
    QList<QUrl> shownFolders;
    std::optional<QUrl> chosenFolder;
    int folderChooserRuns = 0;
    Observable<QString> extensionLink{QStringLiteral("https://chromewebstore.google.com/detail/tarvel")};
    bool bridgeRunning = false;
    QString bridgeProblem;
    QList<QUrl> openedAddresses;

    // The services of the General, Library and Extension pages over the members above.
    SettingsPageServices pageServices();
};

} // namespace tarvel::test
