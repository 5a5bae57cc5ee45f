/*
 * Drives LibraryActions through its public calls, its menus and its modals, and checks the results
 * in the registry (store), the library manager, the modal stack and the files on disk.
 * LibraryActionsTest builds the dependencies from lambdas over its own fields, so a test sets
 * chosenFolder, screens or refusedByTrash, runs a command, and reads counters such as menuUpdates
 * and trashed. ImportChooserFromMenuTest swaps in real file dialogs under a temporary home, and
 * DialogsAtTheSmallestWindowTest adds a real main window on top of that. Opening, closing and
 * deleting finish asynchronously, so tests either block on the returned task or poll with
 * waitUntil before they look at the outcome.
 */
#include "shell/libraryactions.h"
#include "shell/libraryswitchermenu.h"
#include "shell/menuitemtext.h"
#include "shell/mainmenu.h"
#include "shell/mainsplitview.h"
#include "shell/mainwindow.h"
#include "shell/diagnosticsexporter.h"
#include "openlibraryshellfixture.h"
#include "design/appearance.h"
#include "platform/consolecapture.h"
#include "services/diagnosticsreport.h"
#include "services/filelogger.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"
#include "support/qtprinters.h"
#include "support/pictureprobe.h"
#include "support/waituntil.h"

#include <QAction>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QTimer>

#include <memory>

using namespace tarvel;

namespace {

// Library actions with a stand-in folder chooser, file chooser and trash.
class LibraryActionsTest : public test::OpenLibraryShellTest {
protected:
    // The trash folder has to exist before the first delete, because QFile::rename does not create
    // missing parent folders and moveToTestTrash would report a failure.
    void SetUp() override {
        OpenLibraryShellTest::SetUp();
        QDir().mkpath(root.filePath(QStringLiteral("trash")));
    }

    // The lambdas capture the fixture and read its fields when they run, so chosenFolder may be
    // set after the actions are built. Tests that fill in screens do it before the first actions()
    // call, or build a fresh LibraryActions afterwards.
    LibraryActions::Dependencies dependencies() {
        LibraryActions::Choosers choosers;
        choosers.libraryFolder = [this] { return chosenFolder; };
        // Returns no files, as a cancelled chooser does; the counter is what tells a test whether
        // the user was asked at all.
        choosers.filesToImport = [this] {
            ++fileChooserRuns;
            return QList<QUrl>{};
        };
        LibraryActions::Dependencies result{*manager, *store, *modals, choosers, screens, [this] { ++menuUpdates; }};
        // Keeps deletes inside the test's temporary root, so nothing reaches the desktop's trash.
        result.moveToTrash = [this](const QString &path) { return moveToTestTrash(path); };
        result.log = &applicationLog;
        return result;
    }

    // Built on first use, so a test can prepare screens and folders beforehand; later calls in the
    // same test get the same object.
    LibraryActions &actions() {
        if (!m_actions)
            m_actions = std::make_unique<LibraryActions>(dependencies());
        return *m_actions;
    }

    // Moves the item into the test's own trash folder, or fails for the names listed in `refusedByTrash`.
    VoidResult moveToTestTrash(const QString &path) {
        // Compares the last path component alone, so "Stuck" refuses a move of the folder Stuck
        // wherever it lies.
        if (refusedByTrash.contains(QFileInfo(path).fileName()))
            return VoidResult::failure(QStringLiteral("Permission denied"));
        // Noted before the rename, relative to the root: a library folder root/Only is recorded as
        // "Only". A refused path returns above and leaves no entry.
        trashed << QDir(root.path()).relativeFilePath(path);
        // The target is named by the count after the append, so the first item becomes trash/1 and
        // the second trash/2. Numbers keep two items of the same name apart, since QFile::rename
        // will not overwrite an existing file.
        const QString target = root.filePath(QStringLiteral("trash/") + QString::number(trashed.size()));
        return QFile::rename(path, target) ? success() : VoidResult::failure(QStringLiteral("rename failed"));
    }

    // The window's menu bar over the registry, its commands wired to the actions as the application wires
    // them.
    MainMenu &windowMenu() {
        // Built and connected once; connecting again on a later call would make one click run a
        // command twice.
        if (!m_menu) {
            m_menuWindow = std::make_unique<QMainWindow>();
            m_menu = std::make_unique<MainMenu>(
                m_menuWindow->menuBar(),
                MainMenu::Sources{[this] { return manager->isLoaded.get(); }, [this] { return store->recentLibraries(); },
                                  [this](QObject *owner, std::function<void()> onChange) {
                                      // The registry passes its observers the new list, while the
                                      // menu's callback takes no argument, so the list is dropped
                                      // here; the source above gives the menu the current one.
                                      store->observeRecentLibraries(
                                          owner, [onChange](const QList<Library> &) { onChange(); });
                                  }});
            actions().connectMenu(*m_menu);
        }
        return *m_menu;
    }

