/*
 * Opens modal screens on a real window's modal stack, over a library on disk, so tests can work
 * them with keys and clicks. SetUp builds the parts in the order they depend on each other: the
 * library, the window, the menu, the presenters, then the actions, which are given the manager,
 * the store and the stack. A test triggers a menu entry or an action, the matching factory builds
 * the screen, and shown() returns it under its own type. TearDown drops the actions, presenters
 * and window in reverse order and closes the library last.
 */
#pragma once

#include "shell/libraryactions.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "shell/screenpresenters.h"
#include "screens/modals/createlibrarysheetwrapper.h"
#include "screens/modals/editlibrarysheetwrapper.h"
#include "library/openlibraryfixture.h"
#include "library/soundplayer.h"
#include "storage/folderurl.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <memory>

// What the modal screen tests share: a real library manager and registry over an open library in a
// temporary folder, and a shown main window whose menu, library commands and screen presenters present
// the screens as the application wires them, with a recording sound player and a stand-in folder
// chooser.
namespace tarvel::test {

// Keeps the events in the order they were played, so a test can compare the whole list, and an
// empty list shows that nothing was played.
class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

class ModalScreensTest : public OpenLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // A failed ASSERT inside openNewLibrary returns only from that function. The wrapper makes
        // SetUp stop as well, before a window is built over a library that did not open.
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Studio"), LibraryColor::blue));
        window = std::make_unique<MainWindow>(
            MainSplitView::Dependencies{clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
        window->setSidebarView(new QLabel(QStringLiteral("sidebar")));
        window->setContentView(new QLabel(QStringLiteral("content")));
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        // Key presses go to the focus widget, and there is none while no window of the application
        // is active, so typing in a test depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        menu = new MainMenu(window->menuBar(),
                            {[this] { return manager->isLoaded.get(); }, [this] { return store->recentLibraries(); }, {}},
                            window.get());
        presenters = std::make_unique<ScreenPresenters>(window->modalStack());
        LibraryActions::Screens screens;
        screens.createLibrary = [this](std::function<void()> dismiss) {
            CreateLibrarySheetWrapper::Dependencies dependencies{*store, sounds};
            dependencies.chooseLocation = [this](QWidget *, const QUrl &, std::function<void(const QUrl &)> chosen) {
                // Answers at once instead of showing a dialog. While chosenLocation is empty the
                // callback is not called, as when a user cancels the dialog. The field is read at
                // each call, so a test can set it after SetUp.
                if (chosenLocation)
                    chosen(*chosenLocation);
            };
            // Both folders lie under the temporary root, which keeps what the sheet suggests out
            // of the real user's folders.
            dependencies.defaultLocation = folderURL(documentsLibraries());
            dependencies.homeFolder = root.path();
            return new CreateLibrarySheetWrapper(dependencies, {}, std::move(dismiss));
        };
        screens.editLibrary = [this](const Library &library, std::function<void()> dismiss) {
            return new EditLibrarySheetWrapper(*store, library, std::move(dismiss));
        };
        actions = std::make_unique<LibraryActions>(
            LibraryActions::Dependencies{*manager, *store, window->modalStack(), {}, screens, [] {}});
        actions->connectMenu(*menu);
        menu->updateMenuState();
    }

    // The presenters and the actions were given the window's modal stack, so they go before the
    // window. The window's readiness callback reads the manager, so the library closes after it. A
    // reset on an empty pointer does nothing, so the resets also work when SetUp stopped halfway.
    void TearDown() override {
        actions.reset();
        presenters.reset();
        window.reset();
        closeLibrary();
    }

    // An asset whose file holds `bytes`, added `minutes` after nine o'clock; its digest stored when asked.
    Asset addAssetFile(const QString &name, const QByteArray &bytes, int minutes, bool storeDigest = false) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = name;
        asset.fileType = FileType::image;
        asset.filePath = QStringLiteral("2025/03/") + name;
        asset.fileSize = bytes.size();
        asset.width = 1920;
        asset.height = 1080;
        // A fixed UTC start makes the dates the same on every run: 10 minutes gives 600 seconds,
        // so 09:10.
        asset.dateAdded = QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
        asset.dateModified = asset.dateAdded;
        if (storeDigest)
            asset.fileHash =
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        // The path is relative to the assets folder, so "a.png" lands in 2025/03/a.png below it. A
        // second call with the same name overwrites the first file.
        const QString file = QDir(folderPath(*manager->assetsDirectory())).filePath(asset.filePath);
        // QFile creates no missing folders, so the parent comes first; mkpath also succeeds when
        // it already exists.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closing flushes the buffer, so the bytes are on disk before the library learns of the
        // asset.
        out.close();
        addToLibrary(asset);
        return asset;
    }

    QString documentsLibraries() const { return root.filePath(QStringLiteral("Documents/Tarvel Libraries")); }

    ModalStack &modals() const { return window->modalStack(); }

    // The screen shown in the card `identifier`, or null.
    template <typename Screen> Screen *shown(const QString &identifier) const {
        ModalCard *card = modals().card(identifier);
        // Null also when the card holds a screen of another type, because the cast then fails.
        return card ? qobject_cast<Screen *>(card->content()) : nullptr;
    }

    // Types into whatever has the keyboard focus, as a user does.
    static void typeIntoFocus(const QString &text) {
        QWidget *focused = QApplication::focusWidget();
        // A failure here ends only this helper; the calling test runs on, marked as failed.
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
    }
    static void pressInFocus(Qt::Key key) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }

    bool cardGone(const QString &identifier) {
        return waitUntil([&] { return !modals().contains(identifier); });
    }

    std::unique_ptr<MainWindow> window;
    MainMenu *menu = nullptr; // owned by the window
    std::unique_ptr<ScreenPresenters> presenters;
    std::unique_ptr<LibraryActions> actions;
    RecordingSounds sounds;
    std::optional<QUrl> chosenLocation;
};

} // namespace tarvel::test
