/*
 * Builds a MainMenu on the menu bar of a plain QMainWindow and checks its commands through the
 * QAction objects it exposes. The menu reads its state through callbacks into the fixture's
 * `loaded` and `recent`. A test therefore changes those fields first, then calls updateMenuState
 * or rebuildRecentLibrariesMenu, and looks at the actions last. Swatch colours are checked by
 * sampling pixels of the rendered icons.
 */
#include "shell/mainmenu.h"
#include "design/tokencolors.h"
#include "storage/folderurl.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct MainMenuFixture : ::testing::Test {
    MainMenuFixture()
        : menu(window.menuBar(), {[this] { return loaded; }, [this] { return recent; }, {}}) {}

    // Makes a library whose folder lies in the temporary root. With `exists` false the path is
    // filled in but no folder is created, which gives the menu a missing library to disable.
    Library library(const QString &name, bool exists) {
        Library value;
        value.id = Uuid::create();
        value.name = name;
        const QString path = QDir(root.path()).filePath(name);
        if (exists)
            QDir().mkpath(path);
        value.path = folderURL(path);
        return value;
    }

    // A separator has no text to compare, so it is written as "-" and its place in the list can be
    // checked too.
    QStringList recentTitles() const {
        QStringList titles;
        for (QAction *action : menu.recentLibrariesMenu->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    QTemporaryDir root;
    bool loaded = false;
    QList<Library> recent;
    QMainWindow window;
    // Declared last because its constructor takes the window's menu bar and its callbacks read
    // `loaded` and `recent`; those members must be built before it and outlive it.
    MainMenu menu;
};

TEST_F(MainMenuFixture, the_library_commands_follow_whether_a_library_is_loaded) {
    // Nothing is refreshed before the first loop: `loaded` starts false, so the commands must
    // already be disabled when the menu is built.
    const QList<QAction *> libraryCommands{menu.closeLibrary, menu.toggleSidebar, menu.toggleInspector,
                                           menu.regenerateThumbnails, menu.thumbnailQuality, menu.findDuplicates};
    for (QAction *action : libraryCommands)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    loaded = true;
    menu.updateMenuState();
    for (QAction *action : libraryCommands)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    // A library is still loaded here, so this shows that unavailability outweighs the loaded
    // state, and for the one command alone.
    menu.setAvailable(menu.findDuplicates, false);
    EXPECT_FALSE(menu.findDuplicates->isEnabled()) << "a screen not built yet stays disabled";
    EXPECT_TRUE(menu.closeLibrary->isEnabled());
}

TEST_F(MainMenuFixture, without_recent_libraries_the_submenu_says_so) {
    EXPECT_EQ(recentTitles(), QStringList{QStringLiteral("No Recent Libraries")});
    EXPECT_FALSE(menu.recentLibrariesMenu->actions().first()->isEnabled());
}

TEST_F(MainMenuFixture, recent_libraries_list_at_most_ten_and_a_missing_folder_is_disabled) {
    // Makes L0 to L11, where L1 alone has no folder on disk.
    for (int i = 0; i < 12; ++i)
        recent << library(QStringLiteral("L%1").arg(i), i != 1);
    menu.rebuildRecentLibrariesMenu();
    const QStringList titles = recentTitles();
    // Ten libraries, a separator and Clear Recent also make 12, the number of libraries put in, so
    // the size alone does not prove the limit; the checks on entries 9 and 10 onwards do.
    ASSERT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.first(), QStringLiteral("L0"));
    EXPECT_EQ(titles[9], QStringLiteral("L9"));
    EXPECT_EQ(titles.mid(10), (QStringList{QStringLiteral("-"), QStringLiteral("Clear Recent")}));
    EXPECT_FALSE(menu.recentLibrariesMenu->actions()[1]->isEnabled());

    QSignalSpy opened(&menu, &MainMenu::openRecentLibrary);
    // L2 comes after the disabled L1, so a missing folder must keep its place in the list for
    // index 2 to match `recent[2]`.
    menu.recentLibrariesMenu->actions()[2]->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().value<Uuid>(), recent[2].id) << "the library by its identity";
}

TEST_F(MainMenuFixture, each_recent_library_shows_a_swatch_in_its_own_colour) {
    // Red stands first and last so that two separate libraries of one colour can be compared, with
    // teal between them as the contrast.
    const QList<LibraryColor> libraryColors{LibraryColor::red, LibraryColor::teal, LibraryColor::red};
    for (const LibraryColor color : libraryColors) {
        recent << library(QStringLiteral("L%1").arg(recent.size()), true);
        recent.last().color = color;
    }
    menu.rebuildRecentLibrariesMenu();

    QList<QImage> swatches;
    for (int i = 0; i < libraryColors.size(); ++i) {
        const QIcon icon = menu.recentLibrariesMenu->actions()[i]->icon();
        ASSERT_FALSE(icon.isNull()) << i;
        // A pixel ratio of 1 gives 16 × 16 real pixels on any screen, which the fixed sampling
        // points below rely on.
        const QImage swatch = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(swatch.size(), QSize(16, 16));
        const QColor expected = colors::librarySwatchColor(libraryColors[i]).resolve();
        const QColor book = swatch.pixelColor(5, 8); // on the first upright book
        EXPECT_GT(book.alpha(), 200) << i;
        EXPECT_NEAR(book.red(), expected.red(), 40) << i;
        EXPECT_NEAR(book.green(), expected.green(), 40) << i;
        EXPECT_NEAR(book.blue(), expected.blue(), 40) << i;
        // 51 of 255 is one fifth opacity; the tolerance accepts 39 to 63.
        EXPECT_NEAR(swatch.pixelColor(8, 2).alpha(), 51, 12) << "the square is only faintly filled";
        EXPECT_EQ(swatch.pixelColor(0, 0).alpha(), 0) << "the corners are rounded off";
        swatches << swatch;
    }
    EXPECT_EQ(swatches[0], swatches[2]) << "libraries of one colour get the same swatch";
    EXPECT_NE(swatches[0], swatches[1]);
}

TEST_F(MainMenuFixture, linux_shortcuts_replace_the_reserved_ones) {
    EXPECT_EQ(menu.fullScreen->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(menu.help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(menu.redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(menu.toggleSidebar->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    QStringList menus;
    // The ampersands that mark keyboard mnemonics are part of an action's text, so they are
    // removed before comparing.
    for (QAction *action : window.menuBar()->actions())
        menus << action->text().remove(QLatin1Char('&'));
    EXPECT_EQ(menus, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                  QStringLiteral("Window"), QStringLiteral("Help")}));
}

TEST_F(MainMenuFixture, the_update_command_appears_only_for_a_newer_version) {
    // The first argument is the offered version, the second the running one. 2.0 and 2.0.0 count
    // as equal, so the differing number of parts must not pass for an update.
    menu.updateCheckForUpdateItem(QStringLiteral("2.0"), QStringLiteral("2.0.0"));
    EXPECT_FALSE(menu.checkForUpdate->isVisible());
    // Without a known offered version the command stays hidden, even for the older 1.9.9 that
    // shows it below.
    menu.updateCheckForUpdateItem(std::nullopt, QStringLiteral("1.9.9"));
    EXPECT_FALSE(menu.checkForUpdate->isVisible());
    menu.updateCheckForUpdateItem(QStringLiteral("2.0"), QStringLiteral("1.9.9"));
    EXPECT_TRUE(menu.checkForUpdate->isVisible());
    EXPECT_EQ(menu.checkForUpdate->text(), QStringLiteral("Update Available (v2.0)..."));
}

} // namespace
