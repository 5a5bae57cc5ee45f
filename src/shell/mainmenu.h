#pragma once

#include "model/library.h"
#include "platform/uuid.h"

#include <QList>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace tarvel {

// The menu bar of the main window, following Linux conventions: Ctrl and Alt for the modifiers, F11
// for full screen, F1 for help, Preferences-style "Settings..." in the File menu, About in Help. It
// keeps the library commands in step with whether a library is loaded, the "Recent Libraries" submenu
// with the registry, and shows "Update Available (vX)..." when the remote configuration names a newer
// version.
//
// Commands are QActions whose triggered() the composition root connects to the application's actions;
// Cut, Copy, Paste, Delete and Select All go to the focused widget's slot of that name (Delete:
// deleteSelection()), and are enabled only while it has one; while the keyboard walks the menus (Alt+E),
// the widget that had the focus before the menu bar took it. A widget that can do a command only at times
// also has `Q_INVOKABLE bool canPerformEditCommand(QByteArray slot)`.
// A command whose screen is not built yet stays present and disabled (setAvailable).
//
// A main-thread object owned by its window.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    struct Sources {
        std::function<bool()> isLibraryLoaded;
        std::function<QList<Library>()> recentLibraries;
        // Calls `onChange` (owned by `owner`) whenever the registry's recent list changes, so the submenu
        // never lists a name, a colour or a library that the registry no longer holds.
        std::function<void(QObject *owner, std::function<void()> onChange)> observeRecentLibraries;
    };

    MainMenu(QMenuBar *bar, Sources sources, QObject *parent = nullptr);

    // ---- Commands ----
    QAction *newLibrary;
    QAction *openLibrary;
    QAction *closeLibrary;
    QAction *importFiles;
    QAction *findDuplicates;
    QAction *regenerateThumbnails;
    QAction *thumbnailQuality; // the open library's thumbnail quality sheet
    QAction *settings;
    QAction *closeWindow;
    QAction *quit;
    QAction *undo;
    QAction *redo;
    QAction *cut;
    QAction *copy;
    QAction *paste;
    QAction *deleteSelection;
    QAction *selectAll;
    QAction *toggleSidebar;
    QAction *toggleInspector;
    QAction *fullScreen;
    QAction *minimize;
    QAction *zoom;
    QAction *promptPlayground; // the tool screen that tries vision prompts on an asset
    QAction *help;
    QAction *exportDiagnostics;
    QAction *checkForUpdate;
    QAction *about;
    QMenu *recentLibrariesMenu;

    // Whether the screen behind `action` exists; one that does not stays disabled whatever the library.
    void setAvailable(QAction *action, bool available);
    // The library commands follow whether a library is loaded; the recent list is rebuilt.
    void updateMenuState();
    void rebuildRecentLibrariesMenu();
    // Shows the update command when `latestVersion` is newer than `appVersion`; never hides it again.
    void updateCheckForUpdateItem(const std::optional<QString> &latestVersion, const QString &appVersion);

signals:
    // A recent item was chosen: the library by its identity, since its name and colour may change later.
    void openRecentLibrary(const Uuid &libraryID);
    void clearRecentLibraries();

private:
    QAction *add(QMenu *menu, const QString &title, const QKeySequence &keys = {});
    // The library commands follow whether a library is loaded, and unavailable ones stay disabled.
    void updateCommandStates();
    // The first of `slotNames` the command target has and can do now; empty when none.
    QByteArray focusSlot(const QList<QByteArray> &slotNames) const;
    void updateEditCommands();

    // An editing command and the focused widget's slotNames that do it, in order of preference.
    struct EditCommand {
        QAction *action;
        QList<QByteArray> slotNames;
    };

    Sources m_sources;
    QList<EditCommand> m_editCommands;
    // What the editing commands act on: the focused control, or the one that had the focus before the
    // menu bar took it.
    QPointer<QWidget> m_commandTarget;
    QList<QAction *> m_unavailable;
};

} // namespace tarvel