    // Reads the live File menu at each call, with "-" for a separator, so that an expected list
    // also pins down the grouping.
    QStringList recentTitles() {
        QStringList titles;
        for (QAction *action : windowMenu().recentLibrariesMenu->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    // Gives the first item with exactly this title, or null when there is none. Tests look an item
    // up again after the list has changed instead of keeping the old pointer.
    QAction *recentItem(const QString &title) {
        for (QAction *action : windowMenu().recentLibrariesMenu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // A file that cannot be opened reads as empty bytes, so a check for expected text then fails
    // as an ordinary expectation.
    QByteArray registryFile(const QString &name) const {
        QFile file(QDir(store->supportDirectory().toLocalFile()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An SQLite file begins with a fixed header; 4096 bytes of "x" lack it, so SQLite rejects the
    // file as not a database. The helper returns void because the ASSERT macros need that, and a
    // failed one leaves the helper, not the calling test.
    static void writeGarbageDatabase(const QString &libraryFolder) {
        QDir().mkpath(libraryFolder);
        QFile database(QDir(libraryFolder).filePath(QStringLiteral("tarvel.sqlite")));
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        database.write(QByteArray(4096, 'x'));
    }

    // Empty screen functions mean the matching command has nothing to show; the menu and switcher
    // tests rely on that to see items disabled.
    LibraryActions::Screens screens;
    // No value stands for a chooser the user cancelled.
    std::optional<QUrl> chosenFolder;
    int fileChooserRuns = 0;
    // Counts calls of the menu refresh callback given in dependencies(). Opening a library with
    // the fixture's open() does not pass through it, which is why tests can expect exact counts
    // afterwards.
    int menuUpdates = 0;
    QStringList trashed;
    QStringList refusedByTrash;
    ConsoleCapture console;
    // Takes root and clock from the base class, which is constructed before these members.
    FileLogger applicationLog{root.filePath(QStringLiteral("logs")), clock};

private:
    // Members are destroyed in reverse order: the menu first, then the window that holds its menu
    // bar, and last the actions its commands call.
    std::unique_ptr<LibraryActions> m_actions;
    std::unique_ptr<QMainWindow> m_menuWindow;
    std::unique_ptr<MainMenu> m_menu;
};

// ---- Opening and switching ----

TEST_F(LibraryActionsTest, a_chosen_folder_is_registered_opened_and_listed_first) {
    // An older entry in the list makes "first" mean something: the new library has to be put ahead
    // of it.
    createLibrary(QStringLiteral("Older"));
    const QString folder = root.filePath(QStringLiteral("Fresh"));
    QDir().mkpath(folder);
    chosenFolder = folderURL(folder);

    // Returns before the library is open, so the load and the menu refresh are each awaited below.
    actions().openLibrary();
    ASSERT_TRUE(waitUntil([&] { return manager->isLoaded.get(); }));
    ASSERT_TRUE(waitUntil([&] { return menuUpdates > 0; }));

    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Fresh"));
    EXPECT_EQ(store->recentLibraries().first().name, QStringLiteral("Fresh"));
    // The chosen folder was empty, so this subfolder shows that opening it set up a library there.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Library/Assets")).isDir());
    EXPECT_TRUE(modals->isEmpty());
}

TEST_F(LibraryActionsTest, cancelling_the_folder_chooser_opens_nothing) {
    // chosenFolder is unset here, which is how the chooser reports a cancel.
    actions().openLibrary();
    // Runs whatever is already queued, so that an open started by mistake would show up before the
    // checks.
    test::deliverPostedEvents();
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_TRUE(modals->isEmpty());
}

TEST_F(LibraryActionsTest, a_folder_that_cannot_become_a_library_is_reported_and_the_open_library_stays) {
    // An open library is needed first, so that the failed attempt has something it could wrongly
    // replace.
    const Library first = createLibrary(QStringLiteral("First"));
    open(first);
    // A folder below a plain file can never be made.
    QFile file(root.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Calls the step behind the chooser directly and blocks until its task ends, so the modal can
    // be read without polling.
    blockingWait(actions().openLibraryFolder(folderURL(root.filePath(QStringLiteral("plain.txt/inside")))));

    ConfirmationModal *error = shownModal(QStringLiteral("TarvelOpenLibraryError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->options().title, QStringLiteral("Failed to open library"));
    EXPECT_FALSE(error->options().message.isEmpty());
    EXPECT_EQ(error->options().confirmTitle, QStringLiteral("OK"));
    EXPECT_FALSE(error->options().showsCancel);
    EXPECT_EQ(openID(), first.id);

    // The error has a single button, and pressing it must take the modal off the stack again.
    click(error, "confirm");
    EXPECT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
}

TEST_F(LibraryActionsTest, switching_opens_the_chosen_library_and_refreshes_the_menu) {
    const Library first = createLibrary(QStringLiteral("First"));
    const Library second = createLibrary(QStringLiteral("Second"));
    open(first);

    // The menu count starts at zero because open(first) does not refresh it. The wait below asks
    // for exactly one refresh, so two refreshes before the library is loaded would let it time
    // out.
    actions().switchToLibrary(second.id);
    ASSERT_TRUE(waitUntil([&] { return openID() == second.id && manager->isLoaded.get() && menuUpdates == 1; }));
    // The registry's idea of the current library has to move along with the manager's.
    EXPECT_EQ(store->currentLibrary()->id, second.id);
    EXPECT_TRUE(modals->isEmpty());
}

TEST_F(LibraryActionsTest, a_library_whose_database_cannot_be_read_is_shown_in_the_error_modal) {
    const Library broken = createLibrary(QStringLiteral("Broken"));
    // Opening with WriteOnly truncates the file, so the valid database made by createLibrary is
    // replaced whole by bytes SQLite cannot read.
    QFile database(QDir(folderOf(broken)).filePath(QStringLiteral("tarvel.sqlite")));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.write(QByteArray(4096, 'x'));
    // Closed before the open is tried, so the bytes are flushed to disk and not still in the
    // buffer.
    database.close();

    blockingWait(actions().runOpenLibraryTask(broken));

    ConfirmationModal *error = shownModal(QStringLiteral("TarvelOpenLibraryError"));
    ASSERT_NE(error, nullptr);
    // The card names the library in plain words; the database's own error is kept for the developer.
    const QString databaseError = QStringLiteral("file is not a database");
    EXPECT_TRUE(error->options().message.startsWith(
        QStringLiteral("The library \"Broken\" could not be opened because its database cannot be read.")))
        << error->options().message.toStdString();
    EXPECT_FALSE(error->options().message.contains(databaseError));
    // Builds the report from the application log alone, so finding the text there shows that the
    // failure was written to that log.
    const QString report = DiagnosticsReport::build({{}, applicationLog.logPath(), {}, {}, QStringLiteral("Tarvel")}, clock);
    EXPECT_TRUE(report.contains(QStringLiteral("Failed to open library Broken at ") + QDir::cleanPath(folderOf(broken))));
    EXPECT_TRUE(report.contains(databaseError)) << report.toStdString();
    EXPECT_FALSE(manager->isLoaded.get());
    // The menu is refreshed after a failed open as well, and just once.
    EXPECT_EQ(menuUpdates, 1);
}

TEST_F(LibraryActionsTest, closing_and_clearing_the_recent_list_refresh_the_menu) {
    open(createLibrary(QStringLiteral("First")));
    // One close gives one refresh, and the clear below gives the second, hence the counts 1 and 2.
    blockingWait(actions().closeLibrary());
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_EQ(menuUpdates, 1);

    actions().clearRecentLibraries();
    // With no library open, clearing leaves nothing behind; with one open it would stay listed, as
    // a later test checks.
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    EXPECT_EQ(menuUpdates, 2);
}

// ---- Importing ----

TEST_F(LibraryActionsTest, importing_without_a_library_explains_and_asks_for_no_files) {
    actions().importFiles();

    ConfirmationModal *notice = shownModal(QStringLiteral("TarvelImportNoLibrary"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->options().title, QStringLiteral("No library open"));
    EXPECT_EQ(notice->options().message, QStringLiteral("Please open a library before importing files."));
    EXPECT_EQ(notice->options().confirmTitle, QStringLiteral("OK"));
    EXPECT_EQ(notice->options().confirmVariant, TarvelButtonVariant::primary);
    EXPECT_FALSE(notice->options().showsCancel);
    // The notice has to come before the chooser, or the user would pick files that have nowhere to
    // go.
    EXPECT_EQ(fileChooserRuns, 0);
}

TEST_F(LibraryActionsTest, importing_with_a_library_asks_for_files_and_a_cancelled_choice_imports_nothing) {
    open(createLibrary(QStringLiteral("First")));
    // With a library open the chooser does run, and its empty list must be taken as a cancel: no
    // modal and no assets.
    actions().importFiles();
    test::deliverPostedEvents();
    EXPECT_EQ(fileChooserRuns, 1);
    EXPECT_TRUE(modals->isEmpty());
    EXPECT_TRUE(manager->assets.get().isEmpty());
}

// The import chooser as the application makes it, opened from the menu and answered as a user answers it.
// A home folder of the test's own stands in for the user's, so the chooser's fallbacks can be seen.
class ImportChooserFromMenuTest : public LibraryActionsTest {
protected:
    // The environment is changed before any dialog is made, because Qt looks up the home and
    // standard folders when asked for them.
    void SetUp() override {
        LibraryActionsTest::SetUp();
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        // qgetenv returns empty bytes for an unset variable as well as for an empty one, so the
        // optional records whether it was set; TearDown then restores or unsets it.
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // On Linux, Qt finds the pictures folder through user-dirs.dirs in the config folder.
        // Changing HOME alone could still lead to the real user's pictures folder when this
        // variable is set.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would run in a deleted home
        // folder if it were not put back.
        qputenv("HOME", savedHome);
        if (savedConfig)
            qputenv("XDG_CONFIG_HOME", *savedConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
        LibraryActionsTest::TearDown();
    }

    // A folder with one picture in it.
    static QString folderWithPicture(const QString &folder, const QString &name) {
        // Writes a real 8 by 8 image, its format taken from the name's suffix, so that a chosen
        // file can actually be imported. Returns the folder so a test can create and name it in
        // one expression.
        QDir().mkpath(folder);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(QDir(folder).filePath(name));
        return folder;
    }

    // Runs `open` and, once a file dialog shows, lets `answer` work it.
    static void answerFileDialog(const std::function<void()> &open, const std::function<void(QFileDialog &)> &answer) {
        // A modal file dialog keeps `open` from returning until it closes, so the answer has to
        // come from a timer that fires inside the dialog's own event loop. `answer` must close the
        // dialog, or `open` never comes back. When no dialog is shown, `open` returns and `answer`
        // is not called.
        QTimer lookForDialog;
        lookForDialog.setInterval(10);
        // Capturing by reference holds because the timer is local: it is gone before the
        // references are.
        QObject::connect(&lookForDialog, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Another modal widget, or a dialog not yet on screen, is passed over, and the timer
            // looks again 10 milliseconds later.
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before answering, since `answer` can process events itself and a second tick
            // would then answer the same dialog twice.
            lookForDialog.stop();
            answer(*dialog);
        });
        lookForDialog.start();
        open();
    }

    // Runs File ▸ Import and, once the chooser shows, lets `answer` work it. The folder the chooser opened
    // in; none when no chooser showed.
    std::optional<std::string> importFromMenu(const std::function<void(QFileDialog &)> &answer) {
        std::optional<std::string> openedIn;
        answerFileDialog([this] { menu->importFiles->trigger(); }, [&](QFileDialog &chooser) {
            // Read before `answer` runs, because answering may move the chooser to another folder.
            openedIn = chooser.directory().absolutePath().toStdString();
            answer(chooser);
        });
        return openedIn;
    }

    // The user goes to `folder`, types `name` and presses Return.
    static void chooseIn(QFileDialog &chooser, const QString &folder, const QString &name) {
        // Moving there first lets a bare file name such as "b.png" resolve within `folder`.
        chooser.setDirectory(folder);
        // This is the object name of the name field in Qt's own file dialog; a native dialog has
        // no such child, and the assertion below would stop here.
        auto *field = chooser.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The application's menu and library commands, with the choosers the application gives them.
    void makeMenu() {
        // Keeps the fixture's registry, manager, trash and log, and exchanges the choosers alone.
        LibraryActions::Dependencies wired = dependencies();
        // The dialogs get the setting itself, which is how a confirmed import can be remembered
        // for the next chooser.
        wired.choosers = LibraryActions::Choosers::fileDialogs(&window, settings.lastImportFolder);
        importActions = std::make_unique<LibraryActions>(wired);
        // The third source, which would tell the menu about changes to the recent list, is left
        // empty because these tests do not read that list from the menu.
        menu = std::make_unique<MainMenu>(menuWindow.menuBar(),
                                          MainMenu::Sources{[this] { return manager->isLoaded.get(); },
                                                            [this] { return store->recentLibraries(); }, {}});
        importActions->connectMenu(*menu);
    }

    QTemporaryDir home;
    QMainWindow menuWindow;
    // Declared after menuWindow and before menu, so the menu is destroyed before both the actions
    // and the window whose menu bar it fills.
    std::unique_ptr<LibraryActions> importActions;
    std::unique_ptr<MainMenu> menu;
    QByteArray savedHome;
    std::optional<QByteArray> savedConfig;
    // An ini file under the test's root keeps the remembered folder out of the user's own
    // settings, and it can be read again by a second AppSettings.
    UserDefaults defaults{root.filePath(QStringLiteral("defaults.ini"))};
    AppSettings settings{defaults, notifications};
};

TEST_F(ImportChooserFromMenuTest, the_chooser_opens_in_the_pictures_folder_then_where_the_user_last_imported_from) {
    open(createLibrary(QStringLiteral("First")));
    // Lies in the temporary home, where the chooser is to look while no import folder is
    // remembered. The second folder lies outside that home, so the two cannot be confused.
    const QString pictures = folderWithPicture(home.filePath(QStringLiteral("Pictures")), QStringLiteral("a.png"));
    const QString shots = folderWithPicture(root.filePath(QStringLiteral("Shots")), QStringLiteral("b.png"));
    makeMenu();

    const auto cancel = [](QFileDialog &chooser) { chooser.reject(); };
    QList<QUrl> places;
    // First run: the chooser starts in Pictures, and the answer walks to Shots and confirms b.png
    // there, which is what the later runs should remember.
    EXPECT_EQ(importFromMenu([&](QFileDialog &chooser) {
                  places = chooser.sidebarUrls();
                  chooseIn(chooser, shots, QStringLiteral("b.png"));
              }),
              pictures.toStdString())
        << "never the working folder";
    EXPECT_TRUE(places.contains(QUrl::fromLocalFile(pictures))) << "the pictures folder is one of its places";
    // The import runs on after the chooser closes; it is awaited so that the count of 1 is settled
    // before the next chooser opens.
    ASSERT_TRUE(waitUntil([&] { return manager->assets.get().size() == 1; }));

    // A second import starts where the first one was confirmed, also in a later run of the program.
    EXPECT_EQ(importFromMenu(cancel), shots.toStdString());
    // A new AppSettings over the same defaults reads what was stored, as the next start of the
    // program would.
    EXPECT_EQ(AppSettings(defaults, notifications).lastImportFolder.get(), std::optional<QString>(shots));

    // A remembered folder that is gone leaves the chooser in the pictures folder, or at home without one.
    ASSERT_TRUE(QDir(shots).removeRecursively());
    // The remembered Shots folder no longer exists, so the chooser falls back one step to
    // Pictures; after Pictures is removed too, it falls back to home.
    EXPECT_EQ(importFromMenu(cancel), pictures.toStdString());
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    EXPECT_EQ(importFromMenu(cancel), QDir(home.path()).absolutePath().toStdString());
    EXPECT_EQ(manager->assets.get().size(), 1) << "a cancelled chooser imports nothing";
}

// The file dialogs of the main window at its smallest, 800 by 600, opened as a user opens them: Import
// with Ctrl+I and Help ▸ Export Diagnostics..., wired as the application wires them. Each lies within the
// window, its buttons whole (they opened 860 wide, the buttons past the window's edge).
class DialogsAtTheSmallestWindowTest : public ImportChooserFromMenuTest {
protected:
    void SetUp() override {
        ImportChooserFromMenuTest::SetUp();
        // The split view gets a function for readiness, so it can ask the manager again whenever
        // the state may have changed.
        mainWindow = std::make_unique<MainWindow>(
            MainSplitView::Dependencies{clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
        mainWindow->resize(MainWindow::minimumContentSize);
        mainWindow->show();
        mainWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.get()));
        // These actions use the window's own modal stack and make their dialogs children of the
        // window, unlike the ones from actions(), which use the fixture's stack.
        windowActions = std::make_unique<LibraryActions>(LibraryActions::Dependencies{
            *manager, *store, mainWindow->modalStack(),
            LibraryActions::Choosers::fileDialogs(mainWindow.get(), settings.lastImportFolder), screens, [] {}});
        // Given the window as parent, which deletes it; the fixture holds a plain pointer for that
        // reason.
        windowMenu = new MainMenu(mainWindow->menuBar(),
                                  MainMenu::Sources{[this] { return manager->isLoaded.get(); },
                                                    [this] { return store->recentLibraries(); }, {}},
                                  mainWindow.get());
        windowActions->connectMenu(*windowMenu);
        // No change callback is given in the sources above, so the items are brought in line with
        // the current state by hand.
        windowMenu->updateMenuState();
        // The window is the connection's context, so the connection ends when the window is
        // destroyed.
        QObject::connect(windowMenu->exportDiagnostics, &QAction::triggered, mainWindow.get(), [this] {
            DiagnosticsExporter({applicationLog, clock,
                                 [this] {
                                     return DiagnosticsReport::Sources{{}, applicationLog.logPath(), {}, {},
                                                                       QStringLiteral("Tarvel")};
                                 },
                                 DiagnosticsExporter::systemDesktop(mainWindow.get(), &mainWindow->modalStack())})
                .exportReport();
        });
    }
    void TearDown() override {
        // The actions refer to the window and its modal stack, so they go first. Both are gone
        // before the base class puts the environment back.
        windowActions.reset();
        mainWindow.reset();
        ImportChooserFromMenuTest::TearDown();
    }

    // Runs `open` and, once a file dialog shows, what of it lies outside the window: the dialog and its
    // buttons by name. Empty when all of it lies within; "no dialog" when none showed.
    QStringList partsOutsideTheWindow(const std::function<void()> &open) {
        // Starts with a marker that is cleared once a dialog shows. Without it, a command that
        // opened nothing would return an empty list and pass as a dialog that fits.
        QStringList outside{QStringLiteral("no dialog")};
        answerFileDialog(open, [&](QFileDialog &dialog) {
            outside.clear();
            // The rectangles are compared in global coordinates, because the dialog is a window of
            // its own. An 800 wide window at x = 100 covers 100 to 899, and a part may touch that
            // edge but not cross it; a dialog 860 wide fails wherever it stands.
            const QRect windowRect(mainWindow->mapToGlobal(QPoint()), mainWindow->size());
            const auto check = [&](const QWidget &part, const QString &name) {
                if (!windowRect.contains(QRect(part.mapToGlobal(QPoint()), part.size())))
                    outside << name;
            };
            check(dialog, QStringLiteral("the dialog"));
            // The buttons are checked separately so that a failure names them by their text.
            if (auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
                for (QAbstractButton *button : buttons->buttons())
                    check(*button, button->text());
            // Closes the dialog, which lets the blocked `open` return.
            dialog.reject();
        });
        return outside;
    }

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<LibraryActions> windowActions;
    // Hides the method windowMenu() of LibraryActionsTest: in this class and its tests the name
    // means the menu of mainWindow.
    MainMenu *windowMenu = nullptr; // owned by the window
};

TEST_F(DialogsAtTheSmallestWindowTest, import_and_export_diagnostics_open_within_the_window) {
    open(createLibrary(QStringLiteral("Small")));
    EXPECT_EQ(partsOutsideTheWindow([this] { QTest::keyClick(mainWindow.get(), Qt::Key_I, Qt::ControlModifier); }),
              QStringList())
        << "Import";
    EXPECT_EQ(partsOutsideTheWindow([this] { windowMenu->exportDiagnostics->trigger(); }), QStringList())
        << "Export Diagnostics";
}

// ---- The switcher ----

QStringList titlesOf(QMenu *menu) {
    // Marks the checked item with " ✓" after its title, so one comparison covers order, grouping
    // and the open library.
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-")
                                         : action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString()));
    return titles;
}

TEST_F(LibraryActionsTest, the_switcher_lists_libraries_by_name_and_checks_the_open_one) {
    // Opening beta moves it to the front of the recent list, so the expected Alpha, beta, gamma
    // can come about only by sorting on the name.
    createLibrary(QStringLiteral("gamma"));
    const Library beta = createLibrary(QStringLiteral("beta"));
    createLibrary(QStringLiteral("Alpha"));
    open(beta);
    const QList<Library> recentBefore = store->recentLibraries();
    // Manage Libraries is enabled only when there is a settings panel to show; the test for an
    // empty list covers the other case.
    screens.showSettingsPanel = [](SettingsTab) {};

    // The menu has no parent here, so the test owns it and frees it through the unique_ptr.
    std::unique_ptr<QMenu> menu(actions().makeLibrarySwitcherMenu(nullptr));
    EXPECT_EQ(titlesOf(menu.get()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta ✓"),
                                                 QStringLiteral("gamma"), QStringLiteral("-"),
                                                 QStringLiteral("Manage Libraries")}));
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    EXPECT_EQ(store->recentLibraries(), recentBefore) << "the registry's order stays";
}

// The switcher marks the open library with a plain check mark in both looks, and nothing beside the
// others: no empty boxes.
TEST_F(LibraryActionsTest, the_switcher_marks_the_open_library_with_a_plain_check_in_both_looks) {
    createLibrary(QStringLiteral("Alpha"));
    open(createLibrary(QStringLiteral("beta")));
    // Appearance is shared by the whole process, so what is switched on here is switched back at
    // the end of the test.
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        std::unique_ptr<QMenu> menu(actions().makeLibrarySwitcherMenu(nullptr));
        // The menu is grabbed without being shown, so it has to be given its size first for the
        // item rectangles to match the picture.
        menu->adjustSize();
        const QImage picture = menu->grab().toImage();
        test::saveScreenshot(picture, QStringLiteral("library-switcher-") + (dark ? "dark" : "light"));
        // The column before the names, in each library's row.
        const auto markColumn = [&](int row) {
            // A strip 20 pixels wide, inset by 2 on the left, top and bottom so that the row's
            // edges do not count. For a row starting at x = 0 it covers x = 2 to 21.
            const QRect item = menu->actionGeometry(menu->actions()[row]);
            return QRect(item.left() + 2, item.top() + 2, 20, item.height() - 4);
        };
        // The menu's own colour, sampled near the right end of the first row at mid-height, away
        // from the mark column and the start of the name.
        const QColor background = picture.pixelColor(menu->actionGeometry(menu->actions()[0]).right() - 4,
                                                     menu->actionGeometry(menu->actions()[0]).center().y());
        // Pixels that stand out from the menu in the column, for "Alpha" (closed) and "beta" (open).
        int marked[2] = {0, 0};
        for (const int row : {0, 1}) {
            const QRect column = markColumn(row);
            // A pixel counts when its contrast with the background is above 1.3, so faint
            // differences in shade are not taken for a mark.
            for (int y = column.top(); y <= column.bottom(); ++y)
                for (int x = column.left(); x <= column.right(); ++x)
                    marked[row] += test::contrastRatio(picture.pixelColor(x, y), background) > 1.3 ? 1 : 0;
        }
        EXPECT_EQ(marked[0], 0) << "a mark beside the closed library";
        // Asks for more than 10 pixels, so that a few stray ones do not pass for a check mark.
        EXPECT_GT(marked[1], 10) << "no check mark beside the open library";
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

TEST_F(LibraryActionsTest, with_no_recent_library_the_switcher_holds_only_manage_libraries) {
    std::unique_ptr<QMenu> menu(actions().makeLibrarySwitcherMenu(nullptr));
    // An empty list leaves out the separator too, since there is nothing to divide.
    EXPECT_EQ(titlesOf(menu.get()), QStringList{QStringLiteral("Manage Libraries")});
    EXPECT_FALSE(menu->actions().last()->isEnabled()) << "no settings panel to open";
}

TEST_F(LibraryActionsTest, equal_names_keep_their_recent_order) {
    // "Alpha" and "alpha" differ in case alone and count as the same name, so the sort has to be
    // stable: from beta, Alpha, alpha the result is Alpha, alpha, beta.
    Library upper, lower, beta;
    upper.name = QStringLiteral("Alpha");
    upper.id = Uuid::create();
    lower.name = QStringLiteral("alpha");
    lower.id = Uuid::create();
    beta.name = QStringLiteral("beta");
    beta.id = Uuid::create();
    const QList<Library> sorted = librariesByName({beta, upper, lower});
    EXPECT_EQ(sorted, (QList<Library>{upper, lower, beta}));
}

TEST_F(LibraryActionsTest, choosing_a_switcher_item_opens_it_and_manage_libraries_opens_the_library_tab) {
    const Library first = createLibrary(QStringLiteral("First"));
    const Library second = createLibrary(QStringLiteral("Second"));
    open(first);
    QList<SettingsTab> tabs;
    screens.showSettingsPanel = [&tabs](SettingsTab tab) { tabs << tab; };

    std::unique_ptr<QMenu> menu(actions().makeLibrarySwitcherMenu(nullptr));
    // The order by name is First, Second, separator, Manage Libraries, so index 1 is the library
    // that is not open.
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return openID() == second.id && manager->isLoaded.get(); }));
    menu->actions().last()->trigger();
    EXPECT_EQ(tabs, QList<SettingsTab>{SettingsTab::library});
}

// ---- Creating and editing ----

TEST_F(LibraryActionsTest, the_library_screens_open_as_movable_modals_and_close_themselves) {
    // The actions hand each screen a dismiss function; keeping it here lets the test close a
    // screen as its own buttons would.
    std::function<void()> closeCreate, closeEdit;
    QList<Library> edited;
    // Set before the first actions() call, since the screens are passed on when the actions are
    // built.
    screens.createLibrary = [&](std::function<void()> dismiss) {
        closeCreate = std::move(dismiss);
        return new QLabel(QStringLiteral("create"));
    };
    screens.editLibrary = [&](const Library &library, std::function<void()> dismiss) {
        edited << library;
        closeEdit = std::move(dismiss);
        return new QLabel(QStringLiteral("edit"));
    };
    // Run before any library exists: the edit screen must not even be asked for, which the single
    // entry in `edited` confirms later.
    actions().showEditLibrary();
    EXPECT_TRUE(modals->isEmpty()) << "no library open, nothing to edit";

    const Library first = createLibrary(QStringLiteral("First"));
    open(first);
    actions().createNewLibrary();
    ASSERT_EQ(modals->topIdentifier(), QStringLiteral("TarvelCreateLibraryModal"));
    EXPECT_TRUE(modals->card(QStringLiteral("TarvelCreateLibraryModal"))->isMovable());
    EXPECT_EQ(modals->card(QStringLiteral("TarvelCreateLibraryModal"))->panelRect().width(), 480);
    // Dismissing need not empty the stack at once, so the next command waits until the modal is
    // gone.
    closeCreate();
    ASSERT_TRUE(waitUntil([&] { return modals->isEmpty(); }));

    actions().showEditLibrary();
    ASSERT_EQ(modals->topIdentifier(), QStringLiteral("TarvelEditLibraryModal"));
    // The edit screen receives the library that is open, and it was built exactly once.
    EXPECT_EQ(edited, QList<Library>{first});
    closeEdit();
    EXPECT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
}

// ---- Menu ----

TEST_F(LibraryActionsTest, the_menu_enables_the_library_commands_with_and_without_a_library) {
    QMainWindow menuWindow;
    MainMenu menu(menuWindow.menuBar(),
                  {[this] { return manager->isLoaded.get(); }, [this] { return store->recentLibraries(); }, {}});
    // One menu goes through the four combinations, with a new LibraryActions each time so that it
    // is built from the screens set in that round.
    auto check = [&](bool canCreate, bool withLibrary) {
        SCOPED_TRACE(testing::Message() << "create screen " << canCreate << ", library " << withLibrary);
        if (canCreate)
            screens.createLibrary = [](std::function<void()>) { return new QLabel; };
        else
            screens.createLibrary = nullptr;
        LibraryActions local(dependencies());
        local.connectMenu(menu);
        // Enabled states are computed from the sources at this call, so it must follow the change
        // of screens and the connecting.
        menu.updateMenuState();
        EXPECT_EQ(menu.newLibrary->isEnabled(), canCreate);
        EXPECT_TRUE(menu.openLibrary->isEnabled());
        EXPECT_TRUE(menu.importFiles->isEnabled()) << "without a library it explains why";
        EXPECT_EQ(menu.closeLibrary->isEnabled(), withLibrary);
    };
    check(false, false);
    check(true, false);
    open(createLibrary(QStringLiteral("First")));
    check(false, true);
    check(true, true);
}

TEST_F(LibraryActionsTest, the_menu_commands_reach_the_actions) {
    QMainWindow menuWindow;
    MainMenu menu(menuWindow.menuBar(),
                  {[this] { return manager->isLoaded.get(); }, [this] { return store->recentLibraries(); }, {}});
    const Library first = createLibrary(QStringLiteral("First"));
    actions().connectMenu(menu);

    menu.importFiles->trigger();
    EXPECT_EQ(modals->topIdentifier(), QStringLiteral("TarvelImportNoLibrary"));
    // Takes the notice away, so that it does not remain on the stack during the following
    // commands.
    modals->dismiss(std::nullopt, false);

    // Emits the signal that carries a library's id, testing the wiring without going through the
    // submenu's items.
    emit menu.openRecentLibrary(first.id);
    ASSERT_TRUE(waitUntil([&] { return manager->isLoaded.get(); }));
    // Triggering a disabled QAction does nothing, so Close Library has to be enabled before it can
    // be triggered below.
    menu.updateMenuState(); // as on "libraryDidOpen"
    menu.closeLibrary->trigger();
    ASSERT_TRUE(waitUntil([&] { return !manager->currentLibrary.get(); }));
    emit menu.clearRecentLibraries();
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

// A library named at length is cut short in the menus that list libraries, so neither stretches across
// the screen.
TEST_F(LibraryActionsTest, a_long_library_name_leaves_the_menus_their_width) {
    // 200 times "W", one of the widest letters, so an uncut title would go far beyond the limit.
    const Library named = createLibrary(QString(200, QLatin1Char('W')));
    store->addToRecentLibraries(named);
    std::unique_ptr<QMenu> switcher(makeLibrarySwitcherMenu(store->recentLibraries(), std::nullopt, {}, {}, nullptr));
    // A filled list has at least three entries, library, separator and Clear Recent, while an
    // empty one has the single No Recent Libraries item.
    ASSERT_TRUE(waitUntil([&] { return recentTitles().size() > 2; }));
    QMenu *recent = windowMenu().recentLibrariesMenu;
    for (QMenu *menu : {switcher.get(), recent}) {
        // Neither menu was shown, so the style and font are applied here for the size hint to be
        // the real one. The bound leaves 160 pixels for what surrounds the text.
        menu->ensurePolished();
        EXPECT_LE(menu->sizeHint().width(), maximumMenuItemTextWidth + 160) << menu->title().toStdString();
    }
}

// ---- The File menu and the registry ----

TEST_F(LibraryActionsTest, recent_libraries_follow_a_rename_and_opening_one_keeps_the_new_name) {
    const Library renamed = createLibrary(QStringLiteral("Refs"));
    const Library other = createLibrary(QStringLiteral("Other"));
    // Renamed once before the menu is first read, so the later rename has an earlier title to
    // replace, and one whose word "Design" can be searched for in the files.
    ASSERT_TRUE(store->updateLibrary(renamed.id, QStringLiteral("Refs/Design"), LibraryColor::pink));
    open(other);
    ASSERT_EQ(recentTitles(), (QStringList{QStringLiteral("Other"), QStringLiteral("Refs/Design"), QStringLiteral("-"),
                                           QStringLiteral("Clear Recent")}));

    // Settings ▸ Library ▸ Edit Library saves through the registry.
    ASSERT_TRUE(store->updateLibrary(renamed.id, QStringLiteral("Refs v2"), LibraryColor::green));
    // Read with no wait in between: the menu has to follow the registry's change within the same
    // call.
    EXPECT_EQ(recentTitles(), (QStringList{QStringLiteral("Other"), QStringLiteral("Refs v2"), QStringLiteral("-"),
                                           QStringLiteral("Clear Recent")}));

    QAction *item = recentItem(QStringLiteral("Refs v2"));
    ASSERT_NE(item, nullptr);
    // The item was looked up after the rename, and opening through it must not write an older copy
    // of the record back to the registry.
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return openID() == renamed.id && manager->isLoaded.get(); }));

    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Refs v2"));
    EXPECT_EQ(manager->currentLibrary.get()->color, LibraryColor::green);
    EXPECT_EQ(store->recentLibraries().first().name, QStringLiteral("Refs v2"));
    EXPECT_EQ(store->recentLibraries().first().color, LibraryColor::green);
    // Both files are checked for the new name and for the absence of the old one, because each
    // keeps its own record of the library.
    for (const QString &file : {QStringLiteral("libraries.json"), QStringLiteral("current_library.json")}) {
        EXPECT_TRUE(registryFile(file).contains("Refs v2")) << file.toStdString();
        EXPECT_FALSE(registryFile(file).contains("Design")) << file.toStdString();
    }
}

TEST_F(LibraryActionsTest, a_copy_taken_before_a_rename_opens_under_the_registrys_record) {
    const Library copy = createLibrary(QStringLiteral("Refs"));
    ASSERT_TRUE(store->updateLibrary(copy.id, QStringLiteral("Refs v2"), LibraryColor::green));

    // `copy` still carries the name "Refs" from before the update. The open must use its id to
    // find the registry's record, or the stale name and colour would overwrite the newer ones.
    blockingWait(actions().runOpenLibraryTask(copy));

    ASSERT_EQ(openID(), copy.id);
    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Refs v2"));
    EXPECT_EQ(store->currentLibrary()->name, QStringLiteral("Refs v2"));
    EXPECT_EQ(store->recentLibraries().first().name, QStringLiteral("Refs v2"));
    EXPECT_EQ(store->recentLibraries().first().color, LibraryColor::green);
}

TEST_F(LibraryActionsTest, a_library_made_with_new_library_is_listed_in_recent_libraries_at_once) {
    open(createLibrary(QStringLiteral("Open")));
    ASSERT_EQ(recentTitles().first(), QStringLiteral("Open"));

    // What the create screen does once the library is made.
    createLibrary(QStringLiteral("Made"));

    EXPECT_EQ(recentTitles(), (QStringList{QStringLiteral("Made"), QStringLiteral("Open"), QStringLiteral("-"),
                                           QStringLiteral("Clear Recent")}));
}

TEST_F(LibraryActionsTest, open_library_refuses_a_folder_inside_a_library_and_says_why) {
    const Library outer = createLibrary(QStringLiteral("Refs"));
    open(outer);
    const QList<Library> before = store->recentLibraries();
    // This folder exists and is empty, so the path itself is the sole ground for refusing it, and
    // a later check can see whether anything was written there.
    const QString assets = folderOf(outer) + QStringLiteral("/Library/Assets");
    chosenFolder = folderURL(assets);

    windowMenu().openLibrary->trigger();

    ASSERT_TRUE(waitUntil([&] { return shownModal(QStringLiteral("TarvelOpenLibraryError")) != nullptr; }));
    const QString message = shownModal(QStringLiteral("TarvelOpenLibraryError"))->options().message;
    EXPECT_TRUE(message.contains(QStringLiteral("is inside the library folder"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(QDir::cleanPath(folderOf(outer)))));
    EXPECT_TRUE(QDir(assets).isEmpty()) << "nothing is written into the other library's files";
    EXPECT_EQ(openID(), outer.id);
    // A refused folder must not be registered on the way, so the list is compared whole, order
    // included.
    EXPECT_EQ(store->recentLibraries(), before);
}

TEST_F(LibraryActionsTest, a_library_that_fails_to_open_is_not_listed_and_the_open_one_comes_back) {
    const Library working = createLibrary(QStringLiteral("Working"));
    open(working);
    const QString broken = root.filePath(QStringLiteral("Broken"));
    // The folder can be registered and fails only when its database is read, so the open library
    // has already been at risk by then.
    writeGarbageDatabase(broken);
    chosenFolder = folderURL(broken);

    windowMenu().openLibrary->trigger();

    ASSERT_TRUE(waitUntil([&] { return shownModal(QStringLiteral("TarvelOpenLibraryError")) != nullptr; }));
    // Awaited apart from the error: the modal and the return to the earlier library are two
    // results, and seeing one does not mean the other is done.
    ASSERT_TRUE(waitUntil([&] { return openID() == working.id && manager->isLoaded.get(); }));
    EXPECT_EQ(recentTitles(), (QStringList{QStringLiteral("Working"), QStringLiteral("-"), QStringLiteral("Clear Recent")}));
    // Looks in the stored file as well as the menu, so a failed library cannot come back at the
    // next start.
    EXPECT_FALSE(registryFile(QStringLiteral("libraries.json")).contains("Broken"));
    EXPECT_EQ(store->currentLibrary()->id, working.id);
}

TEST_F(LibraryActionsTest, after_a_failed_open_with_no_library_to_return_to_the_window_shows_library_set_up) {
    // Made before the library is opened, so the view has to follow the changes of state and not
    // just read the first one.
    MainSplitView splitView({clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
    const Library gone = createLibrary(QStringLiteral("Gone"));
    open(gone);
    ASSERT_FALSE(splitView.isInLibrarySetupMode());
    // The library that was open is no longer registered, so there is nothing to return to.
    store->removeFromRecentLibraries(gone);
    const QString broken = root.filePath(QStringLiteral("Broken"));
    writeGarbageDatabase(broken);
    chosenFolder = folderURL(broken);

    windowMenu().openLibrary->trigger();

    ASSERT_TRUE(waitUntil([&] { return shownModal(QStringLiteral("TarvelOpenLibraryError")) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return splitView.isInLibrarySetupMode(); }));
    EXPECT_FALSE(manager->currentLibrary.get());
    // If this stayed true after the failure, the manager would go on reporting an open that is
    // already over.
    EXPECT_FALSE(manager->isOpeningLibrary.get());
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

TEST_F(LibraryActionsTest, clear_recent_keeps_the_open_library_listed) {
    // One library on either side of the open one, so clearing has to pick it out of the middle of
    // the list: Newer, Open, Older becomes Open.
    createLibrary(QStringLiteral("Older"));
    open(createLibrary(QStringLiteral("Open")));
    createLibrary(QStringLiteral("Newer"));
    screens.showSettingsPanel = [](SettingsTab) {};

    QAction *clear = recentItem(QStringLiteral("Clear Recent"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();

    EXPECT_EQ(recentTitles(), (QStringList{QStringLiteral("Open"), QStringLiteral("-"), QStringLiteral("Clear Recent")}));
    std::unique_ptr<QMenu> switcher(actions().makeLibrarySwitcherMenu(nullptr));
    EXPECT_EQ(titlesOf(switcher.get()), (QStringList{QStringLiteral("Open ✓"), QStringLiteral("-"),
                                                    QStringLiteral("Manage Libraries")}));

    blockingWait(actions().closeLibrary());
    // Looked up anew, because the list has been cleared and the library closed since the first
    // lookup.
    clear = recentItem(QStringLiteral("Clear Recent"));
    ASSERT_NE(clear, nullptr) << "with none open, the recent libraries can still be cleared";
    clear->trigger();
    EXPECT_EQ(recentTitles(), QStringList{QStringLiteral("No Recent Libraries")}) << "with none open, all go";
}

// ---- Deleting ----

struct DeleteMessageCase {
    // The number of files passed to deleteLibraryMessage; 0, 1 and more than 1 each take a
    // different wording.
    qsizetype files;
    // The sentence between the question and the folder line, compared in full.
    QString expectedStart;
};

// One sentence says what the delete does, and it is what the delete does: a folder that holds only the
// library goes to the trash whole; in a folder shared with files of the user's, the library's items go in
// one folder of their own.
TEST_F(LibraryActionsTest, the_delete_confirmation_says_in_one_sentence_what_goes_to_the_trash) {
    const Library library = createLibrary(QStringLiteral("Moodboards"));
    // The message ends with a blank line and the folder's path in the platform's own separators.
    const QString folderLine = QStringLiteral("\n\n") + QDir::toNativeSeparators(root.filePath(QStringLiteral("Moodboards")));
    const QString question = QStringLiteral("Are you sure you want to delete \"Moodboards\"? ");
    for (const DeleteMessageCase &row : {
             // With no files the count is left out entirely; 1 takes the singular and 2 the
             // plural.
             DeleteMessageCase{0, QStringLiteral("Its folder moves to the trash.")},
             DeleteMessageCase{1, QStringLiteral("Its folder moves to the trash with its 1 file.")},
             DeleteMessageCase{2, QStringLiteral("Its folder moves to the trash with its 2 files.")},
         })
        EXPECT_EQ(LibraryActions::deleteLibraryMessage(library, row.files), question + row.expectedStart + folderLine);

    // One file that is not the library's changes the wording, so the message depends on what the
    // folder holds at the time of asking.
    QFile own(QDir(folderOf(library)).filePath(QStringLiteral("brief.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    for (const DeleteMessageCase &row : {
             DeleteMessageCase{0, QStringLiteral("Its data moves to the trash in one folder, \"Tarvel Library\"; your "
                                                 "other files in its folder stay.")},
             DeleteMessageCase{1, QStringLiteral("Its 1 file moves to the trash in one folder, \"Tarvel Library\"; your "
                                                 "other files in its folder stay.")},
             DeleteMessageCase{40, QStringLiteral("Its 40 files move to the trash in one folder, \"Tarvel Library\"; "
                                                  "your other files in its folder stay.")},
         })
        EXPECT_EQ(LibraryActions::deleteLibraryMessage(library, row.files), question + row.expectedStart + folderLine);

    actions().confirmDeleteLibrary(library, 2);
    ConfirmationModal *confirm = shownModal(QStringLiteral("TarvelDeleteLibraryConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->options().title, QStringLiteral("Delete library"));
    EXPECT_EQ(confirm->options().confirmTitle, QStringLiteral("Delete"));
    EXPECT_EQ(confirm->options().confirmVariant, TarvelButtonVariant::danger);
    EXPECT_TRUE(confirm->options().showsCancel);
    EXPECT_EQ(confirm->options().iconName, QStringLiteral("trash"));
}

TEST_F(LibraryActionsTest, cancelling_the_delete_confirmation_leaves_everything_as_it_was) {
    const Library library = createLibrary(QStringLiteral("Moodboards"));
    open(library);
    actions().confirmDeleteLibrary(library, 0);
    click(shownModal(QStringLiteral("TarvelDeleteLibraryConfirm")), "cancel");
    ASSERT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
    // The modal is gone before this, so the queue is run once more to let a delete started by the
    // wrong button show itself.
    test::deliverPostedEvents();

    EXPECT_EQ(openID(), library.id);
    EXPECT_EQ(store->recentLibraries().size(), 1);
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(QFileInfo(folderOf(library)).isDir());
}

TEST_F(LibraryActionsTest, deleting_the_open_library_closes_it_trashes_only_its_own_files_and_opens_the_next_one) {
    // Made in this order, the recent list reads Doomed, Missing, Third. Missing is next in line,
    // but its folder is removed below, so the actions have to pass over it and open Third.
    const Library third = createLibrary(QStringLiteral("Third"));
    const Library missing = createLibrary(QStringLiteral("Missing"));
    const Library doomed = createLibrary(QStringLiteral("Doomed"));
    open(doomed);
    // A file of the user's shares the library's folder.
    QFile own(QDir(folderOf(doomed)).filePath(QStringLiteral("brief.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("keep me");
    own.close();
    ASSERT_TRUE(QDir(folderOf(missing)).removeRecursively());

    actions().confirmDeleteLibrary(doomed, 0);
    click(shownModal(QStringLiteral("TarvelDeleteLibraryConfirm")), "confirm");
    ASSERT_TRUE(waitUntil([&] { return openID() == third.id && manager->isLoaded.get(); }));

    // A single entry: the library's items are first gathered in one folder and that folder is
    // moved, so the trash holds one thing to restore.
    EXPECT_EQ(trashed, QStringList{QStringLiteral("Doomed/Tarvel Library")}) << "the library went in pieces";
    // The first item moved to the trash gets the name 1.
    const QDir inTrash(root.filePath(QStringLiteral("trash/1")));
    for (const char *item : {"tarvel.sqlite", "settings.json", "Library"})
        EXPECT_TRUE(inTrash.exists(QString::fromLatin1(item))) << item;
    EXPECT_TRUE(QFile::exists(QDir(folderOf(doomed)).filePath(QStringLiteral("brief.txt"))));
    // Hidden entries are listed too, so a leftover of the library cannot go unnoticed beside the
    // user's file.
    EXPECT_EQ(QDir(folderOf(doomed)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("brief.txt")});
    for (const Library &library : store->recentLibraries())
        EXPECT_NE(library.id, doomed.id);
    EXPECT_EQ(store->currentLibrary()->id, third.id);
    EXPECT_TRUE(modals->isEmpty());
}

TEST_F(LibraryActionsTest, deleting_the_only_library_closes_it_and_start_up_will_not_reopen_it) {
    const Library only = createLibrary(QStringLiteral("Only"));
    open(only);

    // Skips the confirmation and blocks until the delete is done.
    blockingWait(actions().deleteLibrary(only));

    EXPECT_FALSE(manager->currentLibrary.get());
    // The registry's current library is cleared as well as the manager's, since a record left
    // there would name a deleted folder.
    EXPECT_FALSE(store->currentLibrary());
    EXPECT_TRUE(store->recentLibraries().isEmpty());
    // No file of the user's is in this folder, so the whole folder is moved and not a "Tarvel
    // Library" folder inside it.
    EXPECT_EQ(trashed.last(), QStringLiteral("Only")) << "an emptied folder goes to the trash too";
    EXPECT_FALSE(QFileInfo::exists(folderOf(only)));
    EXPECT_EQ(menuUpdates, 1);
}

TEST_F(LibraryActionsTest, deleting_a_library_that_is_not_open_changes_only_the_recent_list_and_the_trash) {
    const Library other = createLibrary(QStringLiteral("Other"));
    const Library open_ = createLibrary(QStringLiteral("Open"));
    open(open_);

    // The deleted library is not the open one, so the manager must neither close nor reload
    // anything.
    blockingWait(actions().deleteLibrary(other));

    EXPECT_EQ(openID(), open_.id);
    EXPECT_TRUE(manager->isLoaded.get());
    EXPECT_EQ(store->recentLibraries().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folderOf(other)));
    EXPECT_TRUE(QFileInfo(folderOf(open_)).isDir());
}

TEST_F(LibraryActionsTest, a_failed_move_to_the_trash_is_shown_and_printed) {
    const Library library = createLibrary(QStringLiteral("Stuck"));
    // Both names are refused, so the delete fails whether it moves the library's own folder or the
    // folder its items are gathered in.
    refusedByTrash << QStringLiteral("Stuck") << QStringLiteral("Tarvel Library");

    blockingWait(actions().deleteLibrary(library));

    ConfirmationModal *error = shownModal(QStringLiteral("TarvelDeleteLibraryError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->options().title, QStringLiteral("Failed to move library to trash"));
    EXPECT_TRUE(error->options().message.contains(QDir::toNativeSeparators(QDir::cleanPath(folderOf(library)))))
        << error->options().message.toStdString();
    EXPECT_TRUE(error->options().message.contains(QStringLiteral("Permission denied")));
    EXPECT_FALSE(error->options().showsCancel);
    EXPECT_TRUE(console.lines().last().startsWith(QStringLiteral("Failed to move library folder to trash: ")));
    // If items were gathered for the move, they must be back in their places once it has failed.
    EXPECT_TRUE(QFileInfo(QDir(folderOf(library)).filePath(QStringLiteral("settings.json"))).isFile())
        << "the library stays whole";
    // The library leaves the recent list even though its files could not be moved.
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

} // namespace
