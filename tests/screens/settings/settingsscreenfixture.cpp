// The settings screen in a main window over a real library manager.

#include "settingsscreenfixture.h"

#include "design/appearance.h"
#include "screens/modals/editlibrarysheetwrapper.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "platform/result.h"

#include <QApplication>
#include <QDir>

namespace tarvel::test {

// Builds in dependency order: the registry and manager come first because the window's library
// actions are handed `*manager` and `*store`, and the panel comes last because its callbacks go
// through those actions.
SettingsScreenTest::SettingsScreenTest() {
    makeRegistry();
    makeManager();
    // QFile::rename() creates no folders, so the trash has to exist before the first delete.
    QDir().mkpath(root.filePath(QStringLiteral("trash")));
    defaults = std::make_unique<UserDefaults>(root.filePath(QStringLiteral("defaults.ini")));
    appSettings = std::make_unique<AppSettings>(*defaults, notifications);
    window = std::make_unique<MainWindow>(
        MainSplitView::Dependencies{clock, notifications, [] { return LibraryReadiness{}; }});
    window->resize(MainWindow::initialSize);
    window->show();
    QApplication::setActiveWindow(window.get());

    LibraryActions::Dependencies actions{*manager, *store, window->modalStack(), {}, {}, {}};
    actions.screens.editLibrary = [this](const Library &library, std::function<void()> dismiss) {
        return new EditLibrarySheetWrapper(*store, library, std::move(dismiss));
    };
    // The path is recorded before the move, so the list's size numbers the target: the first
    // delete lands in trash/1, the second in trash/2, and two folders of one name cannot collide.
    // A failed rename still leaves its path in `trashed`.
    actions.moveToTrash = [this](const QString &path) -> VoidResult {
        trashed << QDir(root.path()).relativeFilePath(path);
        const QString target = root.filePath(QStringLiteral("trash/") + QString::number(trashed.size()));
        return QFile::rename(path, target) ? success() : VoidResult::failure(QStringLiteral("rename failed"));
    };
    libraryActions = std::make_unique<LibraryActions>(std::move(actions));

    makePanel(EditRequests::recorded);
}

// The constructor's own call finds no panel yet; a later call tears the old one down before
// replacing it. For `none` the callback stays an empty std::function.
void SettingsScreenTest::makePanel(EditRequests edits) {
    if (panel)
        panel->tearDown();
    std::function<void(const Library &)> editLibrary;
    if (edits == EditRequests::recorded)
        editLibrary = [this](const Library &library) { libraryRequests.append(QStringLiteral("edit ") + library.name); };
    else if (edits == EditRequests::windowModal)
        editLibrary = [this](const Library &library) { libraryActions->showEditLibraryModal(library); };
    panel = std::make_unique<SettingsPanel>(SettingsPanel::Dependencies{
        window->modalStack(), notifications, [this] { libraryRequests.append(QStringLiteral("create")); },
        std::move(editLibrary),
        [this](const Library &library, int count) { libraryActions->confirmDeleteLibrary(library, count); },
        [this] { return manager->librarySettings.get(); }});
    // The pages are assembled anew for each screen the panel asks for.
    panel->setScreen([this](const SettingsScreenRequest &request) {
        return new SettingsModal(request,
                                 {*appSettings, *manager, notifications, clock, applicationSettingsPages(pageServices())});
    });
}

// The lambdas read the members when called, so a test can change `bridgeRunning`, `bridgeProblem`
// or `chosenFolder` after the page is built.
SettingsPageServices SettingsScreenTest::pageServices() {
    return {{*manager, *store, librarySounds,
             [this](Library library) { return libraryActions->runOpenLibraryTask(std::move(library)); },
             [this](const QUrl &folder) { shownFolders.append(folder); },
             [this] {
                 // Counted even when `chosenFolder` is empty, which tells a chooser that returned
                 // nothing from one that never ran.
                 ++folderChooserRuns;
                 return chosenFolder;
             }},
            {extensionLink, [this] { return bridgeRunning; }, [this] { return bridgeProblem; }, notifications,
             [this](const QUrl &address) { openedAddresses.append(address); }}};
}

// No event loop runs here, so deferred deletions are delivered by hand after the panel's teardown,
// while the window, manager and settings still exist. The library closes after that.
SettingsScreenTest::~SettingsScreenTest() {
    panel->tearDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeLibrary();
}

void SettingsScreenTest::openLibrary(const QString &name, LibraryColor color) {
    library = createLibrary(name);
    // The store is updated by id and leaves the local copy as it was, so the colour is set there
    // too before opening.
    ASSERT_TRUE(store->updateLibrary(library.id, std::nullopt, color));
    library.color = color;
    open(library);
}

// ASSERT macros need a void function, so a missing screen is recorded as a failure and the
// exception ends the test.
SettingsModal &SettingsScreenTest::openSettings(SettingsTab tab) {
    panel->show(tab);
    SettingsModal *modal = screen();
    if (!modal) {
        ADD_FAILURE() << "the settings panel did not open";
        throw std::runtime_error("no settings screen");
    }
    return *modal;
}

SettingsModal *SettingsScreenTest::screen() const { return qobject_cast<SettingsModal *>(panel->screen()); }

// The new settings are built on `nextRunDefaults`, a member so that it outlives this call. Another
// call replaces it, so finish with one result before asking for the next.
std::unique_ptr<AppSettings> SettingsScreenTest::settingsOfNextRun() {
    defaults->synchronize();
    nextRunDefaults = std::make_unique<UserDefaults>(root.filePath(QStringLiteral("defaults.ini")));
    return std::make_unique<AppSettings>(*nextRunDefaults, notifications);
}

// Needs an open library: the current one is dereferenced unchecked.
LibrarySettings SettingsScreenTest::storedLibrarySettings() const {
    return LibraryStore::loadSettings(*manager->currentLibrary.get());
}

// Without a `subject` a screen must be open. The name "general" gives general-light.png, then
// general-dark.png. The former mode is put back afterwards, and style application is left off.
void SettingsScreenTest::lookAt(const QString &name, QWidget *subject) {
    if (!subject)
        subject = screen();
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots"));
    QDir().mkpath(folder);
    const AppearanceMode mode = Appearance::shared().mode();
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        subject->grab().save(QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }
    Appearance::shared().setMode(mode);
    Appearance::shared().setStylesApplication(false);
}

} // namespace tarvel::test
