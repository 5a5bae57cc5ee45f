// The library commands of the main window.

#include "shell/libraryactions.h"

#include "shell/confirmationprompt.h"
#include "shell/importchooserdialog.h"
#include "shell/libraryswitchermenu.h"
#include "shell/initiallibrary.h"
#include "shell/mainmenu.h"
#include "shell/modalstack.h"
#include "library/importfailurenotice.h"
#include "library/librarymanager.h"
#include "platform/console.h"
#include "platform/taskhandle.h"
#include "services/filelogger.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace tarvel {

namespace {

// A card is presented and dismissed by the same identifier, so the callbacks below that close the
// create and edit screens must use the constant the screen was shown under.
const QString createLibraryModal = QStringLiteral("TarvelCreateLibraryModal");
const QString editLibraryModal = QStringLiteral("TarvelEditLibraryModal");
const QString deleteLibraryConfirm = QStringLiteral("TarvelDeleteLibraryConfirm");
const QString openLibraryError = QStringLiteral("TarvelOpenLibraryError");
const QString deleteLibraryError = QStringLiteral("TarvelDeleteLibraryError");
const QString importNoLibrary = QStringLiteral("TarvelImportNoLibrary");
constexpr int libraryScreenWidth = 480;
// The switcher opens this far below its anchor.
constexpr int switcherMenuGap = 4;

} // namespace

LibraryActions::Choosers LibraryActions::Choosers::fileDialogs(QWidget *window,
                                                              SettingValue<std::optional<QString>> &lastImportFolder) {
    // The returned functions are called long after this one has returned, so the window is held
    // weakly: once it is destroyed, the dialogs open without a parent.
    const QPointer<QWidget> parent(window);
    Choosers choosers;
    choosers.libraryFolder = [parent]() -> std::optional<QUrl> {
        const QString folder = QFileDialog::getExistingDirectory(parent, tr("Select a Tarvel library folder"));
        // The dialog answers a cancel with an empty string, which becomes nullopt here so that
        // callers have one test for "nothing chosen".
        if (folder.isEmpty())
            return std::nullopt;
        return folderURL(folder);
    };
    // The setting is captured by reference, because the chooser both reads and writes it; it must
    // outlive the returned choosers.
    choosers.filesToImport = [parent, &lastImportFolder] {
        return ImportChooserDialog::choose(parent, lastImportFolder);
    };
    return choosers;
}

