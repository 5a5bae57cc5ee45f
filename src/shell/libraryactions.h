#pragma once

#include "shell/libraryfoldertrash.h"
#include "shell/settingstab.h"
#include "model/library.h"
#include "settings/settingvalue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace tarvel {

class FileLogger;
class LibraryManager;
class LibraryStore;
class MainMenu;
class ModalStack;

// The library commands of the main window: create, open, switch, close, edit and delete a library,
// import files into the open one, the recent list, and the library switcher menu of the sidebar. Each
// command checks what it needs, hands the work to the library manager or the registry, and shows what
// went wrong as an error card on the window's modal stack, so no failure is only printed.
//
// The screens it presents (create and edit library) and the settings panel belong to layers above the
// shell and are plugged in as factories; a command whose screen is missing does nothing, and its menu
// item stays disabled. The folder and file choosers and the trash are plugged in too, so tests run them
// without a desktop.
//
// A main-thread object, owned by the main window.
class LibraryActions final : public QObject {
    Q_OBJECT

public:
    // The screens of other layers. Each gets the callback that closes it through the modal stack.
    struct Screens {
        std::function<QWidget *(std::function<void()> dismiss)> createLibrary;
        std::function<QWidget *(const Library &library, std::function<void()> dismiss)> editLibrary;
        // Opens the settings panel on that tab, or brings it to the front.
        std::function<void(SettingsTab tab)> showSettingsPanel;
        // Whether the settings panel has its screen, asked each time the switcher opens; unset: it has
        // whenever showSettingsPanel is set.
        std::function<bool()> hasSettingsPanel;
    };

    // The desktop's choosers: none chosen is an empty answer.
    struct Choosers {
        std::function<std::optional<QUrl>()> libraryFolder;
        // The files and folders to import.
        std::function<QList<QUrl>()> filesToImport;

        // The desktop's folder chooser and our import chooser, which opens where the user last imported
        // from (`lastImportFolder`, which must outlive the choosers) and remembers it.
        static Choosers fileDialogs(QWidget *window, SettingValue<std::optional<QString>> &lastImportFolder);
    };

    struct Dependencies {
        LibraryManager &manager;
        LibraryStore &store;
        ModalStack &modals;
        Choosers choosers;
        Screens screens;
        std::function<void()> updateMenuState;
        // The application log, which keeps the technical detail of a failure the card only names.
        FileLogger *log = nullptr;
        MoveToTrash moveToTrash = moveToSystemTrash;
    };

    explicit LibraryActions(Dependencies dependencies, QObject *parent = nullptr);

    // The menu's library commands and the recent list call these; "New Library..." is enabled only while
    // the create-library screen exists.
    void connectMenu(MainMenu &menu);

    // ---- Creating and opening ----
    bool canCreateLibrary() const { return bool(m_dependencies.screens.createLibrary); }
    // The create-library screen as "TarvelCreateLibraryModal".
    void createNewLibrary();
    // Asks for a folder and opens it as a library (openLibraryFolder).
    void openLibrary();
    // Takes the folder in (a folder without library content becomes a new library; one inside another
    // library is refused) and opens it; a folder that cannot be taken in or a library that cannot be
    // opened shows "TarvelOpenLibraryError". The library joins the recent list only once it has opened.
    QCoro::Task<void> openLibraryFolder(QUrl folder);
    // Opens `library` (the registry's record of it, when it has one), showing "TarvelOpenLibraryError"
    // when it fails, then refreshes the menu. The card says in plain words that the database could not
    // be read; the database's own error goes to the log, and so into the diagnostics report. After a
    // failed open the library that was open before opens again, or, when it is no longer registered, the
    // window is left with no library, which shows the library set-up screen.
    QCoro::Task<void> runOpenLibraryTask(Library library);
    // A library just made or chosen (the set-up screen's): runOpenLibraryTask in a task of its own.
    void openLibraryInTask(const Library &library);
    // A switcher or recent-list item: the registry's current record of that library, opened in a task of
    // its own. A library no longer registered opens nothing, so an older copy of a record is never written
    // back over the registry's.
    void switchToLibrary(const Uuid &libraryID);
    QCoro::Task<void> closeLibrary();
    // Empties the recent list but for the open library, which is still in front of the user.
    void clearRecentLibraries();

    // ---- Importing ----
    // Without a loaded library the "TarvelImportNoLibrary" notice; else asks for files and imports them,
    // and once the run has ended tells in the import failure card which of them were not added, and why.
    void importFiles();

    // ---- The switcher ----
    // The switcher menu (recent libraries by name, the open one checked, "Manage Libraries", disabled
    // while the settings panel cannot open).
    QMenu *makeLibrarySwitcherMenu(QWidget *parent);
    // Pops the switcher up just below `anchor`; nothing when the anchor is in no window.
    void showLibrarySwitcherMenu(QWidget *anchor);
    // The settings panel on its Library tab.
    void showManageLibraries();

    // ---- Editing and deleting ----
    // The edit-library screen for `library` as "TarvelEditLibraryModal"; for the open library, or
    // nothing without one, with no argument.
    void showEditLibraryModal(const Library &library);
    void showEditLibrary();
    // "TarvelDeleteLibraryConfirm": names the library, the number of its files and its folder; Delete
    // runs deleteLibrary once the card is gone.
    void confirmDeleteLibrary(const Library &library, qsizetype fileCount);
    // The message of that confirmation.
    static QString deleteLibraryMessage(const Library &library, qsizetype fileCount);
    // Takes the library off the recent list (and the registry's current library), closes it when it is
    // the open one and waits for that, moves what Tarvel made in its folder to the trash (the folder too
    // when nothing else is left), and then opens the first recent library whose folder exists. A failed
    // move is shown as "TarvelDeleteLibraryError".
    QCoro::Task<void> deleteLibrary(Library library);

private:
    // Opens `library` and reports a failure in the error card; whether it opened.
    QCoro::Task<bool> openOrReport(Library library);
    void showError(const QString &identifier, const QString &title, const QString &message);
    void logError(const QString &message);
    void updateMenuState();

    Dependencies m_dependencies;
};

} // namespace tarvel
