/*
 * Exercises the library list and the thumbnail section of the Library tab together with the store,
 * the manager and the window's modals. A test typically registers libraries, opens one, shows the
 * tab and acts through row menus and buttons; outcomes that arrive later, such as counts, switches
 * and regenerations, are awaited with waitUntil. Because rows are built anew while the tab is
 * shown, the helpers find a row by its name at the moment it is needed. A second fixture at the
 * end builds a panel that cannot pass edit requests to the window, which makes the tab show its
 * own edit sheet.
 */
#include "settingsscreenfixture.h"

#include "browser/inspector/activityspinner.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "design/tokencolors.h"
#include "platform/blockingwait.h"
#include "screens/modals/editlibrarysheet.h"
#include "screens/modals/librarycolorswatch.h"
#include "screens/modals/librarynamecolorsection.h"
#include "screens/settings/librarysettingstab.h"
#include "screens/settings/libraryrow.h"
#include "screens/settings/tarvelbadge.h"
#include "screens/settings/thumbnailqualitysettingsrow.h"
#include "shell/libraryfoldertrash.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "settings/appstate.h"
#include "support/imagefixtures.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"
#include "support/sampleasset.h"
#include "support/waituntil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

struct LibrarySettingsTabTest : SettingsScreenTest {
    LibrarySettingsTab &tab() {
        openSettings(SettingsTab::library);
        return *page<LibrarySettingsTab>();
    }
    // The tab with "Current" open and "Other" listed beside it: the row whose menu offers every item.
    void showTabWithAnotherLibrary() {
        // Created first and never opened, so its row offers "Switch to Library" besides the items
        // the open library has.
        createLibrary(QStringLiteral("Other"));
        open(createLibrary(QStringLiteral("Current")));
        tab();
    }
    LibrarySettingsTab &reopenTab() {
        // Without the teardown the shown tab would keep what it holds only while open, such as the
        // order of its rows.
        panel->tearDown();
        return tab();
    }

    QStringList rowNames() {
        QStringList names;
        for (const LibraryRow *row : page<LibrarySettingsTab>()->rows())
            names.append(row->nameText());
        return names;
    }
    // Null when no row has this name. Don't keep the pointer across a wait or a change of the
    // registry, since the row may have been replaced by then.
    LibraryRow *row(const QString &name) {
        for (LibraryRow *row : page<LibrarySettingsTab>()->rows())
            if (row->nameText() == name)
                return row;
        return nullptr;
    }
    // The row of `name` once its count has arrived (the count builds the rows anew); null when none comes.
    LibraryRow *countedRow(const QString &name) {
        LibraryRow *counted = nullptr;
        const bool arrived = waitUntil([&] {
            // Looked up again on each poll, because the count's arrival replaces the row found
            // before. assetCountText(std::nullopt) is the text of a row whose count is still
            // unknown.
            counted = row(name);
            return counted && counted->countText() != LibraryRow::assetCountText(std::nullopt);
        });
        return arrived ? counted : nullptr;
    }
    static QStringList menuEntries(const LibraryRow &row) {
        QStringList entries;
        // Separators are listed as "—", so a test also pins where the groups of the menu are
        // divided.
        for (const QAction *action : row.menu()->actions())
            entries.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return entries;
    }
    // Chooses `entry` in the row's menu, as the user would after opening it.
    void chooseInMenu(const QString &name, const QString &entry) {
        LibraryRow *target = row(name);
        // An ASSERT in a helper ends only the helper; the calling test records the failure and
        // goes on.
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target->menuButton(), Qt::LeftButton);
        for (QAction *action : target->menu()->actions())
            if (action->text() == entry) {
                action->trigger();
                // A popup left open would catch the mouse and key events that the test sends next.
                target->menu()->hide();
                return;
            }
        FAIL() << "no entry " << entry.toStdString();
    }
    bool isOpen(const Library &library) const {
        // Compares ids, so a renamed library still matches. isLoaded is needed as well: the
        // current library alone does not show that its opening has finished.
        return manager->currentLibrary.get() && manager->currentLibrary.get()->id == library.id &&
               manager->isLoaded.get();
    }
    // Writes `count` files under the library's assets folder, one hidden and one nested among them.
    static void putFiles(const Library &library, int count) {
        const QDir assets(QDir(library.path.toLocalFile()).filePath(QStringLiteral("Library/Assets")));
        assets.mkpath(QStringLiteral("nested"));
        for (int index = 0; index < count; ++index) {
            // For a count of 5 this gives .hidden, nested/inner.jpg, file2.jpg, file3.jpg and
            // file4.jpg, so a count that skips hidden files or subfolders comes out too low.
            const QString name = index == 0   ? QStringLiteral(".hidden")
                                 : index == 1 ? QStringLiteral("nested/inner.jpg")
                                              : QStringLiteral("file%1.jpg").arg(index);
            QFile file(assets.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    void addAssets(int count) {
        for (int index = 0; index < count; ++index) {
            Asset asset = sampleAsset();
            // Each copy of the sample needs an id of its own to be a separate asset. This helper
            // writes no image file; what it adds is the library's record of one.
            asset.id = Uuid::create();
            asset.name = QStringLiteral("a%1.jpg").arg(index);
            asset.filePath = asset.name;
            addToLibrary(asset);
        }
    }
};

} // namespace

// A long name shows whole where its row has room for it, and is cut only at the width the row really
// gives it, at the smallest window and at a large one.
TEST_F(LibrarySettingsTabTest, a_long_name_is_cut_only_where_its_row_has_no_room_for_it) {
    const QString fitting = QStringLiteral("Client archive 2024 – brand refresh references");
    openLibrary(fitting);
    const QString tooLong = fitting + QStringLiteral(", moodboards, type specimens and the agency's photo shoots");
    for (const auto &[name, size] : {std::pair{fitting, QSize(1600, 1000)}, std::pair{fitting, QSize(800, 600)},
                                     std::pair{tooLong, QSize(800, 600)}}) {
        SCOPED_TRACE(name.toStdString() + " at " + std::to_string(size.width()));
        // Renames the one open library for each case instead of creating more, so there is a
        // single row to look for.
        ASSERT_TRUE(store->updateLibrary(library.id, name, std::nullopt));
        window->resize(size);
        // Builds the tab after the resize, so that the row is laid out for the new window size.
        reopenTab();
        LibraryRow *shown = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(std::chrono::milliseconds(100)); // the panel's entrance
            shown = row(name);
            return shown && shown->isVisible();
        }));
        const QWidget &label = *shown->nameLabel();
        const QFontMetrics metrics(label.font());
        // The expectation is computed from the label's real width and font. Where the name fits,
        // elidedText returns it unchanged, so the same comparison covers whole and cut names.
        EXPECT_EQ(shown->shownName(), metrics.elidedText(name, Qt::ElideRight, label.width()))
            << "label " << label.width() << " px, the name needs " << metrics.horizontalAdvance(name);
        // Only the longer name has to be cut. The shorter one at 800 px is judged by the
        // comparison above alone.
        if (name == tooLong) {
            EXPECT_NE(shown->shownName(), name) << "a name wider than its label is cut";
        }
        lookAt(QStringLiteral("library-row-%1-name-%2").arg(name == tooLong ? "too-long" : "long").arg(size.width()));
    }
}