LibraryActions::LibraryActions(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {}

void LibraryActions::connectMenu(MainMenu &menu) {
    menu.setAvailable(menu.newLibrary, canCreateLibrary());
    connect(menu.newLibrary, &QAction::triggered, this, &LibraryActions::createNewLibrary);
    connect(menu.openLibrary, &QAction::triggered, this, &LibraryActions::openLibrary);
    // closeLibrary returns a coroutine task, so the slot hands it to startTask instead of being
    // connected to it directly.
    connect(menu.closeLibrary, &QAction::triggered, this,
            [this] { startTask(this, [this] { return closeLibrary(); }); });
    connect(menu.importFiles, &QAction::triggered, this, &LibraryActions::importFiles);
    connect(&menu, &MainMenu::openRecentLibrary, this, &LibraryActions::switchToLibrary);
    connect(&menu, &MainMenu::clearRecentLibraries, this, &LibraryActions::clearRecentLibraries);
}

// ---- Creating and opening ----

void LibraryActions::createNewLibrary() {
    // Tested again here, so a call that does not come through the menu entry is held to the same
    // condition.
    if (!canCreateLibrary())
        return;
    // The screen keeps this callback and may call it late, so the stack is held weakly and a stack
    // already destroyed is left alone.
    const QPointer<ModalStack> modals(&m_dependencies.modals);
    QWidget *screen = m_dependencies.screens.createLibrary([modals] {
        if (modals)
            modals->dismiss(createLibraryModal);
    });
    m_dependencies.modals.present(createLibraryModal, screen, ModalSize::fitted(libraryScreenWidth), true);
}

void LibraryActions::openLibrary() {
    if (!m_dependencies.choosers.libraryFolder)
        return;
    const std::optional<QUrl> folder = m_dependencies.choosers.libraryFolder();
    if (folder)
        startTask(this, [this, chosen = *folder] { return openLibraryFolder(chosen); });
}

// The folder is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle after the first suspension. The other coroutines here take their library
// by value for the same reason.
QCoro::Task<void> LibraryActions::openLibraryFolder(QUrl folder) {
    const Result<Library> library = m_dependencies.store.adoptLibraryFolder(folder);
    // A folder the store refuses ends here, before the manager is asked for anything, so a failed
    // adoption does not close the library the user has open.
    if (!library) {
        logError(QStringLiteral("Failed to open library at ") + folderPath(folder) + QStringLiteral(": ") +
                 library.error());
        showError(openLibraryError, tr("Failed to open library"), library.error());
        co_return;
    }
    QCoro::Task<void> opening = runOpenLibraryTask(*library);
    co_await std::move(opening);
}

// Opens a library and falls back to the previous one if that fails. With A open and B unreadable,
// B is reported and A is opened again; if A fails too, it is reported and no further attempt
// follows. When the failed library is A itself, there is no second attempt, as it would only
// repeat the failure.
QCoro::Task<void> LibraryActions::runOpenLibraryTask(Library library) {
    const QPointer<LibraryActions> self(this);
    // Read before the first await: a failed open closes this library, and the manager could no
    // longer name it afterwards.
    const std::optional<Library> previous = m_dependencies.manager.currentLibrary.get();
    QCoro::Task<bool> opening = openOrReport(library);
    const bool opened = co_await std::move(opening);
    // The object may have been destroyed while the coroutine was suspended. This test has to come
    // before any use of a member, after every await.
    if (!self)
        co_return;
    // The failed open has closed the library the user was working in: it comes back as the registry
    // records it now. Only once, so a library that fails in turn leaves the set-up screen.
    if (!opened && previous && previous->id != library.id) {
        // A previous library that has left the registry in the meantime is not brought back.
        if (const std::optional<Library> before = m_dependencies.store.recentLibrary(previous->id)) {
            QCoro::Task<bool> reopening = openOrReport(*before);
            co_await std::move(reopening);
            if (!self)
                co_return;
        }
    }
    // Reached after success and failure alike, since both can change which library is open.
    updateMenuState();
}

// Opens one library and returns whether it worked, having already told the user about a failure.
// Callers therefore only decide what to do next and show no error of their own.
QCoro::Task<bool> LibraryActions::openOrReport(Library library) {
    const QPointer<LibraryActions> self(this);
    // A list or a menu may hold a copy from before a rename: the registry's record is the one opened, and
    // so the one recorded again, never the older copy.
    if (std::optional<Library> registered = m_dependencies.store.recentLibrary(library.id))
        library = *std::move(registered);
    // Copied out now because the library is moved into the manager's call below, while the log
    // line and the card still need its name and path.
    const QString name = library.name;
    const QString path = folderPath(library.path);
    QCoro::Task<VoidResult> opening = m_dependencies.manager.openLibrary(std::move(library));
    const VoidResult opened = co_await std::move(opening);
    // With the object gone the result is still returned, but nothing is logged or shown, as both
    // go through members.
    if (!self || opened)
        co_return bool(opened);
    // The manager's own error text goes to the log only; the card names the library and points to
    // the diagnostics report.
    logError(QStringLiteral("Failed to open library ") + name + QStringLiteral(" at ") + path + QStringLiteral(": ") +
             opened.error());
    showError(openLibraryError, tr("Failed to open library"),
              tr("The library \"%1\" could not be opened because its database cannot be read. It may be "
                 "damaged, or made by a newer version of Tarvel. The details are in the diagnostics report "
                 "(Help > Export Diagnostics...).")
                  .arg(name));
    co_return false;
}

// Takes an id rather than a library, so an entry of an outdated menu is looked up at the moment of
// the click. An id no longer in the registry does nothing.
void LibraryActions::switchToLibrary(const Uuid &libraryID) {
    const std::optional<Library> library = m_dependencies.store.recentLibrary(libraryID);
    if (!library)
        return;
    openLibraryInTask(*library);
}

// The lambda copies the library, so the caller's reference need not live longer than this call.
void LibraryActions::openLibraryInTask(const Library &library) {
    startTask(this, [this, library] { return runOpenLibraryTask(library); });
}

QCoro::Task<void> LibraryActions::closeLibrary() {
    const QPointer<LibraryActions> self(this);
    QCoro::Task<void> closing = m_dependencies.manager.closeLibrary();
    // The menu is refreshed only after the close has finished; earlier it could still reflect the
    // library being closed.
    co_await std::move(closing);
    if (self)
        updateMenuState();
}

void LibraryActions::clearRecentLibraries() {
    const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
    // The store is told which library is open, so it can treat that one apart from the rest;
    // nullopt stands for none open.
    m_dependencies.store.clearRecentLibraries(open ? std::optional<Uuid>(open->id) : std::nullopt);
    updateMenuState();
}

// ---- Importing ----

void LibraryActions::importFiles() {
    // Tested before the chooser opens, so the user does not pick files that have nowhere to go.
    if (!m_dependencies.manager.isLoaded.get()) {
        showError(importNoLibrary, tr("No library open"), tr("Please open a library before importing files."));
        return;
    }
    if (!m_dependencies.choosers.filesToImport)
        return;
    const QList<QUrl> files = m_dependencies.choosers.filesToImport();
    if (files.isEmpty())
        return;
    // The task captures the manager by reference and the stack weakly. The manager must outlive
    // the import, whereas a stack destroyed meanwhile only costs the card that lists the failures.
    LibraryManager &manager = m_dependencies.manager;
    const QPointer<ModalStack> modals(&m_dependencies.modals);
    startTask(this, [&manager, files, modals] {
        return importTellingFailures(manager, files, {}, [modals](const QList<ImportFailure> &failures) {
            if (modals)
                presentConfirmation(*modals, ConfirmationPrompt::importFailures(failures));
        });
    });
}

// ---- The switcher ----

QMenu *LibraryActions::makeLibrarySwitcherMenu(QWidget *parent) {
    const std::optional<Library> current = m_dependencies.manager.currentLibrary.get();
    const Screens &screens = m_dependencies.screens;
    std::function<void()> manage;
    // The callback stays empty when no settings panel can be shown. An unset hasSettingsPanel
    // counts as yes: showSettingsPanel alone is enough, but a hasSettingsPanel that returns false
    // withholds the callback.
    if (screens.showSettingsPanel && (!screens.hasSettingsPanel || screens.hasSettingsPanel()))
        manage = [this] { showManageLibraries(); };
    // The qualifier is needed: inside this method the plain name finds the member function, not
    // the free one that builds the menu.
    return tarvel::makeLibrarySwitcherMenu(
        m_dependencies.store.recentLibraries(), current ? std::optional<Uuid>(current->id) : std::nullopt,
        [this](const Library &library) { switchToLibrary(library.id); }, std::move(manage), parent);
}

void LibraryActions::showLibrarySwitcherMenu(QWidget *anchor) {
    // A hidden window gives the menu no sensible place on the screen, so nothing is shown.
    if (!anchor || !anchor->window()->isVisible())
        return;
    QMenu *menu = makeLibrarySwitcherMenu(anchor);
    // Each call builds a new menu and popup returns at once, so the menu must delete itself. The
    // deletion is deferred because the signal arrives while the menu is still busy hiding.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The point is in the anchor's own coordinates: an anchor 32 pixels high puts the menu's top
    // left corner at (0, 36), aligned with the anchor's left edge.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + switcherMenuGap)));
}

void LibraryActions::showManageLibraries() {
    if (m_dependencies.screens.showSettingsPanel)
        m_dependencies.screens.showSettingsPanel(SettingsTab::library);
}

// ---- Editing and deleting ----

void LibraryActions::showEditLibraryModal(const Library &library) {
    if (!m_dependencies.screens.editLibrary)
        return;
    const QPointer<ModalStack> modals(&m_dependencies.modals);
    QWidget *screen = m_dependencies.screens.editLibrary(library, [modals] {
        if (modals)
            modals->dismiss(editLibraryModal);
    });
    m_dependencies.modals.present(editLibraryModal, screen, ModalSize::fitted(libraryScreenWidth), true);
}

void LibraryActions::showEditLibrary() {
    if (const std::optional<Library> current = m_dependencies.manager.currentLibrary.get())
        showEditLibraryModal(*current);
}

QString LibraryActions::deleteLibraryMessage(const Library &library, qsizetype fileCount) {
    // deleteLibrary passes the same local path to the move, so the text and the deletion judge the
    // same folder.
    const QString folder = library.path.toLocalFile();
    // What the delete does, in one sentence: the same choice as moveLibraryFolderToTrash makes.
    QString what;
    // Each branch words three cases: a count below 1 leaves the files out, 1 is singular, and 12
    // gives "with its 12 files". Where two values are filled in, the first arg call replaces %1
    // with the count and the second replaces %2 with the folder name.
    if (libraryFolderHoldsOnlyTarvelItems(folder))
        what = fileCount < 1    ? tr("Its folder moves to the trash.")
               : fileCount == 1 ? tr("Its folder moves to the trash with its 1 file.")
                                : tr("Its folder moves to the trash with its %1 files.").arg(fileCount);
    else
        what = (fileCount < 1    ? tr("Its data moves to the trash in one folder, \"%1\";").arg(gatheredLibraryFolderName)
                : fileCount == 1 ? tr("Its 1 file moves to the trash in one folder, \"%1\";").arg(gatheredLibraryFolderName)
                                 : tr("Its %1 files move to the trash in one folder, \"%2\";")
                                       .arg(fileCount)
                                       .arg(gatheredLibraryFolderName)) +
               tr(" your other files in its folder stay.");
    // The folder on a line of its own, so a long path wraps by itself and not through the sentence.
    return tr("Are you sure you want to delete \"%1\"?").arg(library.name) + QLatin1Char(' ') + what +
           QStringLiteral("\n\n") + QDir::toNativeSeparators(QDir::cleanPath(folder));
}

void LibraryActions::confirmDeleteLibrary(const Library &library, qsizetype fileCount) {
    ConfirmationPrompt prompt;
    prompt.identifier = deleteLibraryConfirm;
    prompt.title = tr("Delete library");
    prompt.message = deleteLibraryMessage(library, fileCount);
    prompt.confirmTitle = tr("Delete");
    prompt.confirmVariant = TarvelButtonVariant::danger;
    prompt.iconName = QStringLiteral("trash");
    // The card belongs to the modal stack and can outlive this object, so its action holds the
    // object weakly. The library is copied, which ties the deletion to the one named in the text.
    const QPointer<LibraryActions> self(this);
    prompt.confirmAction = [self, library] {
        if (self)
            startTask(self.data(), [self, library] { return self->deleteLibrary(library); });
    };
    presentConfirmation(m_dependencies.modals, std::move(prompt));
}

// Deletes in a fixed order: forget the library in the registry, close it if open, move its files,
// then open a successor if it was the open one.
QCoro::Task<void> LibraryActions::deleteLibrary(Library library) {
    const QPointer<LibraryActions> self(this);
    LibraryStore &store = m_dependencies.store;
    // Removed before a successor is sought below. If the move to the trash fails, the folder still
    // exists, and a library still listed could be picked and opened again.
    store.removeFromRecentLibraries(library);
    // Start-up must not bring a deleted library back: it is no longer the one to reopen.
    const std::optional<Library> recorded = store.currentLibrary();
    if (recorded && recorded->id == library.id)
        store.recordCurrentLibrary(std::nullopt);

    const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
    // Remembered before the close, because the manager cannot answer this afterwards and the
    // choice of a successor depends on it.
    const bool wasOpen = open && open->id == library.id;
    if (wasOpen) {
        // Its database must be closed before its files move.
        QCoro::Task<void> closing = m_dependencies.manager.closeLibrary();
        co_await std::move(closing);
        if (!self)
            co_return;
    }

    const VoidResult trashed = moveLibraryFolderToTrash(library.path.toLocalFile(), m_dependencies.moveToTrash);
    // A failed move is reported but does not end the deletion: the library has already left the
    // registry, and a successor is still opened if it was the open one.
    if (!trashed) {
        Console::print(QStringLiteral("Failed to move library folder to trash: ") + trashed.error());
        showError(deleteLibraryError, tr("Failed to move library to trash"), trashed.error());
    }

    if (wasOpen) {
        const QList<Library> recent = store.recentLibraries();
        // The first recent library with something at its path wins: if B's folder is gone and C's
        // exists, C opens. Deleting a library that was not open leaves the open one in place.
        const auto next = std::find_if(recent.cbegin(), recent.cend(), libraryFolderExists);
        if (next != recent.cend()) {
            QCoro::Task<void> opening = runOpenLibraryTask(*next);
            co_await std::move(opening);
            // runOpenLibraryTask has already refreshed the menu, so the call below serves only the
            // paths that open nothing.
            co_return;
        }
    }
    updateMenuState();
}

void LibraryActions::showError(const QString &identifier, const QString &title, const QString &message) {
    presentConfirmation(m_dependencies.modals, ConfirmationPrompt::notice(identifier, title, message));
}

void LibraryActions::logError(const QString &message) {
    // The log is an optional dependency; without one, errors are still shown on their cards.
    if (m_dependencies.log)
        m_dependencies.log->error(message, QStringLiteral("library"));
}

void LibraryActions::updateMenuState() {
    if (m_dependencies.updateMenuState)
        m_dependencies.updateMenuState();
}

} // namespace tarvel
