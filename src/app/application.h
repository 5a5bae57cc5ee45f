#pragma once

#include "browser/grid/modalstackgridprompts.h"
#include "browser/sidebar/sidebarwindowdelegate.h"
#include "platform/terminationsignals.h"
#include "screens/playground/promptplaygroundview.h"
#include "services/capturebridgeservice.h"
#include "services/captureinboxservice.h"
#include "services/consolefailurelog.h"
#include "services/librarycaptureimporter.h"
#include "services/llamacppvisioninference.h"
#include "services/textembeddingsearch.h"
#include "shell/appdelegate.h"
#include "shell/capturefailurenotices.h"
#include "shell/folderactions.h"
#include "shell/libraryactions.h"
#include "shell/libraryfilenotices.h"
#include "shell/mainwindow.h"
#include "shell/rootsplitviewactions.h"
#include "shell/screenpresenters.h"
#include "shell/settingspanel.h"
#include "shell/thumbnailregenerationaction.h"

class QUndoStack;

namespace tarvel {

class AppSettings;
class Clock;
class ContentSplitViewController;
class FontConfigurationPreload;
class LibraryManager;
class LibraryStore;
class LlamaCppService;
class MainMenu;
class NotificationCenter;
class RemoteConfigService;
class SingleInstance;
class TextEmbeddingService;

// The running program: every shared service, the library, the shell and the views, made in that order
// and each handed what it uses, so reading the members from top to bottom reads the program's map. The
// shared instances (`shared()`) are looked up here and nowhere below.
//
// exec() runs the start-up sequence, the event loop and, once the loop ends (Quit, the window closed, or
// SIGTERM, SIGINT or SIGHUP), the orderly shut-down.
class Application final {
public:
    // The process-wide set-up every window relies on: the program's names, the Fusion style and the
    // design system. Called once, after the QApplication exists and before anything is shown; has
    // `fontConfiguration`'s thread fill Qt's font database meanwhile, and waits for it before the first font.
    static void configureProcess(FontConfigurationPreload &fontConfiguration);

    // `instance` is the listening single-instance guard; links from later launches arrive through it.
    explicit Application(SingleInstance &instance);
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Launches, runs the event loop until the program is asked to end, then shuts down. Returns the exit
    // code.
    int exec();

private:
    void toggleSidebar();
    void toggleInspector();
    void installLibraryServices();
    void installSettingsScreen();
    HealthSnapshot captureHealth() const;
    void wireMenu();
    void wireUndo();
    void wireLaunchReports();
    AppDelegate::Steps launchSteps();
    PromptPlaygroundView::Services promptPlaygroundServices();

    // ---- Services ----
    NotificationCenter &m_notifications;
    Clock &m_clock;
    AppSettings &m_settings;
    LibraryStore &m_libraryStore;
    LlamaCppService &m_visionServer;
    TextEmbeddingService &m_embeddingServer;
    RemoteConfigService &m_remoteConfig;
    LlamaCppVisionInference m_visionInference;
    TextEmbeddingSearch m_embeddingSearch;
    TerminationSignals m_terminationSignals;
    ConsoleFailureLog m_consoleFailureLog; // the failures the console reports, kept in the application log

    // ---- The library, and the capture services that import into it ----
    LibraryManager &m_library;
    LibraryCaptureImporter m_captureImporter;
    CaptureInboxService m_captureInbox;
    CaptureBridgeService m_captureBridge; // answers the browser extension, hands captures to the inbox

    // ---- The shell ----
    MainWindow m_window;
    QUndoStack &m_undoStack; // trash and restore are undone through one stack, owned by the window
    MainMenu &m_menu;        // owned by the window
    ScreenPresenters m_screenPresenters;
    // The library commands and the settings panel call each other: the commands reach the panel, made
    // just after them, through this object, only once a command runs.
    LibraryActions m_libraryActions;
    SettingsPanel m_settingsPanel;
    RootSplitViewActions m_rootActions;
    FolderActions m_folderActions;
    ThumbnailRegenerationAction m_thumbnailRegeneration;
    LibraryFileNotices m_libraryFileNotices; // what stayed of the library's files, and why
    CaptureFailureNotices m_captureFailureNotices; // what the inbox gave up, told on the window

    // ---- The views ----
    ModalStackGridPrompts m_gridPrompts; // the grid's questions, as cards on the window's modal stack
    ContentSplitViewController &m_content; // owned by the window
    SidebarWindowDelegate m_sidebarDelegate;

    // ---- The life of the program ----
    SingleInstance &m_instance;
    std::optional<Library> m_initialLibrary; // chosen as the window is first shown, opened after
    AppDelegate m_delegate;
};

} // namespace tarvel
