// The Library tab's list of libraries: its order, the asset counts, switching, editing, adding and deleting.

#include "screens/settings/librarysettingstab.h"

#include "design/appiconbutton.h"
#include "design/design.h"
#include "design/paintedbutton.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "platform/console.h"
#include "platform/poolrun.h"
#include "platform/taskhandle.h"
#include "screens/modals/editlibrarysheet.h"
#include "screens/settings/libraryrow.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingsrule.h"
#include "shell/confirmationprompt.h"
#include "shell/focushandover.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "shell/tabstops.h"
#include "storage/librarystore.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QVBoxLayout>

namespace tarvel {

// Uses no member, which lets loadMissingCounts run it on a pool thread while the tab changes or
// goes away.
qsizetype LibrarySettingsTab::countAssetFiles(const Library &library) {
    const QString folder = QDir(library.path.toLocalFile()).filePath(QStringLiteral("Library/Assets"));
    qsizetype count = 0;
    // The System filter also lists entries such as broken links and sockets, which the test in the
    // loop drops again. Links to folders are not followed, so a link back to a parent cannot make
    // the walk endless.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        // isFile() is also true for a link that points to a file, hence the second test. A folder
        // with a.jpg, a link to a.jpg and sub/.b.png counts as 2.
        if (files.fileInfo().isFile() && !files.fileInfo().isSymLink())
            ++count;
    }
    return count;
}

// Joins the pinned order with the registry's current entries: pinned A, B, C and a registry of C,
// A, D give A, C, D. The libraries come from the registry, so a changed name or path shows while
// the row stays where it was.
QList<Library> LibrarySettingsTab::displayedLibraries() const {
    const QList<Library> recent = m_dependencies.store.recentLibraries();
    QHash<Uuid, Library> byID;
    for (const Library &library : recent)
        byID.insert(library.id, library);
    QList<Library> displayed;
    // Keeps an id that occurs twice, in either list, from getting two rows.
    QSet<Uuid> seen;
    for (const Uuid &id : m_pinnedOrder) {
        const auto found = byID.constFind(id);
        if (found == byID.cend() || seen.contains(id))
            continue;
        displayed.append(*found);
        seen.insert(id);
    }
    // Catches libraries the registry has but the pinned order lacks, as when a redraw comes before
    // syncPinnedOrder has run.
    for (const Library &library : recent)
        if (!seen.contains(library.id)) {
            displayed.append(library);
            seen.insert(library.id);
        }
    return displayed;
}

// No value means not counted yet, which is different from a library counted as empty (0).
std::optional<qsizetype> LibrarySettingsTab::knownAssetCount(const Uuid &libraryID) const {
    const auto found = m_libraryStats.constFind(libraryID);
    return found == m_libraryStats.cend() ? std::nullopt : std::optional<qsizetype>(*found);
}

// There is no list body before the first renderLibraries, so the result is empty until then.
QList<LibraryRow *> LibrarySettingsTab::rows() const {
    return m_listBody ? m_listBody->findChildren<LibraryRow *>(Qt::FindDirectChildrenOnly) : QList<LibraryRow *>();
}

// The order matters: the pinned order comes first, then the open library's count from memory, so
// that loadMissingCounts leaves its files alone. The list is drawn at once with the numbers known
// so far and again when the background count arrives.
void LibrarySettingsTab::refreshLibraryList() {
    syncPinnedOrder();
    if (const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
        open && !m_libraryStats.contains(open->id))
        m_libraryStats.insert(open->id, openAssetCount());
    loadMissingCounts();
    renderLibraries();
}

// Later changes of order in the registry do not move rows: pinned A, B against a registry of B, A,
// C becomes A, B, C. An empty pinned order, at the start or after the last library went, takes the
// registry's order as it is.
void LibrarySettingsTab::syncPinnedOrder() {
    QList<Uuid> registryOrder;
    for (const Library &library : m_dependencies.store.recentLibraries())
        registryOrder.append(library.id);
    if (m_pinnedOrder.isEmpty()) {
        m_pinnedOrder = registryOrder;
        return;
    }
    m_pinnedOrder.removeIf([&registryOrder](const Uuid &id) { return !registryOrder.contains(id); });
    for (const Uuid &id : std::as_const(registryOrder))
        if (!m_pinnedOrder.contains(id))
            m_pinnedOrder.append(id);
}