TEST(LibraryRow, the_count_says_what_is_known) {
    // An absent count means not known yet and differs from 0, which is known to be empty. 1 takes
    // the singular, and 1000 is written without a separator.
    const struct {
        std::optional<qsizetype> count;
        const char *text;
    } cases[] = {{std::nullopt, "— assets"}, {0, "No assets"}, {1, "1 asset"}, {2, "2 assets"}, {1000, "1000 assets"}};
    for (const auto &entry : cases)
        EXPECT_EQ(LibraryRow::assetCountText(entry.count), QString::fromUtf8(entry.text));
}

TEST_F(LibrarySettingsTabTest, an_empty_registry_shows_no_libraries_and_new_and_import_still_work) {
    LibrarySettingsTab &libraries = tab();
    ASSERT_NE(libraries.emptyListText(), nullptr);
    EXPECT_EQ(libraries.emptyListText()->text(), QStringLiteral("No libraries"));
    EXPECT_TRUE(libraries.rows().isEmpty());

    QTest::mouseClick(libraries.newButton(), Qt::LeftButton);
    // The click only asks the window for a new library; the fixture records the request, so the
    // registry is still empty when the import below starts.
    EXPECT_EQ(libraryRequests, QStringList{QStringLiteral("create")});

    const QString folder = root.filePath(QStringLiteral("Found"));
    QDir().mkpath(folder);
    // Must be set before the click: it is the folder that the test's chooser answers with.
    chosenFolder = folderURL(folder);
    QTest::mouseClick(libraries.importButton(), Qt::LeftButton);
    // Waits for the row as well as for the chooser, since the folder is added only after the
    // chooser has answered.
    ASSERT_TRUE(waitUntil([&] { return folderChooserRuns == 1 && !page<LibrarySettingsTab>()->rows().isEmpty(); }));
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("Found")});
    EXPECT_FALSE(manager->currentLibrary.get()) << "an added library is not opened";
    // The same folder is chosen a second time, so the chooser runs again while the registry stays
    // at one entry.
    QTest::mouseClick(page<LibrarySettingsTab>()->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return folderChooserRuns == 2; }));
    EXPECT_EQ(store->recentLibraries().size(), 1) << "a folder the registry holds is not added again";
}

