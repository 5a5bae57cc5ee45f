#include "app/application.h"

#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/assetgridservices.h"
#include "browser/grid/assetgridview.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/appearance.h"
#include "design/menuframestyle.h"
#include "design/designsystem.h"
#include "design/filereveal.h"
#include "design/fonts.h"
#include "library/capturefolders.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "library/libraryservices.h"
#include "library/searchindex.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/crashreporter.h"
#include "platform/fontconfigurationpreload.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "screens/modals/createlibrarysheetwrapper.h"
#include "screens/modals/duplicatesmodalview.h"
#include "screens/modals/editlibrarysheetwrapper.h"
#include "screens/modals/managetagssheet.h"
#include "screens/modals/nameentrymodal.h"
#include "screens/modals/thumbnailsettingssheet.h"
#include "screens/onboarding/onboardinglibrarysetupview.h"
#include "screens/playground/promptplaygroundview.h"
#include "screens/settings/aboutwindowview.h"
#include "screens/settings/aiandaboutpages.h"
#include "screens/settings/applicationsettingspages.h"
#include "screens/settings/settingsmodal.h"
#include "services/aiprocessingservice.h"
#include "services/appinfo.h"
#include "services/diagnosticsreport.h"
#include "services/filelogger.h"
#include "services/inferenceshutdown.h"
#include "services/llamacppservice.h"
#include "services/remoteconfigservice.h"
#include "services/textembeddingservice.h"
#include "settings/appsettings.h"
#include "settings/appstate.h"
#include "shell/backgroundwork.h"
#include "shell/confirmationprompt.h"
#include "shell/contentpane.h"
#include "shell/diagnosticsexporter.h"
#include "shell/firstpaintwatch.h"
#include "shell/initiallibrary.h"
#include "shell/launchprobe.h"
#include "shell/memoryprobe.h"
#include "shell/mainmenu.h"
#include "shell/singleinstance.h"
#include "shell/soundmanager.h"
#include "storage/librarystore.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QTextStream>
#include <QUndoStack>

