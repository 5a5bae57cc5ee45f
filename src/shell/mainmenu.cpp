#include "shell/mainmenu.h"

#include "shell/initiallibrary.h"
#include "shell/libraryswatch.h"
#include "shell/menuitemtext.h"
#include "design/tokencolors.h"
#include "services/remoteconfigservice.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

namespace tarvel {

MainMenu::MainMenu(QMenuBar *bar, Sources sources, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources)) {
    QMenu *file = bar->addMenu(tr("&File"));
    newLibrary = add(file, tr("New Library..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    openLibrary = add(file, tr("Open Library..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    recentLibrariesMenu = file->addMenu(tr("Recent Libraries"));
    file->addSeparator();
    closeLibrary = add(file, tr("Close Library"));
    file->addSeparator();
    importFiles = add(file, tr("Import Files..."), QKeySequence(Qt::CTRL | Qt::Key_I));
    findDuplicates = add(file, tr("Find Duplicates..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    regenerateThumbnails = add(file, tr("Regenerate Thumbnails"));
    thumbnailQuality = add(file, tr("Thumbnail Quality..."));
    file->addSeparator();
    settings = add(file, tr("Settings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    file->addSeparator();
    closeWindow = add(file, tr("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W));
    quit = add(file, tr("Quit Tarvel"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    m_commandTarget = QApplication::focusWidget();
    QMenu *edit = bar->addMenu(tr("&Edit"));
    undo = add(edit, tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo = add(edit, tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    cut = add(edit, tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    copy = add(edit, tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    paste = add(edit, tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    deleteSelection = add(edit, tr("Delete"));
    selectAll = add(edit, tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    // The editing commands act on whatever has the keyboard: a text field, or the grid's selection. Delete
    // is for views whose selection is a set of items (the grid's assets).
    m_editCommands = {{cut, {"cut"}},
                      {copy, {"copy"}},
                      {paste, {"paste"}},
                      {deleteSelection, {"deleteSelection"}},
                      {selectAll, {"selectAll"}}};
    for (const EditCommand &command : std::as_const(m_editCommands))
        connect(command.action, &QAction::triggered, this, [this, slotNames = command.slotNames] {
            if (const QByteArray slot = focusSlot(slotNames); !slot.isEmpty())
                QMetaObject::invokeMethod(m_commandTarget.data(), slot.constData());
        });
    // Each is enabled only while the focus can do it; the menu's look is refreshed as it opens.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The menu bar takes the focus while Alt and the arrows walk it, and gives it back after: the
        // commands stay with the control the user was working in.
        if (!qobject_cast<QMenuBar *>(now) && !qobject_cast<QMenu *>(now))
            m_commandTarget = now;
        updateEditCommands();
    });
    connect(edit, &QMenu::aboutToShow, this, &MainMenu::updateEditCommands);

    QMenu *view = bar->addMenu(tr("&View"));
    toggleSidebar = add(view, tr("Toggle Sidebar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    toggleInspector = add(view, tr("Toggle Inspector"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    view->addSeparator();
    fullScreen = add(view, tr("Enter Full Screen"), QKeySequence(Qt::Key_F11));

    QMenu *window = bar->addMenu(tr("&Window"));
    minimize = add(window, tr("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M));
    zoom = add(window, tr("Zoom"));
    window->addSeparator();
    promptPlayground = add(window, tr("Prompt Playground..."));

    QMenu *helpMenu = bar->addMenu(tr("&Help"));
    help = add(helpMenu, tr("Tarvel Help"), QKeySequence(Qt::Key_F1));
    helpMenu->addSeparator();
    exportDiagnostics = add(helpMenu, tr("Export Diagnostics..."));
    helpMenu->addSeparator();
    checkForUpdate = add(helpMenu, tr("Check for Updates..."));
    checkForUpdate->setVisible(false);
    about = add(helpMenu, tr("About Tarvel"));

    updateMenuState();
    if (m_sources.observeRecentLibraries)
        m_sources.observeRecentLibraries(this, [this] { rebuildRecentLibrariesMenu(); });
}

QAction *MainMenu::add(QMenu *menu, const QString &title, const QKeySequence &keys) {
    QAction *action = menu->addAction(title);
    action->setShortcut(keys);
    // Shortcuts work while a modal card has the focus, as a menu bar's do.
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

QByteArray MainMenu::focusSlot(const QList<QByteArray> &slotNames) const {
    const QWidget *focus = m_commandTarget;
    if (!focus)
        return {};
    const QMetaObject *meta = focus->metaObject();
    for (const QByteArray &slot : slotNames) {
        if (meta->indexOfMethod(slot + "()") < 0)
            continue;
        // A view that can do the command only at times (the grid, with a selection) says when it can.
        bool possible = true;
        if (meta->indexOfMethod("canPerformEditCommand(QByteArray)") >= 0)
            QMetaObject::invokeMethod(const_cast<QWidget *>(focus), "canPerformEditCommand",
                                      Q_RETURN_ARG(bool, possible), Q_ARG(QByteArray, slot));
        return possible ? slot : QByteArray();
    }
    return {};
}

void MainMenu::updateEditCommands() {
    for (const EditCommand &command : std::as_const(m_editCommands))
        command.action->setEnabled(!focusSlot(command.slotNames).isEmpty());
}

void MainMenu::setAvailable(QAction *action, bool available) {
    m_unavailable.removeAll(action);
    if (available)
        action->setEnabled(true); // a library command then follows the library again below
    else
        m_unavailable.append(action);
    // Availability changes no recent library: the list (a swatch drawn and a folder looked up per library)
    // is not rebuilt for each of the commands wired while the window is first built.
    updateCommandStates();
}

void MainMenu::updateMenuState() {
    updateCommandStates();
    rebuildRecentLibrariesMenu();
}

void MainMenu::updateCommandStates() {
    const bool loaded = m_sources.isLibraryLoaded && m_sources.isLibraryLoaded();
    for (QAction *action :
         {closeLibrary, toggleSidebar, toggleInspector, regenerateThumbnails, thumbnailQuality, findDuplicates})
        action->setEnabled(loaded);
    for (QAction *action : std::as_const(m_unavailable))
        action->setEnabled(false);
}

void MainMenu::rebuildRecentLibrariesMenu() {
    recentLibrariesMenu->clear();
    const QList<Library> libraries = m_sources.recentLibraries ? m_sources.recentLibraries() : QList<Library>{};
    if (libraries.isEmpty()) {
        recentLibrariesMenu->addAction(tr("No Recent Libraries"))->setEnabled(false);
        return;
    }
    for (const Library &library : libraries.mid(0, 10)) {
        QAction *item = recentLibrariesMenu->addAction(menuItemText(library.name, *recentLibrariesMenu));
        item->setIcon(QIcon(QPixmap::fromImage(
            LibrarySwatch::draw(colors::librarySwatchColor(library.color).resolve(), qGuiApp->devicePixelRatio()))));
        item->setEnabled(libraryFolderExists(library));
        connect(item, &QAction::triggered, this, [this, id = library.id] { emit openRecentLibrary(id); });
    }
    recentLibrariesMenu->addSeparator();
    connect(recentLibrariesMenu->addAction(tr("Clear Recent")), &QAction::triggered, this,
            &MainMenu::clearRecentLibraries);
}

void MainMenu::updateCheckForUpdateItem(const std::optional<QString> &latestVersion, const QString &appVersion) {
    if (!latestVersion || !RemoteConfigService::isNewer(*latestVersion, appVersion))
        return;
    checkForUpdate->setText(tr("Update Available (v%1)...").arg(*latestVersion));
    checkForUpdate->setVisible(true);
}

} // namespace tarvel
