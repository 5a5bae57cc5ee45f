#pragma once

#include "browser/content/contentsplitviewcontroller.h"
#include "browser/grid/gridfixture.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"
#include "shell/nameentryrequest.h"

#include <QList>
#include <QPoint>
#include <QUrl>

#include <memory>

namespace tarvel {
class ContentSplitViewController;
class ContentViewController;
class FolderActions;
class LibraryActions;
class LibraryFileNotices;
class MainMenu;
class MainWindow;
class SettingsPanel;
class SidebarViewController;
class SidebarWindowDelegate;
} // namespace tarvel

// The main window as the application puts it together: the menu bar, the sidebar, the content pane
// (toolbar, grid, filter popovers, inspector), the settings panel, the library commands and the notices of
// the library's files, over a real library manager with an open library in a temporary folder. Clicks and
// keys go to the window, as the user's do, so they pass through hit-testing, focus and the menu's shortcuts.
namespace tarvel::test {

class BrowserWindowTest : public GridTest {
protected:
    BrowserWindowTest();
    ~BrowserWindowTest() override;

    void SetUp() override;
    void TearDown() override;

    // Builds the window over the library as the test left it, shows it and waits for the first reload.
    void showWindow();
    // Destroys the window and what was made with it, as at the end of a run; showWindow() builds anew.
    void closeWindow();
    // Lets the search debounce and the reload's quiet period pass, and the reload finish.
    void reload();
    // The grid's services, listening on the default notification centre the manager posts to, as in the
    // application.
    AssetGridServices services();

    // A click (press and release) at `point` of `widget`, delivered to the window at that place.
    void click(const QWidget &widget, QPoint point, Qt::MouseButton button = Qt::LeftButton);
    void click(const QWidget &widget) { click(widget, widget.rect().center()); }
    // A key sequence pressed in the window, to whatever has the focus there.
    void press(const QKeySequence &keys);
    // Where `point` of `widget` lies in the window.
    QPoint inWindow(const QWidget &widget, QPoint point) const;

    ContentViewController &content() const;
    AssetGridView &grid() const;

    // The services the library opens with: stand-ins that do nothing unless a test wires one before SetUp().
    LibraryServices libraryServices;
    UserDefaults defaults{root.filePath(QStringLiteral("defaults.ini"))};
    AppSettings settings{defaults};
    // No update card; the extension and model cards as the settings and the models say.
    SidebarCardSources cardSources;
    // What the import chooser answers, and how often it was asked.
    QList<QUrl> filesToImport;
    int importChooserOpened = 0;

    // The inspector the content pane makes when it first needs one, as the application's; none when unset.
    ContentSplitViewController::InspectorFactory inspectorFactory;
    // The screen shown while no library is open; a plain stand-in when unset.
    std::function<QWidget *(std::function<void(const Library &)> onLibraryReady)> librarySetupScreenFactory;
    // The folder and tag name screens; none when unset, and the commands that need one do nothing.
    NameEntryScreenFactory nameEntryScreen;
    // Start-up found no library to reopen: the window enters library set-up before its first show.
    bool noLibraryToReopen = false;

    std::unique_ptr<MainWindow> window;
    ContentSplitViewController *split = nullptr; // owned by the window
    SidebarViewController *sidebar = nullptr;    // owned by the window
    MainMenu *menu = nullptr;                    // owned by the window
    std::unique_ptr<FolderActions> folderActions;
    std::unique_ptr<SidebarWindowDelegate> sidebarDelegate;
    std::unique_ptr<SettingsPanel> settingsPanel;
    std::unique_ptr<LibraryActions> libraryActions;
    std::unique_ptr<LibraryFileNotices> libraryFileNotices;
};

} // namespace tarvel::test