namespace tarvel {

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

// The content pane: the toolbar over the grid of the selected collection, beside the inspector; while no
// library is open, the first-run screen that creates or opens one covers it.
ContentSplitViewController &installContent(MainWindow &window, LibraryManager &library, Clock &clock,
                                           AssetGridPrompts &prompts, QUndoStack &undoStack, LibraryStore &store,
                                           AppSettings &settings, LibraryActions &libraryActions) {
    const AssetGridServices services =
        AssetGridServices::application(library, prompts, &undoStack, SoundManager::shared());
    auto *content = new ContentSplitViewController(library, clock, UserDefaults::standard(), services);
    // The inspector shows the grid's selection, or the asset the preview pages to; its primary action opens
    // the graph or the preview of the content area and follows which of them shows. It is made when first
    // needed, so it takes what the content area shows at that moment.
    ContentViewController &contentView = content->gridViewController();
    content->setInspectorFactory([services, &contentView] {
        auto *inspector = new InspectorViewController(services);
        inspector->followGridSelection(contentView.gridView());
        inspector->setActionHandlers(
            {[&contentView](const Asset &asset) { contentView.similarityGraph().openSimilarGraph(asset.id); },
             [&contentView](const Asset &asset) { contentView.enterPreviewMode(asset.id, PreviewOrigin::grid); }});
        const auto followModes = [inspector, &contentView] {
            inspector->setPreviewModes({contentView.isPreviewMode(),
                                        contentView.isPreviewMode() && contentView.previewOrigin() == PreviewOrigin::graph,
                                        contentView.isGraphPreviewMode()});
        };
        QObject::connect(&contentView, &ContentViewController::inlinePreviewModeChanged, inspector, followModes);
        QObject::connect(&contentView.similarityGraph(), &SimilarityGraphMode::graphPreviewModeChanged, inspector,
                         followModes);
        QObject::connect(&contentView, &ContentViewController::previewDidShowAsset, inspector,
                         [inspector](const Uuid &assetID) { inspector->updateSelection({assetID}); });
        followModes();
        return inspector;
    });
    // The library the set-up screen makes or finds opens as every other does, so that a failed open is
    // explained in a card and the window comes back to a library or to this screen.
    content->gridViewController().setLibrarySetupScreenFactory(
        [&store, &libraryActions](std::function<void(const Library &)>) {
            return new OnboardingLibrarySetupView(
                store, OnboardingLibrarySetupView::desktopChoosers(),
                [&libraryActions](const Library &library) { libraryActions.openLibraryInTask(library); });
        });
    window.setContentView(content, content);
    // The toolbar shows its glass or its plain controls, as the setting says.
    ContentToolbarView &toolbar = content->gridViewController().toolbarView();
    toolbar.setUseGlassControls(settings.useGlassControls.get());
    settings.useGlassControls.observe(&toolbar, [&toolbar](bool glass) { toolbar.setUseGlassControls(glass); });
    return *content;
}

// The sidebar, with the cards that tell of updates and models, shown in the window's sidebar pane.
SidebarViewController &installSidebar(MainWindow &window, LibraryManager &library, AppSettings &settings, Clock &clock,
                                      AssetGridPrompts &prompts, QUndoStack &undoStack,
                                      SidebarWindowDelegate &delegate) {
    SidebarCardSources cards;
    cards.latestVersion = [] { return RemoteConfigService::shared().latestVersion.get(); };
    cards.updateURL = [] { return RemoteConfigService::shared().updateUrl.get(); };
    cards.appVersion = AppInfo::version();
    cards.hasDownloadedModels = [] { return !LlamaCppService::shared().downloadedModels().isEmpty(); };
    auto *sidebar =
        new SidebarViewController({library, settings, clock, SoundManager::shared(), prompts, &undoStack, {}, cards});
    sidebar->setDelegate(&delegate);
    window.setSidebarView(sidebar, sidebar);
    return *sidebar;
}

// The screens of the open library's settings and tags, as the window's commands present them.
RootSplitViewActions::Screens libraryScreens(LibraryManager &library, Clock &clock,
                                             std::function<void(SettingsTab)> showSettings) {
    RootSplitViewActions::Screens screens;
    screens.thumbnailSettings = [&library](const LibrarySettings &settings, auto save, auto dismiss) {
        return new ThumbnailSettingsSheet({library, SoundManager::shared()}, settings, std::move(save),
                                          std::move(dismiss));
    };
    screens.manageTags = [&library, &clock](auto dismiss, const QString &modalIdentifier,
                                            auto requestDelete) {
        return new ManageTagsSheet(library, clock,
                                   {std::move(dismiss), modalIdentifier, std::move(requestDelete)});
    };
    screens.showSettingsPanel = std::move(showSettings);
    return screens;
}

} // namespace

void Application::configureProcess(FontConfigurationPreload &fontConfiguration) {
    // Qt's font database is filled from the configuration on its thread (QFontDatabase is thread-safe)
    // while the main thread goes on; the interface font's family is the first thing asked of it.
    fontConfiguration.runAfterReading([] { fonts::systemFamily(); });
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarvel"));
    if (const VoidResult installed = CrashReporter::install(DiagnosticsReport::crashReportsFolder(),
                                                            QApplication::applicationName(), AppInfo::version());
        !installed)
        logWarning(installed.error(), QStringLiteral("app"));
    QApplication::setStyle(makeApplicationStyle());
    installDesignSystem(AppSettings::shared(), fontConfiguration);
}