// Collects the libraries without a number, counts them in one pool run and redraws once for all of
// them. A second call before the first has finished may count the same library again; whichever
// result is stored first is kept.
void LibrarySettingsTab::loadMissingCounts() {
    QList<Library> uncounted;
    for (const Library &library : displayedLibraries())
        if (!m_libraryStats.contains(library.id))
            uncounted.append(library);
    if (uncounted.isEmpty())
        return;
    // Read here on the main thread and copied into the pool work, which must not touch the
    // manager. With no library open, openID matches no id and all are counted on disk.
    const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
    const std::optional<Uuid> openID = open ? std::optional<Uuid>(open->id) : std::nullopt;
    const qsizetype openCount = openAssetCount();
    // Walking a large library's files takes a while: off the main thread, into the tab's watcher, which
    // goes with the tab. A count stored meanwhile (by a switch) stays.
    using Counts = QList<std::pair<Uuid, qsizetype>>;
    auto *watcher = new QFutureWatcher<Counts>(this);
    // Connected before setFuture, so that a run which finishes at once is not missed.
    connect(watcher, &QFutureWatcher<Counts>::finished, this, [this, watcher] {
        watcher->deleteLater();
        for (const auto &[id, count] : watcher->result())
            if (!m_libraryStats.contains(id))
                m_libraryStats.insert(id, count);
        renderLibraries();
    });
    // Captures copies and not the tab: the walk may still be running when the tab and its watcher
    // are gone.
    watcher->setFuture(runOnPool([uncounted, openID, openCount] {
        Counts counts;
        for (const Library &library : uncounted)
            counts.append({library.id, library.id == openID ? openCount : countAssetFiles(library)});
        return counts;
    }));
}

