// The program `tarvel`: the composition root. It creates the application, the shared services and the
// main window, wires them together and hands the start-up sequence to the AppDelegate.

#include "shell/appdelegate.h"
#include "shell/backgroundwork.h"
#include "shell/contentpane.h"
#include "shell/diagnosticsexporter.h"
#include "shell/folderactions.h"
#include "shell/initiallibrary.h"
#include "shell/libraryactions.h"
#include "shell/launchprobe.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/rootsplitviewactions.h"
#include "shell/screenpresenters.h"
#include "shell/settingspanel.h"
#include "shell/soundmanager.h"
#include "shell/thumbnailregenerationaction.h"
#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/librarysetupview.h"
#include "browser/grid/assetgridservices.h"
#include "shell/singleinstance.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "browser/sidebar/sidebarwindowdelegate.h"
#include "design/appearance.h"
#include "design/designsystem.h"
#include "library/libraryservices.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "services/appinfo.h"
#include "services/aiprocessingservice.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/filelogger.h"
#include "services/inferenceshutdown.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "services/remoteconfigservice.h"
#include "services/textembeddingsearch.h"
#include "services/textembeddingservice.h"
#include "screens/nameentrymodal.h"
#include "settings/appsettings.h"
#include "settings/appstate.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTextStream>
#include <QUndoStack>

using namespace tarvel;

