// A library opened again from the welcome screen the window shows while no library is open, as a returning
// user opens one, in the assembled main window: once the grid shows, every cell on screen holds its picture
// decoded for the cell's own size.

#include "browser/content/browserwindowfixture.h"

#include "browser/content/contentreloadpipeline.h"
#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/grid/assetthumbnailview.h"
#include "design/appearance.h"
#include "design/tarvelbutton.h"
#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "screens/onboarding/onboardinglibrarysetupview.h"
#include "shell/libraryactions.h"
#include "shell/mainmenu.h"
#include "shell/mainsplitview.h"
#include "shell/mainwindow.h"
#include "support/pictureprobe.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class OpenedLibraryGrid : public BrowserWindowTest {
protected:
    // The thumbnail files the fixture writes are this long on their longer side.
    static constexpr int thumbnailFileSide = 400;

    void SetUp() override {
        BrowserWindowTest::SetUp();
        for (int i = 0; i < 40; ++i)
            addAsset(QStringLiteral("Shot %1").arg(i), QSize(1500, 1000));
        // The welcome screen as the application builds it: the library it hands over opens as every other
        // does. Its folder chooser is the desktop's dialog, which answers here with the library's folder.
        librarySetupScreenFactory = [this](std::function<void(const Library &)>) {
            OnboardingLibrarySetupView::Choosers choosers;
            choosers.chooseFolder = [this](QWidget *, const QString &, const QString &) {
                return std::optional<QUrl>(library.path);
            };
            choosers.defaultLocation = root.filePath(QStringLiteral("Documents/Tarvel Libraries"));
            return new OnboardingLibrarySetupView(*store, choosers, [this](const Library &chosen) {
                libraryActions->openLibraryInTask(chosen);
            });
        };
    }

    TarvelButton *openExistingButton() const {
        const QWidget *overlay = content().librarySetupOverlay();
        const auto *screen = overlay ? overlay->findChild<OnboardingLibrarySetupView *>() : nullptr;
        return screen ? screen->openButton() : nullptr;
    }

    // Picks `path` through the menu bar with the pointer: the menu's title, then each item in turn (a
    // submenu opens under the pointer), the last one clicked.
    void chooseFromMenuBar(QMenu &menu, const QList<QAction *> &path) {
        QMenuBar &bar = *window->menuBar();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(menu.menuAction()).center());
        ASSERT_TRUE(waitUntil([&menu] { return menu.isVisible(); }));
        QMenu *open = &menu;
        for (QAction *item : path) {
            const QPoint at = open->actionGeometry(item).center();
            if (QMenu *submenu = item->menu()) {
                QTest::mouseMove(open, at);
                QTest::mouseClick(open, Qt::LeftButton, {}, at);
                ASSERT_TRUE(waitUntil([submenu] { return submenu->isVisible(); }))
                    << item->text().toStdString();
                open = submenu;
                continue;
            }
            QTest::mouseClick(open, Qt::LeftButton, {}, at);
        }
    }

    QMenu &fileMenu() const {
        QMenu *file = qobject_cast<QMenu *>(menu->closeLibrary->parent());
        EXPECT_NE(file, nullptr);
        return *file;
    }

    QAction *recentItem(const QString &name) const {
        for (QAction *action : menu->recentLibrariesMenu->actions()) {
            if (action->text() == name)
                return action;
        }
        return nullptr;
    }

    // The open and the first pass over the library, which in the application end well within the set-up
    // screen's fade: the grid lays its cells out while it is still hidden behind the screen.
    bool opensBehindTheSetupScreen() {
        return waitUntil([this] {
            return manager->isLoaded.get() && !grid().visibleViews().isEmpty() &&
                   content().librarySetupOverlay();
        });
    }

    // Lets the manual clock run the fades, the panes' slides and the grid's resize session, until the
    // library shows and nothing moves any more. The clock waits while the grid animates its cells (in real
    // time): in the application a resize session ends 0.12 s after the last width change, when the move
    // of that change, as long, is over.
    bool settles() {
        return waitUntil([this] {
            if (!grid().isAnimatingLayout())
                clock.advance(50ms);
            return manager->isLoaded.get() && !content().librarySetupOverlay() && grid().isVisible() &&
                   !window->splitView().isAnimatingSidebarToggle() && !split->isAnimatingInspectorToggle() &&
                   !grid().isInWidthResizeSession() && !grid().isAnimatingLayout() &&
                   !content().reloadPipeline().isBusy();
        });
    }

    // The cells on screen whose picture is not decoded for the cell's pixels (their longer side, rounded
    // down to the loader's step of 64, at most the file's own), as "name: has N, needs M".
    QStringList cellsNotAtTheirSize(int *checked = nullptr) const {
        QStringList wrong;
        const AssetGridView &view = grid();
        const QRect visible = view.documentVisibleRect().toRect();
        const double ratio = window->devicePixelRatioF();
        int count = 0;
        for (const AssetThumbnailView *cell : view.visibleViews()) {
            if (!cell->asset() || !cell->geometry().intersects(visible))
                continue;
            ++count;
            const int pixels = int(std::max(cell->width(), cell->height()) * ratio);
            const int needed = std::min(std::max(pixels / 64 * 64, 64), thumbnailFileSide);
            const int has = std::max(cell->image().width(), cell->image().height());
            if (has != needed)
                wrong << QStringLiteral("%1: has %2, needs %3").arg(cell->asset()->name).arg(has).arg(needed);
        }
        if (checked)
            *checked = count;
        return wrong;
    }

    // Waits for the thumbnails the cells asked for; the cells that end at another size. At least `screenful`
    // cells are on screen.
    QStringList cellsLeftNotAtTheirSize(const char *when, int screenful = 6) {
        waitUntil([this] { return cellsNotAtTheirSize().isEmpty(); });
        int checked = 0;
        QStringList wrong = cellsNotAtTheirSize(&checked);
        EXPECT_GE(checked, screenful) << "a screenful of cells " << when << ", the grid " << grid().width()
                                      << " by " << grid().height();
        return wrong;
    }
};