Application::Application(SingleInstance &instance)
    : m_notifications(NotificationCenter::defaultCenter())
    , m_clock(SystemClock::instance())
    , m_settings(AppSettings::shared())
    , m_libraryStore(LibraryStore::shared())
    , m_visionServer(LlamaCppService::shared())
    , m_embeddingServer(TextEmbeddingService::shared())
    , m_remoteConfig(RemoteConfigService::shared())
    , m_visionInference(m_visionServer)
    , m_embeddingSearch(m_embeddingServer)
    , m_consoleFailureLog(FileLogger::shared())
    , m_library(LibraryManager::shared())
    , m_captureImporter(m_library)
    , m_captureInbox({m_clock, m_notifications, m_captureImporter, CaptureInboxService::defaultStateFilePath()})
    , m_captureBridge({m_clock, m_notifications, m_captureInbox, [this] { return captureHealth(); },
                       [this] { return m_visionServer.resolveSelectedModelId().has_value(); },
                       CaptureBridgeService::defaultRuntimeFilePath(), {}, &FileLogger::shared()})
    , m_window({m_clock, m_notifications, [this] { return LibraryReadiness::of(m_library); }})
    , m_undoStack(*new QUndoStack(&m_window))
    , m_menu(*new MainMenu(m_window.menuBar(),
                           {[this] { return m_library.isLoaded.get(); },
                            [this] { return m_libraryStore.recentLibraries(); },
                            [this](QObject *owner, std::function<void()> onChange) {
                                m_libraryStore.observeRecentLibraries(
                                    owner, [onChange = std::move(onChange)](const QList<Library> &) { onChange(); });
                            }},
                           &m_window))
    , m_screenPresenters(m_window.modalStack())
    , m_libraryActions({m_library, m_libraryStore, m_window.modalStack(),
                        LibraryActions::Choosers::fileDialogs(&m_window, m_settings.lastImportFolder),
                        {[this](std::function<void()> dismiss) {
                             return new CreateLibrarySheetWrapper({m_libraryStore, SoundManager::shared()}, {},
                                                                  std::move(dismiss));
                         },
                         [this](const Library &library, std::function<void()> dismiss) {
                             return new EditLibrarySheetWrapper(m_libraryStore, library, std::move(dismiss));
                         },
                         [this](SettingsTab tab) { m_settingsPanel.show(tab); },
                         [this] { return m_settingsPanel.hasScreen(); }},
                        [this] { m_menu.updateMenuState(); }, &FileLogger::shared()})
    , m_settingsPanel({m_window.modalStack(), m_notifications, [this] { m_libraryActions.createNewLibrary(); },
                       [this](const Library &library) { m_libraryActions.showEditLibraryModal(library); },
                       [this](const Library &library, int fileCount) {
                           m_libraryActions.confirmDeleteLibrary(library, fileCount);
                       },
                       [this] { return m_library.librarySettings.get(); }})
    , m_rootActions({m_library, m_window.modalStack(),
                     libraryScreens(m_library, m_clock,
                                    [this](SettingsTab tab) { m_settingsPanel.show(tab); })})
    , m_folderActions({m_library, m_window.splitView(),
                       [](NameEntryRequest request) { return new NameEntryModal(std::move(request)); }})
    , m_thumbnailRegeneration({m_library, m_window.modalStack(), AppState::shared(), m_clock})
    , m_libraryFileNotices(m_notifications, m_window.modalStack())
    , m_captureFailureNotices(m_notifications, m_window.modalStack())
    , m_gridPrompts([this] { return &m_window.modalStack(); }, m_library,
                    [this] { m_rootActions.showVisionModelRequired(); })
    , m_content(installContent(m_window, m_library, m_clock, m_gridPrompts, m_undoStack, m_libraryStore, m_settings,
                                m_libraryActions))
    , m_sidebarDelegate(m_window.splitView(), m_folderActions)
    , m_instance(instance)
    , m_delegate(m_notifications, launchSteps()) {
    installLibraryServices();
    installSettingsScreen();
    m_screenPresenters.setDuplicatesScreen([this](std::function<void()> dismiss, const QString &identifier) {
        return new DuplicatesModalView(m_library, ThumbnailLoader::shared(), m_clock, std::move(dismiss), identifier);
    });
    SidebarViewController &sidebar =
        installSidebar(m_window, m_library, m_settings, m_clock, m_gridPrompts, m_undoStack, m_sidebarDelegate);
    m_sidebarDelegate.setLibraryActions(&m_libraryActions);
    m_sidebarDelegate.setSettingsPanel(&m_settingsPanel);
    // The sidebar's settings button and cards open the settings: live only while the panel has its screen.
    sidebar.setSettingsAvailable(m_settingsPanel.hasScreen());
    QObject::connect(&m_settingsPanel, &SettingsPanel::availabilityChanged, &sidebar,
                     &SidebarViewController::setSettingsAvailable);
    // "Explore similar" searches the stored embeddings, and opens only with a vision model downloaded.
    m_content.gridViewController().similarityGraph().setServices(
        {[this](Uuid assetID, int limit, float minimumScore) {
             return m_embeddingServer.similarAssets(assetID, limit, minimumScore);
         },
         [this] { return m_visionServer.resolveSelectedModelId().has_value(); }});
    // The empty library's "Import assets" is File ▸ Import.
    m_content.gridViewController().onImportAssets = [this] { m_libraryActions.importFiles(); };
    // The open library's tag commands: the tag filter's Manage Tags opens the tag manager.
    m_content.onManageTagsRequested = [this] { m_rootActions.showManageTags(); };
    ContentToolbarView &toolbar = m_content.gridViewController().toolbarView();
    toolbar.onToggleSidebar = [this] { toggleSidebar(); };
    toolbar.onToggleInspector = [this] { toggleInspector(); };

    QObject::connect(&m_instance, &SingleInstance::urlsReceived, &m_delegate, [this](const QList<QUrl> &urls) {
        if (!m_delegate.openURLs(urls) && urls.isEmpty())
            m_window.bringToFront(); // a plain second launch shows the window, as a reopen does
    });
    // A request to end from outside (a desktop logout, Ctrl-C, the terminal closed) ends the program as
    // Quit does. The sender waits for no answer, so the event loop ends even if the window stays open.
    QObject::connect(&m_terminationSignals, &TerminationSignals::received, &m_window, [this] {
        m_menu.quit->trigger();
        QApplication::quit();
    });
    wireLaunchReports();
}