TEST_F(LibrarySettingsTabTest, adding_a_folder_inside_a_library_is_refused_with_the_reason) {
    const Library outer = createLibrary(QStringLiteral("Refs"));
    LibrarySettingsTab &libraries = tab();
    const QString assets = QDir(outer.path.toLocalFile()).filePath(QStringLiteral("Library/Assets"));
    chosenFolder = folderURL(assets);

    QTest::mouseClick(libraries.importButton(), Qt::LeftButton);

    // The refusal is shown as a modal some time after the click, so the card is awaited before its
    // content is read.
    ASSERT_TRUE(waitUntil([&] { return window->modalStack().card(QStringLiteral("TarvelOpenLibraryError")) != nullptr; }));
    const auto *notice = qobject_cast<ConfirmationModal *>(
        window->modalStack().card(QStringLiteral("TarvelOpenLibraryError"))->content());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->options().message.contains(QStringLiteral("is inside the library folder")));
    // The refused folder has to stay as it was, with nothing created in it.
    EXPECT_TRUE(QDir(assets).isEmpty());
    EXPECT_EQ(store->recentLibraries().size(), 1);
}

TEST_F(LibrarySettingsTabTest, the_rows_keep_their_order_while_shown_and_follow_the_registry_next_time) {
    const Library c = createLibrary(QStringLiteral("C"));
    const Library a = createLibrary(QStringLiteral("A"));
    const Library b = createLibrary(QStringLiteral("B"));
    // The registry lists the latest first: C, A and B were added in that order and B was opened,
    // which gives B, A, C.
    open(b);
    tab();
    EXPECT_EQ(rowNames(), (QStringList{"B", "A", "C"}));

    chooseInMenu(QStringLiteral("C"), QStringLiteral("Switch to Library"));
    // isOpen speaks for the manager and isSwitching for the tab; the rows are compared once both
    // have settled.
    ASSERT_TRUE(waitUntil([&] { return isOpen(c) && !page<LibrarySettingsTab>()->isSwitching(); }));
    // Opening C moves it forward in the registry, but a list that is on screen must not reorder
    // under the user's pointer.
    EXPECT_EQ(rowNames(), (QStringList{"B", "A", "C"}));
    EXPECT_TRUE(row(QStringLiteral("C"))->activeBadge());
    EXPECT_FALSE(row(QStringLiteral("B"))->activeBadge());

    createLibrary(QStringLiteral("D"));
    EXPECT_EQ(rowNames(), (QStringList{"B", "A", "C", "D"})) << "a new library comes last";
    store->removeFromRecentLibraries(a);
    EXPECT_EQ(rowNames(), (QStringList{"B", "C", "D"}));

    // A new tab reads the registry's order: D was added last, C was opened after B, and A is gone.
    reopenTab();
    EXPECT_EQ(rowNames(), (QStringList{"D", "C", "B"})) << "the registry's order: D was added last";
}

TEST_F(LibrarySettingsTabTest, the_open_library_offers_no_switch_and_others_do) {
    const Library other = createLibrary(QStringLiteral("Other"));
    const Library current = createLibrary(QStringLiteral("Current"));
    open(current);
    tab();
    // The open library's menu lacks the switch item and also the separator that would follow it.
    EXPECT_EQ(menuEntries(*row(QStringLiteral("Current"))), (QStringList{"Edit Library", "—", "Delete Library"}));
    EXPECT_EQ(menuEntries(*row(QStringLiteral("Other"))),
              (QStringList{"Switch to Library", "—", "Edit Library", "—", "Delete Library"}));
    EXPECT_EQ(row(QStringLiteral("Current"))->activeBadge()->text(), QStringLiteral("Active"));
    EXPECT_EQ(row(QStringLiteral("Current"))->activeBadge()->variant(), TarvelBadgeVariant::success);

    chooseInMenu(QStringLiteral("Other"), QStringLiteral("Edit Library"));
    EXPECT_EQ(libraryRequests, QStringList{QStringLiteral("edit Other")});
    // Uses the row of the library that is not open, so the folder shown has to come from the row
    // and not from the current library.
    QTest::mouseClick(row(QStringLiteral("Other"))->folderButton(), Qt::LeftButton);
    EXPECT_EQ(shownFolders, QList<QUrl>{other.path});
}

// Opened from its button, a row's menu shows each item's symbol, "Delete Library"'s in the danger colour.
TEST_F(LibrarySettingsTabTest, the_row_menu_shows_each_items_symbol_and_delete_in_the_danger_colour) {
    showTabWithAnotherLibrary();
    LibraryRow *other = row(QStringLiteral("Other"));
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(other->menuButton(), Qt::LeftButton);
    QColor deleteTint;
    for (const QAction *action : other->menu()->actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        if (action->text() == QStringLiteral("Delete Library")) {
            const QImage picture = action->icon().pixmap(16, 16).toImage();
            for (int y = 0; y < picture.height() && !deleteTint.isValid(); ++y)
                for (int x = 0; x < picture.width() && !deleteTint.isValid(); ++x)
                    if (qAlpha(picture.pixel(x, y)) == 255)
                        deleteTint = picture.pixelColor(x, y);
        }
    }
    other->menu()->hide();
    const QColor danger = colors::actionsDangerDefault().resolve();
    // Compares rgb() values, because QColor's own equality also depends on how a colour is
    // specified.
    EXPECT_EQ(deleteTint.rgb(), danger.rgb());
}