TEST_F(OpenedLibraryGrid, a_library_opened_from_the_setup_screen_shows_every_cell_at_its_size) {
    blockingWait(manager->closeLibrary());
    noLibraryToReopen = true;
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(
        waitUntil([this] { return openExistingButton() != nullptr && openExistingButton()->isVisible(); }));

    click(*openExistingButton());
    ASSERT_TRUE(opensBehindTheSetupScreen());
    ASSERT_TRUE(settles());

    EXPECT_EQ(cellsLeftNotAtTheirSize("opened"), QStringList());
}

TEST_F(OpenedLibraryGrid,
       a_library_closed_and_opened_again_from_the_recent_list_shows_every_cell_at_its_size) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    // As at start-up, once the library to reopen was found.
    NotificationCenter::defaultCenter().post(LibraryNotification::initialLibraryResolutionDidComplete);
    ASSERT_TRUE(settles());
    ASSERT_EQ(cellsLeftNotAtTheirSize("before the close"), QStringList());

    ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar(fileMenu(), {menu->closeLibrary}));
    ASSERT_TRUE(
        waitUntil([this] { return openExistingButton() != nullptr && openExistingButton()->isVisible(); }));
    QAction *item = recentItem(library.name);
    ASSERT_NE(item, nullptr) << "the recent list offers the library";
    ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar(fileMenu(), {menu->recentLibrariesMenu->menuAction(), item}));
    ASSERT_TRUE(opensBehindTheSetupScreen());
    ASSERT_TRUE(settles());
    EXPECT_EQ(cellsLeftNotAtTheirSize("reopened"), QStringList());

    // And once the window is made as small as it goes, the cells that stay catch up with their new size.
    window->resize(MainWindow::minimumContentSize);
    ASSERT_TRUE(waitUntil([this] { return window->size() == MainWindow::minimumContentSize; }));
    ASSERT_TRUE(settles());
    EXPECT_EQ(cellsLeftNotAtTheirSize("at the smallest window", 3), QStringList());
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        saveScreenshot(window->grab().toImage(), mode == AppearanceMode::dark
                                                     ? QStringLiteral("reopened-grid-dark")
                                                     : QStringLiteral("reopened-grid-light"));
    }
    Appearance::shared().setMode(AppearanceMode::system);
}

} // namespace
} // namespace tarvel::test