Application::~Application() = default;

int Application::exec() {
    m_delegate.launch();
    const int exitCode = QApplication::exec();
    if (!QCoro::waitFor(m_delegate.terminate()))
        endProcessWithoutWaiting(exitCode);
    return exitCode;
}

AppDelegate::Steps Application::launchSteps() {
    AppDelegate::Steps steps;
    steps.startLogging = [] {
        logInfo(QStringLiteral("App launched v") + AppInfo::version() + QStringLiteral(" (") + AppInfo::build() +
                    QLatin1Char(')'),
                QStringLiteral("app"));
    };
    // A launch while the window is being built finds the lock held and waits for the socket.
    steps.listenForOtherLaunches = [this] { m_instance.listen(); };
    steps.reconcileCaptureBridge = [this] { reconcileCaptureBridge(m_captureBridge, m_settings); };
    // A capture's import that a crash or a kill ended left its folder; one the quit ended, only when the quit
    // itself could not end.
    steps.removeLeftoverTemporaryFiles = &CaptureFolders::removeLeftovers;
    steps.fetchRemoteConfig = [this] { return m_remoteConfig.fetch(); };
    steps.buildMenu = [this] { wireMenu(); };
    steps.showMainWindow = [this] {
        // With no library to reopen, the window is shown once, already set up for choosing one: the set-up
        // screen over the toolbar and the grid, the sidebar and the inspector collapsed. What it hides is
        // neither laid out nor drawn for the first frame.
        m_initialLibrary = chooseInitialLibrary(m_libraryStore);
        if (!m_initialLibrary)
            m_window.splitView().enterLibrarySetupModeBeforeFirstShow();
        m_window.showFillingScreen();
    };
    steps.afterFirstPaint = [this](std::function<void()> work) {
        FirstPaintWatch::afterFirstPaint(m_window, std::move(work));
    };
    steps.bringMainWindowToFront = [this] { m_window.bringToFront(); };
    steps.chooseInitialLibrary = [this] { return m_initialLibrary; };
    // A library that fails to open at start-up is shown in an error card too.
    steps.openLibrary = [this](Library library) { return m_libraryActions.runOpenLibraryTask(std::move(library)); };
    steps.updateMenuState = [this] { m_menu.updateMenuState(); };
    steps.logTermination = [] { logInfo(QStringLiteral("App terminating cleanly"), QStringLiteral("app")); };
    steps.stopCaptureBridge = [this] { m_captureBridge.stopBridge(); };
    steps.cancelBackgroundWork = cancelBackgroundWork;
    // Together with the background work's bound this keeps the whole shut-down within two seconds.
    steps.stopInferenceServers = [this]() -> QCoro::Task<void> {
        stopInferenceServers(m_visionServer, m_embeddingServer, std::chrono::seconds(1));
        co_return;
    };
    // Notes typed in the half second before the end are saved, and reach the database as the library
    // closes: the Quit command and a request from outside both end here.
    steps.saveEditsAndCloseLibrary = [this]() -> QCoro::Task<void> {
        if (auto *inspector = qobject_cast<InspectorViewController *>(&m_content.inspectorView()))
            inspector->savePendingEdits();
        co_await m_library.closeLibrary();
    };
    steps.waitForBackgroundWork = [] { return waitForBackgroundWork(backgroundWorkLimit); };
    // A capture's import the quit interrupted (its file still on its way) never resumes to remove its folder.
    steps.removeTemporaryFiles = &CaptureFolders::removeOwn;
    return steps;
}