// A row's menu hangs below its button from the button's right edge: the button ends the row at the window's
// right, and at the window's smallest size a menu opened from the button's left edge reached 70 px past it.
TEST_F(LibrarySettingsTabTest, the_row_menu_opens_below_its_button_within_the_window_at_its_smallest) {
    window->resize(window->minimumSize());
    showTabWithAnotherLibrary();
    // Waits for the count before opening the menu: its arrival builds the rows anew, and the menu
    // belongs to the row.
    LibraryRow *other = countedRow(QStringLiteral("Other"));
    ASSERT_NE(other, nullptr);

    QTest::mouseClick(other->menuButton(), Qt::LeftButton);
    QMenu &menu = *other->menu();
    // The menu is a window of its own, and its geometry is read only once it is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    // Both rectangles are taken in global coordinates, the ones a popup's geometry uses.
    const QRect button(other->menuButton()->mapToGlobal(QPoint(0, 0)), other->menuButton()->size());
    const QRect shown(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_EQ(menu.geometry().right(), button.right());
    EXPECT_GT(menu.geometry().top(), button.bottom());
    // Only the top left corner has to lie inside the window; the menu may reach past the bottom.
    EXPECT_TRUE(shown.contains(menu.geometry().topLeft()))
        << "the menu opens at " << menu.geometry().x() << " in a window from " << shown.x() << " to "
        << shown.right();
    menu.hide();
}

namespace {

// The pixels of `title`'s text in `menu` as painted now (the symbol's column left out) that are near `colour`.
int textPixelsNear(QMenu &menu, const QString &title, const QColor &colour) {
    const QImage picture = menu.grab().toImage();
    int near = 0;
    for (QAction *action : menu.actions()) {
        if (action->text() != title)
            continue;
        const QRect item = menu.actionGeometry(action);
        // Skips the symbol, which has the danger colour itself and would otherwise count as text.
        constexpr int symbolColumn = 32;
        for (int y = item.top(); y <= item.bottom(); ++y)
            for (int x = item.left() + symbolColumn; x <= item.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Adds the differences of the three channels. A pixel that is 13 off in each sums
                // to 39 and counts; 14 off in each gives 42 and does not. This lets slightly
                // blended glyph pixels in.
                const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                                     std::abs(pixel.blue() - colour.blue());
                near += distance < 40 ? 1 : 0;
            }
    }
    return near;
}

} // namespace

// "Delete Library" is drawn as destructive: its text, not only its symbol, in the danger colour of the look the
// menu opens in; the other items' text is not.
TEST_F(LibrarySettingsTabTest, the_row_menu_draws_delete_librarys_text_in_the_danger_colour_in_both_appearances) {
    showTabWithAnotherLibrary();
    // The appearance is shared by the whole process, so the mode is remembered here and put back
    // at the end for the tests that follow.
    const AppearanceMode mode = Appearance::shared().mode();
    Appearance::shared().setStylesApplication(true); // the menu, a window of its own, takes the program's palette
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        deliverPostedEvents(); // the new palette reaches the widgets built before it by posted events
        // Looked up in each pass, after the palette has changed, so the menu is opened from a row
        // that is current.
        LibraryRow *other = countedRow(QStringLiteral("Other"));
        ASSERT_NE(other, nullptr);
        QTest::mouseClick(other->menuButton(), Qt::LeftButton);
        QMenu &menu = *other->menu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QColor danger = colors::actionsDangerDefault().resolve();
        // Glyph edges blend with the background, so the test asks for more than 10 near pixels and
        // not for an exact number. The item without danger colour must have none at all.
        EXPECT_GT(textPixelsNear(menu, QStringLiteral("Delete Library"), danger), 10);
        EXPECT_EQ(textPixelsNear(menu, QStringLiteral("Edit Library"), danger), 0);
        saveScreenshot(menu.grab().toImage(),
                       dark ? QStringLiteral("library-row-menu-dark") : QStringLiteral("library-row-menu-light"));
        menu.hide();
    }
    Appearance::shared().setStylesApplication(false);
    Appearance::shared().setMode(mode);
}