namespace {

// The capture bridge follows its settings: off stops it; on starts it, unless it already runs on the
// same port with the same token.
void reconcileCaptureBridge(CaptureBridgeService &bridge, const AppSettings &settings) {
    if (!settings.webCaptureBridgeEnabled.get()) {
        bridge.stopBridge();
        return;
    }
    const qint64 port = settings.webCaptureBridgePort.get();
    const QString token = settings.webCaptureBridgeToken.get();
    if (bridge.isRunning() && bridge.port() == port && bridge.token() == token)
        return;
    bridge.startBridge(port, token);
}

// Hands the library manager the application's inference, analysis and capture services; before this it
// treats each of them as doing nothing. Called once, before the first library opens.
void wireLibraryServices(LibraryManager &libraryManager) {
    static LlamaCppVisionInference visionInference(LlamaCppService::shared());
    static TextEmbeddingSearch embeddingSearch(TextEmbeddingService::shared());
    LibraryServices services = LibraryServices::application();
    services.visionServer = &LlamaCppService::shared();
    services.textEmbedding = &TextEmbeddingService::shared();
    services.labelAnalysis = &AIProcessingService::shared();
    services.captureInbox = &CaptureInboxService::shared();
    services.visionInference = &visionInference;
    services.embeddingSearch = &embeddingSearch;
    libraryManager.setServices(services);

    // The health answer reports the look and accent the extension matches; it is asked on the bridge's
    // own thread, so it reads nothing that the main thread may be changing mid-read.
    CaptureBridgeService::shared().setHealthSources(
        [] { return Appearance::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light"); },
        [] { return appAccentColorRawValues.text(AppSettings::shared().accentColor.get()); }, [] { return false; });
}

// The sidebar, with the cards that tell of updates and models, shown in the window's sidebar pane.
void installSidebar(MainWindow &window, LibraryManager &libraryManager, QUndoStack &undoStack,
                    SidebarWindowDelegate &delegate) {
    SidebarCardSources cards;
    cards.latestVersion = [] { return RemoteConfigService::shared().latestVersion.get(); };
    cards.updateURL = [] { return RemoteConfigService::shared().updateUrl.get(); };
    cards.appVersion = AppInfo::version();
    cards.hasDownloadedModels = [] { return !LlamaCppService::shared().downloadedModels().isEmpty(); };
    auto *sidebar = new SidebarViewController(
        {libraryManager, AppSettings::shared(), SystemClock::instance(), SoundManager::shared(), &undoStack, {}, cards});
    sidebar->setDelegate(&delegate);
    window.setSidebarView(sidebar, sidebar);
}

// Undo and Redo follow the window's undo stack, titled with the action they would undo or redo.
void wireUndo(MainMenu &menu, QUndoStack &undoStack) {
    QObject::connect(menu.undo, &QAction::triggered, &undoStack, &QUndoStack::undo);
    QObject::connect(menu.redo, &QAction::triggered, &undoStack, &QUndoStack::redo);
    const auto update = [&menu, &undoStack] {
        menu.setAvailable(menu.undo, undoStack.canUndo());
        menu.setAvailable(menu.redo, undoStack.canRedo());
        menu.undo->setText(undoStack.canUndo() ? QObject::tr("Undo %1").arg(undoStack.undoText()) : QObject::tr("Undo"));
        menu.redo->setText(undoStack.canRedo() ? QObject::tr("Redo %1").arg(undoStack.redoText()) : QObject::tr("Redo"));
    };
    QObject::connect(&undoStack, &QUndoStack::indexChanged, &menu, update);
    update();
}

void wireMenu(MainMenu &menu, MainWindow &window, LibraryManager &libraryManager) {
    // Screens that later work builds: present and disabled until they exist.
    for (QAction *action : {menu.findDuplicates, menu.settings,
                            menu.help, menu.about, menu.deleteSelection})
        menu.setAvailable(action, false);
    QObject::connect(menu.exportDiagnostics, &QAction::triggered, &window, [&window] {
        DiagnosticsExporter({FileLogger::shared(), SystemClock::instance(), DiagnosticsExporter::applicationSources,
                             DiagnosticsExporter::systemDesktop(&window)})
            .exportReport();
    });

    QObject::connect(menu.quit, &QAction::triggered, &window, &QWidget::close);
    QObject::connect(menu.closeWindow, &QAction::triggered, &window, &QWidget::close);
    QObject::connect(menu.minimize, &QAction::triggered, &window, &QWidget::showMinimized);
    QObject::connect(menu.zoom, &QAction::triggered, &window,
                     [&window] { window.isMaximized() ? window.showNormal() : window.showMaximized(); });
    QObject::connect(menu.fullScreen, &QAction::triggered, &window, [&window, &menu] {
        window.setWindowState(window.windowState() ^ Qt::WindowFullScreen);
        menu.fullScreen->setText(window.isFullScreen() ? QObject::tr("Exit Full Screen")
                                                       : QObject::tr("Enter Full Screen"));
    });
    QObject::connect(menu.toggleSidebar, &QAction::triggered, &window,
                     [&window] { window.splitView().toggleSidebar(); });
    QObject::connect(menu.toggleInspector, &QAction::triggered, &window, [&window] {
        if (ContentPane *content = window.splitView().contentPane())
            content->setInspectorCollapsed(!content->isInspectorCollapsed(), true);
    });
    // Editing commands go to the widget with the focus, when it offers them.
    const auto sendToFocus = [](const char *slot) {
        return [slot] {
            if (QWidget *focus = QApplication::focusWidget())
                QMetaObject::invokeMethod(focus, slot);
        };
    };
    QObject::connect(menu.cut, &QAction::triggered, &window, sendToFocus("cut"));
    QObject::connect(menu.copy, &QAction::triggered, &window, sendToFocus("copy"));
    QObject::connect(menu.paste, &QAction::triggered, &window, sendToFocus("paste"));
    QObject::connect(menu.selectAll, &QAction::triggered, &window, sendToFocus("selectAll"));

    QObject::connect(menu.checkForUpdate, &QAction::triggered, &window, [] {
        // An address that came from the network is opened only when it is https.
        const std::optional<QString> address = RemoteConfigService::shared().updateUrl.get();
        if (address && RemoteConfigService::isOpenableAddress(*address))
            QDesktopServices::openUrl(QUrl(*address));
    });
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarvel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    installDesignSystem(AppSettings::shared());

    // One instance per user: a second launch hands its links to the running one and ends.
    SingleInstance instance;
    if (instance.handOverOrListen(SingleInstance::urlsFromArguments(QApplication::arguments())))
        return 0;

    NotificationCenter &notifications = NotificationCenter::defaultCenter();
    LibraryManager &libraryManager = LibraryManager::shared();
    wireLibraryServices(libraryManager);
    libraryManager.setImportServices({nullptr, nullptr, &SoundManager::shared()});

    MainWindow window({SystemClock::instance(), notifications,
                       [&libraryManager] { return LibraryReadiness::of(libraryManager); }});
    // Trash and restore are undone through one stack, owned by the window.
    auto *undoStack = new QUndoStack(&window);
    // The content pane: the toolbar over the grid of the selected collection, beside the inspector; while
    // no library is open, a screen that asks for a library folder covers it.
    auto *content = new ContentSplitViewController(libraryManager, SystemClock::instance(), UserDefaults::standard(),
                                                   AssetGridServices::application(undoStack, SoundManager::shared()));
    content->gridViewController().setLibrarySetupScreenFactory([](std::function<void(const Library &)> onLibraryReady) {
        return new LibrarySetupView(LibraryStore::shared(), LibrarySetupView::chooseFolderWithDialog,
                                    std::move(onLibraryReady));
    });
    window.setContentView(content, content);
    // The toolbar shows its glass or its plain controls, as the setting says.
    ContentToolbarView &toolbar = content->gridViewController().toolbarView();
    toolbar.setUseGlassControls(AppSettings::shared().useGlassControls.get());
    AppSettings::shared().useGlassControls.observe(&toolbar, [&toolbar](bool glass) { toolbar.setUseGlassControls(glass); });
    FolderActions folderActions({libraryManager, window.splitView(),
                                 [](NameEntryRequest request) { return new NameEntryModal(std::move(request)); }});
    SidebarWindowDelegate sidebarDelegate(window.splitView(), folderActions);
    ThumbnailRegenerationAction thumbnailRegeneration(
        {libraryManager, window.modalStack(), AppState::shared(), SystemClock::instance()});
    installSidebar(window, libraryManager, *undoStack, sidebarDelegate);
    // The settings panel and the tool screens; each stays closed, and its menu command disabled, until its
    // screen is plugged in (setScreen, set...Screen).
    // Its library buttons reach the library commands, made below.
    LibraryActions *libraryCommands = nullptr;
    SettingsPanel settingsPanel(
        {window.modalStack(), notifications, [&libraryCommands] { libraryCommands->createNewLibrary(); },
         [&libraryCommands](const Library &library) { libraryCommands->showEditLibraryModal(library); },
         [&libraryCommands](const Library &library, int fileCount) {
             libraryCommands->confirmDeleteLibrary(library, fileCount);
         },
         [&libraryManager] { return libraryManager.librarySettings.get(); }});
    ScreenPresenters screenPresenters(window.modalStack());
    MainMenu *menu = nullptr;
    // The library commands of the menu and the sidebar's switcher; failures show on the window.
    LibraryActions libraryActions({libraryManager, LibraryStore::shared(), window.modalStack(),
                                   LibraryActions::Choosers::fileDialogs(&window),
                                   {{}, {}, [&settingsPanel](SettingsTab tab) { settingsPanel.show(tab); }}, [&menu] {
                                       if (menu)
                                           menu->updateMenuState();
                                   }});
    libraryCommands = &libraryActions;
    sidebarDelegate.setLibraryActions(&libraryActions);
    sidebarDelegate.setSettingsPanel(&settingsPanel);
    // The open library's tag commands: the tag filter's Manage Tags opens the tag manager.
    RootSplitViewActions rootActions(
        {libraryManager, window.modalStack(), {{}, {}, [&settingsPanel](SettingsTab tab) { settingsPanel.show(tab); }}});
    content->onManageTagsRequested = [&rootActions] { rootActions.showManageTags(); };

    AppDelegate::Steps steps;
    steps.startLogging = [] {
        logInfo(QStringLiteral("App launched v") + AppInfo::version() + QStringLiteral(" (") + AppInfo::build() +
                    QLatin1Char(')'),
                QStringLiteral("app"));
    };
    steps.reconcileCaptureBridge = [] { reconcileCaptureBridge(CaptureBridgeService::shared(), AppSettings::shared()); };
    steps.fetchRemoteConfig = [] { return RemoteConfigService::shared().fetch(); };
    steps.buildMenu = [&] {
        menu = new MainMenu(window.menuBar(),
                            {[&libraryManager] { return libraryManager.isLoaded.get(); },
                             [] { return LibraryStore::shared().recentLibraries(); }},
                            &window);
        wireMenu(*menu, window, libraryManager);
        libraryActions.connectMenu(*menu);
        wireUndo(*menu, *undoStack);
        QObject::connect(menu->regenerateThumbnails, &QAction::triggered, &thumbnailRegeneration,
                         &ThumbnailRegenerationAction::regenerateThumbnails);
        menu->setAvailable(menu->settings, settingsPanel.hasScreen());
        menu->setAvailable(menu->about, screenPresenters.hasAboutScreen());
        menu->setAvailable(menu->findDuplicates, screenPresenters.hasDuplicatesScreen());
        QObject::connect(menu->settings, &QAction::triggered, &settingsPanel,
                         [&settingsPanel] { settingsPanel.show(SettingsTab::general); });
        QObject::connect(menu->about, &QAction::triggered, &screenPresenters, &ScreenPresenters::showAboutWindow);
        QObject::connect(menu->findDuplicates, &QAction::triggered, &screenPresenters, [&] {
            if (libraryManager.isLoaded.get())
                screenPresenters.showDuplicatesModal();
        });
        for (const QString &name : {LibraryNotification::libraryDidOpen, LibraryNotification::libraryDidClose})
            notifications.observe(name, menu, [menu](const Notification &) { menu->updateMenuState(); });
        notifications.observe(RemoteConfigService::didUpdateNotification, menu, [menu](const Notification &) {
            menu->updateCheckForUpdateItem(RemoteConfigService::shared().latestVersion.get(), AppInfo::version());
        });
    };
    steps.showMainWindow = [&window] { window.showFillingScreen(); };
    steps.bringMainWindowToFront = [&window] { window.bringToFront(); };
    steps.chooseInitialLibrary = [] { return chooseInitialLibrary(LibraryStore::shared()); };
    // A library that fails to open at start-up is shown in an error card too.
    steps.openLibrary = [&libraryActions](Library library) {
        return libraryActions.runOpenLibraryTask(std::move(library));
    };
    steps.updateMenuState = [&menu] {
        if (menu)
            menu->updateMenuState();
    };
    steps.logTermination = [] { logInfo(QStringLiteral("App terminating cleanly"), QStringLiteral("app")); };
    steps.stopCaptureBridge = [] { CaptureBridgeService::shared().stopBridge(); };
    steps.cancelBackgroundWork = cancelBackgroundWork;
    // Together with the background work's bound this keeps the whole shut-down within two seconds.
    steps.stopInferenceServers = []() -> QCoro::Task<void> {
        stopInferenceServers(LlamaCppService::shared(), TextEmbeddingService::shared(), std::chrono::seconds(1));
        co_return;
    };
    steps.waitForBackgroundWork = [] { return waitForBackgroundWork(backgroundWorkLimit); };
    AppDelegate delegate(notifications, std::move(steps));
    if (qEnvironmentVariableIsSet("TARVEL_EXIT_AFTER_LAUNCH")) {
        // A check of the real program (used by its tests): report what is on screen once start-up is
        // done, then quit the way a user does, by closing the window.
        QObject::connect(&delegate, &AppDelegate::initialLibraryResolved, &window, [&window] {
            QStringList menus;
            for (QAction *action : window.menuBar()->actions())
                menus << action->text().remove(QLatin1Char('&'));
            QTextStream(stdout) << "window shown: " << (window.isVisible() ? "yes" : "no")
                                << "\nmenus: " << menus.join(QLatin1Char(',')) << Qt::endl;
            window.close();
        });
    }
    if (qEnvironmentVariableIsSet("TARVEL_REPORT_FIRST_PAINT")) {
        // The launch benchmark's measure: the first paint, and the first paint with the library reopened.
        auto *probe = new LaunchProbe(&window, &window);
        QObject::connect(&delegate, &AppDelegate::initialLibraryResolved, probe, &LaunchProbe::initialLibraryResolved);
    }
    QObject::connect(&instance, &SingleInstance::urlsReceived, &delegate, [&delegate, &window](const QList<QUrl> &urls) {
        if (!delegate.openURLs(urls) && urls.isEmpty())
            window.bringToFront(); // a plain second launch shows the window, as a reopen does
    });
    delegate.launch();

    const int exitCode = application.exec();
    if (!QCoro::waitFor(delegate.terminate()))
        endProcessWithoutWaiting(exitCode);
    return exitCode;
}