// Hands the library manager the application's inference, analysis and capture services; before this it
// treats each of them as doing nothing. Runs before anything can open a library.
void Application::installLibraryServices() {
    LibraryServices services = LibraryServices::application();
    services.visionServer = &m_visionServer;
    services.textEmbedding = &m_embeddingServer;
    services.labelAnalysis = &AIProcessingService::shared();
    services.captureInbox = &m_captureInbox;
    services.visionInference = &m_visionInference;
    services.embeddingSearch = &m_embeddingSearch;
    m_library.setServices(services);
    m_library.setImportServices({nullptr, nullptr, &SoundManager::shared()});
}

// The settings panel's screen, with the pages of its tabs over the application's services.
void Application::installSettingsScreen() {
    m_settingsPanel.setScreen([this](const SettingsScreenRequest &request) {
        const SettingsPageServices services{
            {m_library, m_libraryStore, SoundManager::shared(),
             [this](Library library) { return m_libraryActions.runOpenLibraryTask(std::move(library)); },
             [](const QUrl &folder) { revealInFileManager({folder}); },
             [this]() -> std::optional<QUrl> {
                 const QString folder = QFileDialog::getExistingDirectory(&m_window, QObject::tr("Open Library"));
                 return folder.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(folder));
             }},
            {m_remoteConfig.chromeExtensionUrl, [this] { return m_captureBridge.isRunning(); },
             [this] { return m_captureBridge.problem(); }, m_notifications,
             [](const QUrl &address) { QDesktopServices::openUrl(address); }}};
        SettingsPages pages = applicationSettingsPages(services);
        const AISettingsServices ai{m_visionServer,
                                    m_embeddingServer,
                                    m_library,
                                    m_notifications,
                                    SoundManager::shared(),
                                    m_settings,
                                    [this](ConfirmationPrompt prompt) {
                                        presentConfirmation(m_window.modalStack(), std::move(prompt));
                                    },
                                    [this] { m_rootActions.showVisionModelRequired(); }};
        addAISettingsPage(pages, ai);
        addAboutPage(pages, AboutServices::application());
        return new SettingsModal(request, {m_settings, m_library, m_notifications, m_clock, std::move(pages)});
    });
}

// What the capture bridge's health answer reports, read on the main thread: whether captures can be
// imported now, and the look and accent the extension matches.
HealthSnapshot Application::captureHealth() const {
    const bool hasLibrary = m_library.currentLibrary.get().has_value();
    HealthSnapshot snapshot;
    snapshot.themeMode = Appearance::shared().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    snapshot.accentColor = appAccentColorRawValues.text(m_settings.accentColor.get());
    snapshot.libraryReady = hasLibrary && m_library.isLoaded.get();
    snapshot.captureReady = m_library.captureImportsReady.get() && hasLibrary;
    snapshot.aiTaggingEnabled = m_library.librarySettings.get().enableAITagging;
    return snapshot;
}

// The menu's toggles and the toolbar's.
void Application::toggleSidebar() {
    m_window.splitView().toggleSidebar();
}

void Application::toggleInspector() {
    if (ContentPane *content = m_window.splitView().contentPane())
        content->setInspectorCollapsed(!content->isInspectorCollapsed(), true);
}