TEST_F(LibrarySettingsTabTest, counts_are_the_open_librarys_assets_and_the_others_files) {
    const Library missing = createLibrary(QStringLiteral("Missing"));
    // Removes the folder that the count looks in. The row must then say "No assets" and not stay
    // at the unknown count.
    ASSERT_TRUE(QDir(QDir(missing.path.toLocalFile()).filePath(QStringLiteral("Library/Assets"))).removeRecursively());
    const Library filled = createLibrary(QStringLiteral("Filled"));
    putFiles(filled, 5);
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Open")));
    // These assets are counted from the open library's memory; the other two rows are counted from
    // files.
    addAssets(3);
    tab();
    // Only this row is waited for, so the counts of the other rows are expected to be there by the
    // time it has one.
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("Filled"))->countText() != QStringLiteral("— assets"); }));
    // All five files count, the hidden and the nested one included.
    EXPECT_EQ(row(QStringLiteral("Filled"))->countText(), QStringLiteral("5 assets"));
    EXPECT_EQ(row(QStringLiteral("Missing"))->countText(), QStringLiteral("No assets"));
    EXPECT_EQ(row(QStringLiteral("Open"))->countText(), QStringLiteral("3 assets"));
}

TEST_F(LibrarySettingsTabTest, a_switch_is_shown_on_its_row_and_a_second_request_meanwhile_is_dropped) {
    const Library third = createLibrary(QStringLiteral("Third"));
    const Library second = createLibrary(QStringLiteral("Second"));
    putFiles(second, 4);
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("First")));
    addAssets(2);
    LibrarySettingsTab &libraries = tab();
    // The count has to be known before the switch starts, or the last check could not show that a
    // known count survives it.
    ASSERT_TRUE(waitUntil([&] { return libraries.knownAssetCount(second.id) == 4; }));

    libraries.switchToLibrary(second);
    // During the switch the row has a spinner and no menu button, so its menu cannot start another
    // action.
    EXPECT_TRUE(row(QStringLiteral("Second"))->spinner());
    EXPECT_FALSE(row(QStringLiteral("Second"))->menuButton());
    // Comes while the first switch is still running. It has to be dropped and not queued, or Third
    // would open after Second.
    libraries.switchToLibrary(third);
    ASSERT_TRUE(waitUntil([&] { return isOpen(second) && !libraries.isSwitching(); }));
    // Gives a switch that had been queued after all the chance to start before the flag is read
    // again.
    test::deliverPostedEvents();
    EXPECT_FALSE(libraries.isSwitching()) << "the request made during the switch was dropped";
    EXPECT_TRUE(isOpen(second));
    EXPECT_EQ(libraries.knownAssetCount(library.id), 2) << "the library left keeps its count in memory";
    EXPECT_EQ(libraries.knownAssetCount(second.id), 4) << "a known count stays";
}

TEST_F(LibrarySettingsTabTest, deleting_from_the_tab_confirms_then_trashes_what_the_library_made_as_one_folder) {
    const Library other = createLibrary(QStringLiteral("Other"));
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Doomed")));
    addAssets(2);
    QFile own(QDir(library.path.toLocalFile()).filePath(QStringLiteral("brief.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own");
    // Closing flushes the text to disk, so the file is complete before the library's folder is
    // gathered for the trash.
    own.close();
    tab();

    chooseInMenu(QStringLiteral("Doomed"), QStringLiteral("Delete Library"));
    ModalCard *card = window->modalStack().card(QStringLiteral("TarvelDeleteLibraryConfirm"));
    ASSERT_NE(card, nullptr);
    auto *confirm = qobject_cast<ConfirmationModal *>(card->content());
    ASSERT_NE(confirm, nullptr);
    // The 2 are the assets added above; brief.txt is not part of the number.
    EXPECT_TRUE(confirm->options().message.contains(QStringLiteral("Its 2 files move to the trash in one folder")))
        << "the assets in memory";
    QTest::mouseClick(confirm->findChild<TarvelButton *>(QStringLiteral("confirm")), Qt::LeftButton);

    // Deleting the open library makes the remaining one open by itself. The row disappears in a
    // separate step, hence the second wait.
    ASSERT_TRUE(waitUntil([&] { return isOpen(other); }));
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList{QStringLiteral("Other")}; }));
    EXPECT_TRUE(QFile::exists(own.fileName())) << "the user's own file stays";
    // Exactly one entry goes to the trash: the gathering folder inside Doomed, not the library's
    // own folder and not the single files.
    EXPECT_EQ(trashed, QStringList{QStringLiteral("Doomed/") + gatheredLibraryFolderName}) << "gathered, as said";
}