// Builds a complete new list body and only then retires the old one. Both exist for a moment, so
// that keyboard focus can pass from an old button to its counterpart.
void LibrarySettingsTab::renderLibraries() {
    // Collected before m_listBody is replaced, because rows() looks inside the current body.
    QHash<Uuid, LibraryRow *> oldRows;
    for (LibraryRow *row : rows())
        oldRows.insert(row->library().id, row);
    QWidget *oldList = m_listBody;
    // The old label belongs to the old body and goes with it; the pointer stays null unless the
    // new list is empty.
    m_emptyListText = nullptr;
    m_listBody = new QWidget(m_librariesCard);
    auto *layout = new QVBoxLayout(m_listBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QList<Library> libraries = displayedLibraries();
    if (libraries.isEmpty()) {
        m_emptyListText = new TokenLabel(tr("No libraries"), fonts::system(12), colors::contentSubtle(), m_listBody);
        m_emptyListText->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(m_emptyListText);
    }
    const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
    QList<QWidget *> rowStops;
    for (qsizetype index = 0; index < libraries.size(); ++index) {
        const Library &library = libraries[index];
        if (index > 0)
            layout->addWidget(new SettingsRule(m_listBody));
        LibraryRow::Actions actions;
        // Each action holds its own copy of the library, so it does not depend on the local list,
        // which ends with this call.
        actions.switchTo = [this, library] { switchToLibrary(library); };
        actions.edit = [this, library] { editLibrary(library); };
        actions.remove = [this, library] { requestDeleteLibrary(library); };
        actions.showFolder = [this, library] {
            if (m_dependencies.showFolder)
                m_dependencies.showFolder(library.path);
        };
        // While no switch runs, m_switchingID is empty and equals no id, so no row shows as
        // switching.
        auto *row = new LibraryRow(library, open && open->id == library.id, knownAssetCount(library.id),
                                   m_switchingID == library.id, std::move(actions), m_listBody);
        // A row may lack either button. Those present are collected from the top row down, folder
        // before menu, which becomes their Tab order.
        if (row->folderButton())
            rowStops.append(row->folderButton());
        if (row->menuButton())
            rowStops.append(row->menuButton());
        layout->addWidget(row);
    }
    m_librariesCard->contentLayout()->addWidget(m_listBody);
    // The rows are made after the cards below them: Tab reads them right after New and Import instead.
    tabstops::placeAfter(m_importButton, rowStops);
    // On the first draw there is no focus to hand over and nothing to remove.
    if (!oldList)
        return;
    // The keyboard on a row's button (or a card opened from it: Edit Library) stays with that library's
    // row; shown first, as the focus goes only to a shown control.
    m_listBody->show();
    // Old and new rows are matched by library id and not by position, so focus follows the library
    // when rows above it come or go.
    for (LibraryRow *row : rows()) {
        const LibraryRow *old = oldRows.value(row->library().id);
        if (!old)
            continue;
        const std::pair<QWidget *, QWidget *> buttons[] = {{old->folderButton(), row->folderButton()},
                                                             {old->menuButton(), row->menuButton()}};
        for (const auto &[gone, standIn] : buttons) {
            if (gone && standIn)
                handOverFocus(*gone, *standIn);
        }
    }
    // The old rows go once the event that asked for this is done: it may be one of their own menus.
    oldList->hide();
    oldList->deleteLater();
}

// One switch at a time: while m_switchingID is set, further requests are dropped, not queued.
void LibrarySettingsTab::switchToLibrary(Library library) {
    if (m_switchingID)
        return;
    // Must come before the switch, while the manager still holds the old library's assets. It
    // overwrites the stored number, which may date from before assets were added or removed.
    if (const std::optional<Library> open = m_dependencies.manager.currentLibrary.get(); open && open->id != library.id)
        m_libraryStats.insert(open->id, openAssetCount());
    m_switchingID = library.id;
    renderLibraries();
    // The switch goes on when the tab closes; only a tab still shown takes note of its end.
    QPointer<LibrarySettingsTab> self(this);
    // The open function is copied into the task, so the call does not need the tab. It has to be
    // set, as it is called without a test.
    startMainThreadTask([self, open = m_dependencies.openLibrary, library]() -> QCoro::Task<void> {
        co_await open(library);
        if (self)
            self->finishSwitch(library.id);
    });
}

// Runs whether or not the library could be opened. The count is stored only when that library
// really is the open one; otherwise the manager's assets belong to another. The switching mark is
// cleared in both cases, or no later switch could start.
void LibrarySettingsTab::finishSwitch(const Uuid &libraryID) {
    if (!m_libraryStats.contains(libraryID)) {
        const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
        if (open && open->id == libraryID)
            m_libraryStats.insert(libraryID, openAssetCount());
    }
    m_switchingID.reset();
    renderLibraries();
}

// The open library's number is read live; for the others the stored one is used, and 0 stands in
// when the background count has not come in yet.
void LibrarySettingsTab::requestDeleteLibrary(Library library) {
    const std::optional<Library> open = m_dependencies.manager.currentLibrary.get();
    const qsizetype count =
        open && open->id == library.id ? openAssetCount() : knownAssetCount(library.id).value_or(0);
    if (m_context.request.requestDeleteLibrary)
        m_context.request.requestDeleteLibrary(library, int(count));
}

void LibrarySettingsTab::editLibrary(Library library) {
    if (m_context.request.requestEditLibrary)
        m_context.request.requestEditLibrary(library);
    else
        setLibraryToEdit(std::move(library));
}

// Used in both directions: the sheet's close callback comes back here with no library.
void LibrarySettingsTab::setLibraryToEdit(std::optional<Library> library) {
    if (!library) {
        // Forgotten before the sheet is dismissed, so libraryToEdit() and editSheet() report none
        // from that moment on.
        m_libraryToEdit.reset();
        if (m_sheetStack)
            m_sheetStack->dismiss(editSheetIdentifier);
        return;
    }
    MainWindow *window = MainWindow::containing(this);
    // A second request while a sheet is open is ignored and the first library stays. A tab outside
    // a main window has no stack to show a sheet on.
    if (m_libraryToEdit || !window)
        return;
    m_libraryToEdit = std::move(library);
    m_sheetStack = &window->modalStack();
    // The sheet may outlive a tab that is being deleted: its close then only goes through the stack.
    const QPointer<LibrarySettingsTab> self(this);
    auto *sheet = new EditLibrarySheet(m_dependencies.store, *m_libraryToEdit, [self] {
        if (self)
            self->setLibraryToEdit(std::nullopt);
    });
    m_sheetStack->present(editSheetIdentifier, sheet, ModalSize::fitted(EditLibrarySheet::fixedWidth), false);
}

// Looks the sheet up in the stack on each call instead of keeping a pointer, so a card the stack
// has already dropped gives null and not a dangling sheet.
EditLibrarySheet *LibrarySettingsTab::editSheet() const {
    if (!m_libraryToEdit || !m_sheetStack)
        return nullptr;
    const ModalCard *card = m_sheetStack->card(editSheetIdentifier);
    return card ? qobject_cast<EditLibrarySheet *>(card->content()) : nullptr;
}

void LibrarySettingsTab::importExistingLibrary() {
    if (!m_dependencies.chooseLibraryFolder)
        return;
    // Blocks until the chooser closes. Cancelling and an empty address are treated alike: nothing
    // is added and nothing is reported.
    const std::optional<QUrl> folder = m_dependencies.chooseLibraryFolder();
    if (!folder || folder->isEmpty())
        return;
    // The registry takes the folder in; the list follows the registry. The library is not opened.
    const Result<Library> added = m_dependencies.store.openExistingLibrary(*folder);
    if (added)
        return;
    // The console gets the error in any case; the notice needs a main window around the tab.
    Console::print(QStringLiteral("Failed to open library: ") + added.error());
    // A refused folder (one inside another library) is explained, as the window's Open Library does.
    if (MainWindow *window = MainWindow::containing(this))
        presentConfirmation(window->modalStack(),
                            ConfirmationPrompt::notice(QStringLiteral("TarvelOpenLibraryError"),
                                                       tr("Failed to open library"), added.error()));
}

} // namespace tarvel