// The menu's commands, connected to what they do.
void Application::wireMenu() {
    // Screens that later work builds: present and disabled until they exist.
    for (QAction *action : {m_menu.settings, m_menu.help, m_menu.about})
        m_menu.setAvailable(action, false);
    QObject::connect(m_menu.exportDiagnostics, &QAction::triggered, &m_window, [this] {
        DiagnosticsExporter({FileLogger::shared(), m_clock, DiagnosticsExporter::applicationSources,
                             DiagnosticsExporter::systemDesktop(&m_window, &m_window.modalStack())})
            .exportReport();
    });

    QObject::connect(m_menu.quit, &QAction::triggered, &m_window, &QWidget::close);
    QObject::connect(m_menu.closeWindow, &QAction::triggered, &m_window, &QWidget::close);
    QObject::connect(m_menu.minimize, &QAction::triggered, &m_window, &QWidget::showMinimized);
    QObject::connect(m_menu.zoom, &QAction::triggered, &m_window,
                     [this] { m_window.isMaximized() ? m_window.showNormal() : m_window.showMaximized(); });
    QObject::connect(m_menu.fullScreen, &QAction::triggered, &m_window, [this] {
        m_window.setWindowState(m_window.windowState() ^ Qt::WindowFullScreen);
        m_menu.fullScreen->setText(m_window.isFullScreen() ? QObject::tr("Exit Full Screen")
                                                           : QObject::tr("Enter Full Screen"));
    });
    QObject::connect(m_menu.toggleSidebar, &QAction::triggered, &m_window, [this] { toggleSidebar(); });
    QObject::connect(m_menu.toggleInspector, &QAction::triggered, &m_window, [this] { toggleInspector(); });
    QObject::connect(m_menu.checkForUpdate, &QAction::triggered, &m_window, [this] {
        // An address that came from the network is opened only when it is https.
        const std::optional<QString> address = m_remoteConfig.updateUrl.get();
        if (address && RemoteConfigService::isOpenableAddress(*address))
            QDesktopServices::openUrl(QUrl(*address));
    });

    m_libraryActions.connectMenu(m_menu);
    wireUndo();
    QObject::connect(m_menu.regenerateThumbnails, &QAction::triggered, &m_thumbnailRegeneration,
                     &ThumbnailRegenerationAction::regenerateThumbnails);
    QObject::connect(m_menu.thumbnailQuality, &QAction::triggered, &m_rootActions,
                     &RootSplitViewActions::showThumbnailSettings);
    m_menu.setAvailable(m_menu.settings, m_settingsPanel.hasScreen());
    QObject::connect(&m_settingsPanel, &SettingsPanel::availabilityChanged, &m_menu,
                     [this](bool available) { m_menu.setAvailable(m_menu.settings, available); });
    m_screenPresenters.setAboutScreen([](std::function<void()> dismiss, const QString &) {
        return new AboutWindowView(AboutServices::application(), std::move(dismiss));
    });
    m_screenPresenters.setPromptPlaygroundScreen([this](std::function<void()> dismiss, const QString &) {
        return new PromptPlaygroundView(promptPlaygroundServices(), std::move(dismiss));
    });
    m_menu.setAvailable(m_menu.about, m_screenPresenters.hasAboutScreen());
    m_menu.setAvailable(m_menu.promptPlayground, m_screenPresenters.hasPromptPlaygroundScreen());
    QObject::connect(m_menu.promptPlayground, &QAction::triggered, &m_screenPresenters,
                     &ScreenPresenters::showPromptPlayground);
    m_menu.setAvailable(m_menu.findDuplicates, m_screenPresenters.hasDuplicatesScreen());
    QObject::connect(m_menu.settings, &QAction::triggered, &m_settingsPanel,
                     [this] { m_settingsPanel.show(SettingsTab::general); });
    QObject::connect(m_menu.about, &QAction::triggered, &m_screenPresenters, &ScreenPresenters::showAboutWindow);
    QObject::connect(m_menu.findDuplicates, &QAction::triggered, &m_screenPresenters, [this] {
        if (m_library.isLoaded.get())
            m_screenPresenters.showDuplicatesModal();
    });
    for (const QString &name : {LibraryNotification::libraryDidOpen, LibraryNotification::libraryDidClose})
        m_notifications.observe(name, &m_menu, [this](const Notification &) { m_menu.updateMenuState(); });
    m_notifications.observe(RemoteConfigService::didUpdateNotification, &m_menu, [this](const Notification &) {
        m_menu.updateCheckForUpdateItem(m_remoteConfig.latestVersion.get(), AppInfo::version());
    });
}

// The prompt playground runs on the grid's first selected asset, through the vision server.
PromptPlaygroundView::Services Application::promptPlaygroundServices() {
    PromptPlaygroundView::Services services;
    services.subject = [this]() -> std::optional<PromptPlaygroundView::Subject> {
        const QList<Uuid> selection = m_content.gridViewController().gridView().selectionInDisplayOrder();
        if (selection.isEmpty())
            return std::nullopt;
        for (const Asset &asset : m_library.assets.get()) {
            if (asset.id != selection.first())
                continue;
            const std::optional<QUrl> file = m_library.assetFileURL(asset);
            if (!file)
                return std::nullopt;
            return PromptPlaygroundView::Subject{asset.name, file->toLocalFile()};
        }
        return std::nullopt;
    };
    services.runPrompt = [this](QString prompt, QString filePath) {
        return m_visionInference.runPrompt(std::move(prompt), QUrl::fromLocalFile(filePath));
    };
    services.initialPrompt = LlamaCppService::analysisPrompt();
    return services;
}