TEST_F(LibrarySettingsTabTest, a_delete_request_counts_the_open_library_in_memory_and_another_by_the_tab) {
    const Library uncounted = createLibrary(QStringLiteral("Uncounted"));
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Open")));
    addAssets(3);
    // The counts the tab hands over, read from the confirmation the shell shows.
    LibrarySettingsTab &libraries = tab();
    // Asked right after the tab opens, without waiting for a count, because the open library's
    // assets are already in memory.
    libraries.requestDeleteLibrary(library);
    ModalCard *card = window->modalStack().card(QStringLiteral("TarvelDeleteLibraryConfirm"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(qobject_cast<ConfirmationModal *>(card->content())->options().message.contains(QStringLiteral("3 files")));
    // Both confirmations use the same identifier, so the first has to go before the second can be
    // looked up.
    window->modalStack().dismiss(QStringLiteral("TarvelDeleteLibraryConfirm"), false);
    // has_value() is the right test here, as the awaited count is 0.
    ASSERT_TRUE(waitUntil([&] { return libraries.knownAssetCount(uncounted.id).has_value(); }));
    libraries.requestDeleteLibrary(uncounted);
    card = window->modalStack().card(QStringLiteral("TarvelDeleteLibraryConfirm"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(qobject_cast<ConfirmationModal *>(card->content())->options().message.contains(QStringLiteral("permanently")))
        << "an empty library deletes no file";
}

TEST_F(LibrarySettingsTabTest, choosing_a_quality_saves_it_for_the_next_opening_and_starts_no_regeneration) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    for (const ThumbnailQuality quality :
         {ThumbnailQuality::ultra, ThumbnailQuality::low, ThumbnailQuality::medium, ThumbnailQuality::high}) {
        SCOPED_TRACE(thumbnailQualityRawValues.text(quality).toStdString());
        LibrarySettingsTab &libraries = reopenTab();
        // Indexing by the enum value relies on the rows standing in the order of ThumbnailQuality.
        ThumbnailQualitySettingsRow *choice = libraries.qualityRows()[int(quality)];
        QTest::mouseClick(choice, Qt::LeftButton);
        EXPECT_TRUE(choice->isSelected());
        EXPECT_EQ(manager->librarySettings.get().thumbnailQuality, quality);
        EXPECT_EQ(storedLibrarySettings().thumbnailQuality, quality);
        // Choosing a quality only saves it. Neither a run nor the sound that ends a run may
        // follow.
        EXPECT_FALSE(libraries.isRegenerating());
        EXPECT_TRUE(librarySounds.played.isEmpty());
        for (const ThumbnailQualitySettingsRow *other : libraries.qualityRows())
            EXPECT_EQ(other->isSelected(), other == choice);
    }
}

TEST_F(LibrarySettingsTabTest, regenerating_disables_the_qualities_counts_and_ends_with_the_sound) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    LibrarySettingsTab &libraries = tab();
    QTest::mouseClick(libraries.regenerateButton(), Qt::LeftButton);
    EXPECT_TRUE(libraries.isRegenerating());
    EXPECT_EQ(libraries.regenerationStatus()->text(), QStringLiteral("Regenerating thumbnails"));
    // Read straight after the click, before any progress has come in, so both numbers are still 0.
    EXPECT_EQ(libraries.regenerationCounter()->text(), QStringLiteral("0/0"));
    for (ThumbnailQualitySettingsRow *choice : libraries.qualityRows())
        EXPECT_FALSE(choice->isEnabled());
    QTest::mouseClick(libraries.qualityRows()[0], Qt::LeftButton);
    // The click on the first row must leave the quality at its initial value, high.
    EXPECT_EQ(manager->librarySettings.get().thumbnailQuality, ThumbnailQuality::high) << "a disabled row does not react";

    ASSERT_TRUE(waitUntil([&] { return !libraries.isRegenerating(); }));
    EXPECT_EQ(librarySounds.played, QList<SoundEvent>{SoundEvent::processComplete});
    // The end of the run brings back the question that the status line shows at rest, together
    // with the button.
    EXPECT_EQ(libraries.regenerationStatus()->text(), QStringLiteral("Thumbnails looking blurry?"));
    EXPECT_FALSE(libraries.regenerateButton()->isHidden());
}

// A regeneration the library resumes as it opens (one a quit cut short) shows in the tab as one started
// here does: running, the qualities locked and no Regenerate to start a second; then its end.
TEST_F(LibrarySettingsTabTest, a_regeneration_resumed_as_the_library_opens_shows_as_running) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    // Asked for while the library is open, because the marker below is written after it has
    // closed.
    const QString thumbnails = manager->thumbnailsDirectory()->toLocalFile();
    closeLibrary();
    // An empty file is enough: its presence in the thumbnails folder is what makes the next
    // opening resume the run.
    ASSERT_TRUE(writeBytes(QDir(thumbnails).filePath(QStringLiteral(".regeneration-unfinished")), {}));
    // Shown before the library opens, so the tab learns of the run from its notification and not
    // while being built.
    LibrarySettingsTab &libraries = tab();
    // What the user would see at one moment. It is copied, because the widgets have moved on by
    // the time the checks run.
    struct Shown {
        QString status;
        bool regenerateShown;
        bool qualitiesEnabled;
    };
    QList<Shown> shown; // as the run starts and as it ends
    // Declared after `shown` and so destroyed before it, which ends the observation while the list
    // still exists.
    QObject probe;
    // The state is captured inside the notification, since a short run could be over before a poll
    // saw it. One entry comes from the start and one from the end, so two are awaited.
    AppState::shared().isRegeneratingThumbnails.observe(&probe, [&](bool) {
        shown.append({libraries.regenerationStatus()->text(), !libraries.regenerateButton()->isHidden(),
                      libraries.qualityRows()[0]->isEnabled()});
    });
    open(library);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[0].status, QStringLiteral("Regenerating thumbnails"));
    EXPECT_FALSE(shown[0].regenerateShown);
    EXPECT_FALSE(shown[0].qualitiesEnabled);
    EXPECT_EQ(shown[1].status, QStringLiteral("Thumbnails looking blurry?"));
    EXPECT_TRUE(shown[1].regenerateShown);
    EXPECT_TRUE(shown[1].qualitiesEnabled);
}

