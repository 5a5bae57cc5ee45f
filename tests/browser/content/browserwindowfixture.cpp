/*
 * Builds the main window with its grid, sidebar, menu and settings panel around a test library,
 * then feeds it mouse and key events. SetUp opens the library, and a test sets its factories and
 * flags before it calls showWindow, which reads them once while wiring the parts. Clicks and keys
 * go to the native window, so Qt chooses the widget that receives them. Time moves only as the
 * test clock is advanced, which reload does until the grid's contents have settled.
 */
#include "browserwindowfixture.h"

#include "browser/content/contentreloadpipeline.h"
#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "browser/sidebar/sidebarwindowdelegate.h"
#include "platform/notificationcenter.h"
#include "shell/folderactions.h"
#include "shell/libraryactions.h"
#include "shell/libraryfilenotices.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/settingspanel.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QTest>

namespace tarvel::test {

BrowserWindowTest::BrowserWindowTest() = default;

BrowserWindowTest::~BrowserWindowTest() = default;

void BrowserWindowTest::SetUp() {
    // The views listen on the default notification centre, as in the application.
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, libraryServices,
                                           &NotificationCenter::defaultCenter()));
    loader = std::make_unique<ThumbnailLoader>(cache);
    // A test about the sidebar's extension card sets this back to false before it shows the
    // window.
    settings.extensionBannerDismissed.set(true);
}

AssetGridServices BrowserWindowTest::services() {
    return AssetGridServices{*manager, NotificationCenter::defaultCenter(), cache, *loader, clock, sounds, desktop,
                             prompts, &undoStack, {}};
}

// The window goes first, as its views work on the library manager that the base fixture looks
// after.
void BrowserWindowTest::TearDown() {
    closeWindow();
    GridTest::TearDown();
}

// Users go before what they use: the notices, the actions and the panel hold the window's modal
// stack, the sidebar points to its delegate, and the delegate refers to the folder actions. A
// second call does nothing, so a test may close the window itself, show another and still reach
// TearDown. The defaults and the clock survive, which lets a relaunch find the stored pane state.
void BrowserWindowTest::closeWindow() {
    libraryFileNotices.reset();
    libraryActions.reset();
    settingsPanel.reset();
    window.reset();
    sidebarDelegate.reset();
    folderActions.reset();
    split = nullptr;
    sidebar = nullptr;
    menu = nullptr;
}

// A failed assertion only returns from here, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void BrowserWindowTest::showWindow() {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    window = std::make_unique<MainWindow>(
        MainSplitView::Dependencies{clock, center, [this] { return LibraryReadiness::of(*manager); }});
    split = new ContentSplitViewController(*manager, clock, defaults, services());
    if (inspectorFactory)
        split->setInspectorFactory(inspectorFactory);
    window->setContentView(split, split);
    folderActions = std::make_unique<FolderActions>(FolderActions::Dependencies{*manager, window->splitView(), nameEntryScreen});
    sidebarDelegate = std::make_unique<SidebarWindowDelegate>(window->splitView(), *folderActions);
    sidebar = new SidebarViewController({*manager, settings, clock, sounds, prompts, &undoStack, {}, cardSources});
    sidebar->setDelegate(sidebarDelegate.get());
    window->setSidebarView(sidebar, sidebar);

    settingsPanel = std::make_unique<SettingsPanel>(
        SettingsPanel::Dependencies{window->modalStack(), center, {}, {}, {}, {}});
    LibraryActions::Choosers choosers;
    // Replaces the file dialog: it counts the request and answers at once with the test's files.
    choosers.filesToImport = [this] {
        ++importChooserOpened;
        return filesToImport;
    };
    // The lambdas below keep this bare pointer, so the actions must be dropped before the panel,
    // as closeWindow does.
    SettingsPanel *panel = settingsPanel.get();
    libraryActions = std::make_unique<LibraryActions>(LibraryActions::Dependencies{
        *manager, *store, window->modalStack(), choosers,
        {{}, {}, [panel](SettingsTab tab) { panel->show(tab); }, [panel] { return panel->hasScreen(); }}, {}});
    menu = new MainMenu(window->menuBar(), {[this] { return manager->isLoaded.get(); }, [this] {
                                                return store->recentLibraries();
                                            }, {}},
                        window.get());
    libraryActions->connectMenu(*menu);
    libraryFileNotices = std::make_unique<LibraryFileNotices>(center, window->modalStack());
    content().onImportAssets = [this] { libraryActions->importFiles(); };
    // Gives the sidebar the present state; the connection below then carries changes, such as a
    // screen set after the show.
    sidebar->setSettingsAvailable(panel->hasScreen());
    QObject::connect(panel, &SettingsPanel::availabilityChanged, sidebar, &SidebarViewController::setSettingsAvailable);
    sidebarDelegate->setLibraryActions(libraryActions.get());
    sidebarDelegate->setSettingsPanel(panel);

    if (librarySetupScreenFactory)
        content().setLibrarySetupScreenFactory(librarySetupScreenFactory);
    // Must precede show(), or the first frame would have the ordinary panes.
    if (noLibraryToReopen)
        window->splitView().enterLibrarySetupModeBeforeFirstShow();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents(); // the split views' restore, queued by the show
    reload();
}

void BrowserWindowTest::reload() {
    ContentViewController &controller = content();
    clock.advance(std::chrono::milliseconds(250)); // the search debounce
    // A ranking that ends asks for one more reload, which waits for its own quiet period.
    ASSERT_TRUE(waitUntil([this, &controller] {
        // Repeated on each poll, since a reload requested during the wait starts a new quiet
        // period that real time would not end.
        if (controller.reloadPipeline().isBusy())
            clock.advance(ContentReloadPipeline::quietPeriod);
        return !controller.isSemanticSearchRunning() && !controller.reloadPipeline().isBusy();
    }));
}

QPoint BrowserWindowTest::inWindow(const QWidget &widget, QPoint point) const {
    return widget.mapTo(window.get(), point);
}

// The widget only supplies the position: a popover lying over that point gets the click instead.
void BrowserWindowTest::click(const QWidget &widget, QPoint point, Qt::MouseButton button) {
    QTest::mouseClick(window->windowHandle(), button, {}, inWindow(widget, point));
}

void BrowserWindowTest::press(const QKeySequence &keys) { QTest::keySequence(window->windowHandle(), keys); }

// Valid only between showWindow and closeWindow, while split is set.
ContentViewController &BrowserWindowTest::content() const { return split->gridViewController(); }

AssetGridView &BrowserWindowTest::grid() const { return content().gridView(); }

} // namespace tarvel::test