// Undo and Redo follow the window's undo stack, titled with the action they would undo or redo.
void Application::wireUndo() {
    QObject::connect(m_menu.undo, &QAction::triggered, &m_undoStack, &QUndoStack::undo);
    QObject::connect(m_menu.redo, &QAction::triggered, &m_undoStack, &QUndoStack::redo);
    const auto update = [this] {
        m_menu.setAvailable(m_menu.undo, m_undoStack.canUndo());
        m_menu.setAvailable(m_menu.redo, m_undoStack.canRedo());
        m_menu.undo->setText(m_undoStack.canUndo() ? QObject::tr("Undo %1").arg(m_undoStack.undoText())
                                                   : QObject::tr("Undo"));
        m_menu.redo->setText(m_undoStack.canRedo() ? QObject::tr("Redo %1").arg(m_undoStack.redoText())
                                                   : QObject::tr("Redo"));
    };
    QObject::connect(&m_undoStack, &QUndoStack::indexChanged, &m_menu, update);
    update();
}

// Reports of the real program for its tests and the launch and memory benchmarks, asked for in the environment.
void Application::wireLaunchReports() {
    if (qEnvironmentVariableIsSet("TARVEL_EXIT_AFTER_LAUNCH")) {
        // Report what is on screen once start-up is done, then quit the way a user does, by closing the
        // window.
        QObject::connect(&m_delegate, &AppDelegate::initialLibraryResolved, &m_window, [this] {
            QStringList menus;
            for (QAction *action : m_window.menuBar()->actions())
                menus << action->text().remove(QLatin1Char('&'));
            QTextStream(stdout) << "window shown: " << (m_window.isVisible() ? "yes" : "no")
                                << "\nmenus: " << menus.join(QLatin1Char(',')) << Qt::endl;
            m_window.close();
        });
    }
    if (qEnvironmentVariableIsSet("TARVEL_REPORT_FIRST_PAINT")) {
        // The launch benchmark's measure: the first paint, then the reopened library's grid with its assets
        // laid out and its first thumbnail drawn.
        const AssetGridView &grid = m_content.gridViewController().gridView();
        const auto inGrid = [&grid](const QWidget &widget) {
            return &widget == &grid.contentView() || widget.parentWidget() == &grid.contentView();
        };
        auto *probe = new LaunchProbe(
            &m_window,
            {[&grid, inGrid](const QWidget &widget) { return inGrid(widget) && !grid.visibleViews().isEmpty(); },
             [inGrid](const QWidget &widget) {
                 const auto *cell = qobject_cast<const AssetThumbnailView *>(&widget);
                 return cell && inGrid(widget) && !cell->image().isNull();
             }},
            &m_window);
        QObject::connect(&m_delegate, &AppDelegate::initialLibraryResolved, probe,
                         [this, probe] { probe->initialLibraryResolved(m_library.currentLibrary.get().has_value()); });
    }
    if (qEnvironmentVariableIsSet("TARVEL_REPORT_MEMORY")) {
        // The memory benchmark's measure: the reopened library's grid with the thumbnails of every cell in
        // view, its stored embeddings loaded and its search index built.
        auto embeddingsLoaded = std::make_shared<bool>(false);
        const AssetGridView &grid = m_content.gridViewController().gridView();
        const auto isSettled = [this, &grid, embeddingsLoaded] {
            if (!*embeddingsLoaded || !m_library.currentLibrary.get() || grid.visibleViews().isEmpty())
                return false;
            for (const AssetThumbnailView *cell : grid.visibleViews()) {
                if (cell->isLoading() || cell->image().isNull())
                    return false;
            }
            const QFuture<std::shared_ptr<const SearchIndex>> index = m_library.searchIndex();
            return index.isFinished() && index.result()->size() == m_library.assets.get().size();
        };
        auto *probe = new MemoryProbe({isSettled, [] { return ThumbnailCache::shared().totalCost(); }}, &m_window);
        m_notifications.observe(LibraryNotification::textEmbeddingsDidLoad, probe,
                                [embeddingsLoaded](const Notification &) { *embeddingsLoaded = true; });
    }
}

} // namespace tarvel