TEST_F(LibrarySettingsTabTest, regenerate_is_disabled_until_a_library_is_open) {
    LibrarySettingsTab &libraries = tab();
    EXPECT_FALSE(libraries.regenerateButton()->isEnabled());
    // A disabled button has to ignore the click, so no run starts.
    QTest::mouseClick(libraries.regenerateButton(), Qt::LeftButton);
    EXPECT_FALSE(libraries.isRegenerating());

    // The library opens under a tab that is already shown, and the same button must become enabled
    // without reopening it.
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    EXPECT_TRUE(libraries.regenerateButton()->isEnabled());
}

TEST_F(LibrarySettingsTabTest, regenerating_without_a_library_ends_at_once_with_the_sound) {
    LibrarySettingsTab &libraries = tab();
    // Called directly, because the button is disabled while no library is open. The run has
    // nothing to do but still ends in the usual way, with the sound.
    libraries.regenerateThumbnails();
    ASSERT_TRUE(waitUntil([&] { return !libraries.isRegenerating(); }));
    EXPECT_EQ(librarySounds.played, QList<SoundEvent>{SoundEvent::processComplete});
}

TEST_F(LibrarySettingsTabTest, a_regeneration_that_ends_after_the_tab_closed_touches_nothing) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Refs")));
    tab().regenerateThumbnails();
    panel->tearDown();
    // Deletes now whatever the teardown left to deleteLater(), so the run really finishes after
    // the tab's objects are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the tab gone, the sound is the sign that the run has ended.
    ASSERT_TRUE(waitUntil([&] { return !librarySounds.played.isEmpty(); }));
    EXPECT_FALSE(reopenTab().isRegenerating());
}

// ---- The tab's own edit sheet, when the settings screen cannot ask the window ----

namespace {

struct LibraryEditSheetTest : LibrarySettingsTabTest {
    // Replaces the panel from the base fixture with one that has nobody to pass an edit request
    // to; the tab then has to show its own sheet.
    LibraryEditSheetTest() { makePanel(EditRequests::none); }

    // Opens the settings on the Library tab and chooses "Edit Library" on `name`'s row.
    EditLibrarySheet *openEditSheet(const QString &name) {
        // The tab must be open already, as the row is looked up on the current page; the tests
        // call tab() first. The result is null when the tab shows no sheet.
        chooseInMenu(name, QStringLiteral("Edit Library"));
        return page<LibrarySettingsTab>()->editSheet();
    }
    bool sheetGone() {
        // The sheet may leave the modal stack only after its closing has run, so this waits and
        // returns false when it never goes.
        return waitUntil(
            [&] { return !window->modalStack().contains(LibrarySettingsTab::editSheetIdentifier); });
    }
    // The library's entry as the next run of the program reads the registry from disk.
    Library storedEntry(const Uuid &id) {
        // A second store over the same two folders knows only what is on disk, so a change that
        // stayed in the live store's memory does not pass.
        const LibraryStore reloaded(LibraryStore::Folders{root.filePath(QStringLiteral("support")),
                                                          root.filePath(QStringLiteral("legacy"))},
                                    clock);
        for (const Library &entry : reloaded.recentLibraries())
            if (entry.id == id)
                return entry;
        ADD_FAILURE() << "no entry for " << id.toString().toStdString();
        // The empty entry lets the caller's comparisons run on after the failure recorded above.
        return {};
    }
};

} // namespace

TEST_F(LibraryEditSheetTest, return_saves_the_trimmed_name_and_colour_to_disk_and_to_the_open_library) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Studio"), LibraryColor::blue));
    const QString folderBefore = folderPath(library.path);
    tab();
    EditLibrarySheet *sheet = openEditSheet(QStringLiteral("Studio"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(libraryRequests.isEmpty()) << "the window was not asked";
    EXPECT_EQ(window->modalStack().topIdentifier(), LibrarySettingsTab::editSheetIdentifier);
    EXPECT_EQ(sheet->width(), EditLibrarySheet::fixedWidth);
    EXPECT_EQ(sheet->nameSection()->swatches().first()->width(), qRound(EditLibrarySheet::swatchDiameter));
    const QWidget *lastSwatch = sheet->nameSection()->swatches().last();
    // right() is the last pixel inside a rectangle, so a swatch that ends flush with the section
    // has right() equal to its width - 1.
    EXPECT_LE(lastSwatch->geometry().right(), sheet->nameSection()->width() - 1)
        << "the row of 15 fits the narrow sheet";
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameSection()->field()->lineEdit());
    EXPECT_EQ(sheet->nameSection()->name(), QStringLiteral("Studio"));
    EXPECT_EQ(sheet->nameSection()->selectedColor(), LibraryColor::blue);
    // Drawn once the settings panel and the sheet have faded in (a card fades through an opacity effect).
    ASSERT_TRUE(waitUntil([&] {
        // No graphics effect left on a card means that its fade has ended; the picture would
        // otherwise show it half transparent.
        return !panel->overlay()->card()->graphicsEffect() &&
               !window->modalStack().card(LibrarySettingsTab::editSheetIdentifier)->graphicsEffect();
    }));
    lookAt(QStringLiteral("settings-edit-library-sheet"), window.get());

    // Selects the old name so that typing replaces it. The blanks around the new one have to be
    // trimmed on saving.
    sheet->nameSection()->field()->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  Campaigns "));
    QTest::mouseClick(sheet->nameSection()->swatches()[7], Qt::LeftButton, {}, QPoint(8, 8)); // cyan
    EXPECT_EQ(sheet->nameSection()->selectedColor(), LibraryColor::cyan);
    // Sent to whatever holds the focus after the swatch click, so choosing a colour must not stop
    // Return from saving.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    EXPECT_TRUE(sheetGone());
    EXPECT_FALSE(page<LibrarySettingsTab>()->libraryToEdit());
    EXPECT_EQ(storedEntry(library.id).name, QStringLiteral("Campaigns"));
    EXPECT_EQ(storedEntry(library.id).color, LibraryColor::cyan);
    // The disk was checked at once, but the manager may take up the change a little later, so its
    // name is awaited before the colour and path are read.
    EXPECT_TRUE(
        waitUntil([&] { return manager->currentLibrary.get()->name == QStringLiteral("Campaigns"); }));
    EXPECT_EQ(manager->currentLibrary.get()->color, LibraryColor::cyan);
    EXPECT_EQ(folderPath(manager->currentLibrary.get()->path), folderBefore) << "the folder keeps its place";
    EXPECT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("Campaigns")); }))
        << "the list follows";
    EXPECT_TRUE(screen()->isVisible()) << "the settings screen stays";
}

TEST_F(LibraryEditSheetTest, esc_cancel_and_the_close_button_change_nothing_and_leave_the_settings_open) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Studio"), LibraryColor::blue));
    // Each way to close gets a sheet of its own, as the one before is gone by then.
    const struct {
        const char *label;
        std::function<void(EditLibrarySheet &)> close;
    } closings[] = {
        {"Esc",
         [](EditLibrarySheet &) {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         }},
        {"Cancel",
         [](EditLibrarySheet &sheet) {
             QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
         }},
        {"close button",
         [](EditLibrarySheet &sheet) {
             QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
         }},
    };
    tab();
    for (const auto &closing : closings) {
        SCOPED_TRACE(closing.label);
        EditLibrarySheet *sheet = openEditSheet(QStringLiteral("Studio"));
        ASSERT_NE(sheet, nullptr);
        // Name and colour are both touched before closing, so an edit that leaked into the store
        // would show in the checks below.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" changed"));
        QTest::mouseClick(sheet->nameSection()->swatches()[0], Qt::LeftButton, {}, QPoint(8, 8));
        closing.close(*sheet);
        EXPECT_TRUE(sheetGone());
        EXPECT_FALSE(page<LibrarySettingsTab>()->libraryToEdit());
        EXPECT_EQ(storedEntry(library.id).name, QStringLiteral("Studio"));
        EXPECT_EQ(storedEntry(library.id).color, LibraryColor::blue);
        // Closing the sheet must not also close the settings beneath it, which matters most for
        // Esc.
        EXPECT_TRUE(panel->isOpen());
    }
}

TEST_F(LibraryEditSheetTest, the_sheet_goes_with_the_settings_screen) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Studio")));
    tab();
    ASSERT_NE(openEditSheet(QStringLiteral("Studio")), nullptr);
    // The sheet sits in the window's modal stack and not inside the panel, so the teardown has to
    // take it out as well.
    panel->tearDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->modalStack().contains(LibrarySettingsTab::editSheetIdentifier));
    // Going away with the screen counts as cancelling: the stored name is unchanged.
    EXPECT_EQ(storedEntry(library.id).name, QStringLiteral("Studio"));
}
