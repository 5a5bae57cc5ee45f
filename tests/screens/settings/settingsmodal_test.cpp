/*
 * Drives the settings panel with clicks, keys and drags, and checks its tabs, closing, saving of
 * library settings and movement inside the window. The fixture supplies the state that the tests
 * share with the screen, such as the panel, the window, the library manager and the notifications.
 * A test that needs a library opens it before the settings, and one that shows the panel again
 * tears the old one down first. Edits go through the screen's own copy of the library settings,
 * and the tests then compare that copy with the manager's value and with what is stored.
 */
#include "settingsscreenfixture.h"

#include "design/paintedbutton.h"
#include "design/tarveliconbutton.h"
#include "screens/settings/settingstabbutton.h"
#include "screens/settings/workinglibrarysettings.h"
#include "library/librarynotification.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/qtprinters.h"
#include "support/windowfit.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Keeps the order of the buttons, so comparing the result with one list checks the titles, their
// number and their order together.
QStringList tabTitles(const SettingsModal &screen) {
    QStringList titles;
    for (const SettingsTabButton *button : screen.tabButtons())
        titles.append(button->title());
    return titles;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
struct SettingsModalTest : SettingsScreenTest {};

} // namespace

TEST_F(SettingsModalTest, the_bar_shows_five_tabs_and_a_request_for_sounds_opens_general) {
    // Sounds has no button in the bar, so the request has to land on a tab that does.
    SettingsModal &screen = openSettings(SettingsTab::sounds);
    EXPECT_EQ(tabTitles(screen), (QStringList{"General", "Library", "AI & Search", "Extension", "About"}));
    EXPECT_EQ(screen.selectedTab(), SettingsTab::general);
    EXPECT_EQ(screen.headerTitle(), QStringLiteral("General"));
    // Comparing every button, not just General's, also catches a second button left selected.
    for (const SettingsTabButton *button : screen.tabButtons())
        EXPECT_EQ(button->isSelected(), button->tab() == SettingsTab::general) << button->title().toStdString();
    EXPECT_EQ(screen.size(), SettingsPanel::size);
}

TEST_F(SettingsModalTest, each_tab_opens_with_its_title_selected) {
    for (SettingsTab tab : SettingsModal::visibleTabs()) {
        SCOPED_TRACE(settingsTabTitles.text(tab).toStdString());
        // Also runs before the first tab is opened, so it has to cope with a panel that is not
        // open.
        panel->tearDown();
        SettingsModal &screen = openSettings(tab);
        EXPECT_EQ(screen.selectedTab(), tab);
        EXPECT_EQ(screen.headerTitle(), settingsTabTitles.text(tab));
        EXPECT_TRUE(screen.tabButton(tab)->isSelected());
    }
}

TEST_F(SettingsModalTest, selecting_a_tab_builds_its_page_afresh_and_drops_the_page_before) {
    SettingsModal &screen = openSettings(SettingsTab::general);
    // A QPointer turns null when its widget is destroyed, so the old page can be tested after the
    // switch without touching freed memory.
    const QPointer<QWidget> firstGeneral = screen.page();
    ASSERT_TRUE(firstGeneral);
    QTest::mouseClick(screen.tabButton(SettingsTab::library), Qt::LeftButton);
    EXPECT_EQ(screen.selectedTab(), SettingsTab::library);
    EXPECT_EQ(screen.headerTitle(), QStringLiteral("Library"));
    EXPECT_TRUE(firstGeneral.isNull()) << "the General page is gone once another tab shows";
    QTest::mouseClick(screen.tabButton(SettingsTab::general), Qt::LeftButton);
    EXPECT_TRUE(screen.page());
    EXPECT_NE(screen.page(), firstGeneral.data());
}

TEST_F(SettingsModalTest, the_close_button_and_esc_close_the_panel_and_other_keys_do_not) {
    SettingsModal &screen = openSettings(SettingsTab::general);
    // Keys arrive at the control that has the focus, the shown tab's button, and pass up to the screen.
    QWidget *focused = screen.focusProxy();
    // The screen hands its focus to the shown tab's button, so the keys below take the route a
    // user's keys would.
    ASSERT_EQ(focused, screen.tabButton(SettingsTab::general));
    // The keys that must do nothing come before Esc, while the panel is still fully open.
    QTest::keyClick(focused, Qt::Key_A);
    QTest::keyClick(focused, Qt::Key_Down);
    EXPECT_TRUE(panel->isOpen());
    QTest::keyClick(focused, Qt::Key_Escape);
    // Passes both when the panel has already gone and when it is still open but its overlay is
    // closing, so the test need not wait for the closing to end.
    EXPECT_FALSE(panel->isOpen() && !panel->overlay()->isClosing()) << "Esc starts the panel's closing";
    panel->tearDown();

    SettingsModal &reopened = openSettings(SettingsTab::library);
    QTest::mouseClick(reopened.closeButton(), Qt::LeftButton);
    EXPECT_TRUE(!panel->isOpen() || panel->overlay()->isClosing());
}

TEST_F(SettingsModalTest, a_library_setting_edited_on_the_screen_is_saved_once_for_the_open_library) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("Moodboards"), LibraryColor::blue));
    SettingsModal &screen = openSettings(SettingsTab::library);
    int saves = 0;
    notifications.observe(LibraryNotification::librarySettingsDidChange, screen.page(),
                          [&saves](const Notification &) { ++saves; });
    screen.librarySettings().edit([](LibrarySettings &settings) { settings.autoOptimizeOnImport = true; });
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(manager->librarySettings.get().autoOptimizeOnImport);
    EXPECT_TRUE(storedLibrarySettings().autoOptimizeOnImport);
    // Repeats the edit with the value already true; the count staying at 1 shows that a save
    // depends on a changed value and not on the call.
    screen.librarySettings().edit([](LibrarySettings &settings) { settings.autoOptimizeOnImport = true; });
    EXPECT_EQ(saves, 1) << "an edit that changes nothing saves nothing";
}

TEST_F(SettingsModalTest, a_screen_opened_on_one_library_never_writes_its_copy_into_the_next) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(QStringLiteral("First"), LibraryColor::blue));
    // Copied before the switch, so that the first library's stored settings can still be read at
    // the end.
    const Library first = library;
    SettingsModal &screen = openSettings(SettingsTab::library);
    // Makes the screen's copy differ from the second library's settings: ultra here, low there. A
    // stale copy written after the switch would show up as ultra in the second library.
    screen.librarySettings().edit([](LibrarySettings &settings) { settings.thumbnailQuality = ThumbnailQuality::ultra; });

    // The second library has settings of its own; it is opened while the screen stays open.
    const Library second = createLibrary(QStringLiteral("Second"));
    LibrarySettings secondSettings;
    secondSettings.enableAITagging = false;
    secondSettings.thumbnailQuality = ThumbnailQuality::low;
    // Has to be stored before the library is opened, since the switch is expected to load these
    // values.
    ASSERT_TRUE(LibraryStore::saveSettings(second, secondSettings));
    open(second);
    EXPECT_EQ(screen.librarySettings().value().thumbnailQuality, ThumbnailQuality::low) << "reloaded on the switch";

    screen.librarySettings().edit([](LibrarySettings &settings) { settings.autoOptimizeOnImport = true; });
    // Low quality and disabled AI tagging must survive and only autoOptimizeOnImport turns true,
    // so the whole struct is compared.
    LibrarySettings expected = secondSettings;
    expected.autoOptimizeOnImport = true;
    EXPECT_EQ(storedLibrarySettings(), expected) << "only the edited field changes in the second library";
    EXPECT_EQ(LibraryStore::loadSettings(first).thumbnailQuality, ThumbnailQuality::ultra);
    // The edit made after the switch must not reach the first library, which keeps only its own
    // change to ultra.
    EXPECT_FALSE(LibraryStore::loadSettings(first).autoOptimizeOnImport);
}

TEST_F(SettingsModalTest, without_an_open_library_an_edit_changes_only_the_screen) {
    SettingsModal &screen = openSettings(SettingsTab::library);
    screen.librarySettings().edit([](LibrarySettings &settings) { settings.autoOptimizeOnImport = true; });
    EXPECT_TRUE(screen.librarySettings().value().autoOptimizeOnImport);
    // The edit stays in the screen's copy; if it leaked into the manager, the next screen would
    // start from it.
    EXPECT_FALSE(manager->librarySettings.get().autoOptimizeOnImport);
    panel->tearDown();
    EXPECT_FALSE(openSettings(SettingsTab::library).librarySettings().value().autoOptimizeOnImport)
        << "the next screen starts from the manager's settings";
}

TEST_F(SettingsModalTest, the_tab_icons_are_asked_by_appearance_and_state) {
    // The name for the requested state comes first, followed by the hover and default names as
    // fallbacks. When the requested state is the default one, its name therefore stands both first
    // and last.
    EXPECT_EQ(SettingsTabButton::iconCandidates(SettingsTab::general, true, true),
              (QStringList{"dark_config_active", "dark_config_hover", "dark_config_default"}));
    EXPECT_EQ(SettingsTabButton::iconCandidates(SettingsTab::webCapture, false, false),
              (QStringList{"light_extension_default", "light_extension_hover", "light_extension_default"}));
}

TEST_F(SettingsModalTest, esc_in_a_confirmation_over_the_panel_closes_only_the_confirmation) {
    openLibrary(QStringLiteral("Kept"));
    openSettings(SettingsTab::library);
    libraryActions->confirmDeleteLibrary(library, 0);
    ModalCard *confirmation = window->modalStack().card(QStringLiteral("TarvelDeleteLibraryConfirm"));
    ASSERT_NE(confirmation, nullptr);
    // Esc is sent to whatever really holds the focus, so the test would notice if the panel behind
    // had kept it.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(confirmation->isAncestorOf(focused)) << "the confirmation holds the focus";
    QTest::keyClick(focused, Qt::Key_Escape);
    // The card may leave the stack some time after the key press, so its removal is waited for.
    ASSERT_TRUE(waitUntil([&] { return !window->modalStack().card(QStringLiteral("TarvelDeleteLibraryConfirm")); }));
    EXPECT_TRUE(panel->isOpen() && !panel->overlay()->isClosing());
    // The library is still listed, so Esc cancelled the deletion and did not confirm it.
    EXPECT_EQ(store->recentLibraries().size(), 1);
}

// The panel moves with the pointer but never so far that its close button leaves the window, even at the
// window's smallest; it first shrinks to fit that window.
TEST_F(SettingsModalTest, a_drag_keeps_the_panel_and_its_close_button_inside_the_smallest_window) {
    window->resize(window->minimumSize());
    SettingsModal &screen = openSettings(SettingsTab::general);
    // The card around the screen is what a drag moves, so its geometry is compared at the end.
    ModalCard *card = qobject_cast<ModalCard *>(screen.parentWidget());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(controlsOutsideWindow(*window, {&screen, screen.closeButton()}), QStringList());
    // The drags push far past the bottom right, the top left and the top right in turn, each
    // starting where the last one left the panel.
    for (const QPoint drag : {QPoint(2000, 1500), QPoint(-4000, -3000), QPoint(600, -900)}) {
        const QPoint grip(screen.width() / 2, 12); // on the header, clear of its controls
        QTest::mousePress(&screen, Qt::LeftButton, {}, grip);
        QTest::mouseMove(&screen, grip + drag / 2);
        QTest::mouseMove(&screen, grip + drag);
        QTest::mouseRelease(&screen, Qt::LeftButton, {}, grip + drag);
        EXPECT_EQ(controlsOutsideWindow(*window, {&screen, screen.closeButton()}), QStringList())
            << "dragged by " << drag.x() << "," << drag.y();
    }
    // In a larger window, a drag back from the edge moves the panel at once: the overshoot is not kept.
    window->resize(MainWindow::initialSize);
    // Pushes the panel far past the right edge. With, say, 200 px of room, a kept overshoot would
    // be 2800 px, and the short drag back would then show no movement.
    const QPoint grip(screen.width() / 2, 12);
    QTest::mousePress(&screen, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&screen, grip + QPoint(3000, 0));
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, grip + QPoint(3000, 0));
    // Read after the drag has ended, so the expected place follows from wherever the panel stopped
    // and not from a fixed window size.
    const QRect atEdge = card->geometry();
    QTest::mousePress(&screen, Qt::LeftButton, {}, grip);
    // One move only: positions are relative to the screen, which travels with the card, so a
    // second move to the same point would lie a further 5 px to the left.
    QTest::mouseMove(&screen, grip + QPoint(-5, 0));
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, grip + QPoint(-5, 0));
    EXPECT_EQ(card->geometry(), atEdge.translated(-5, 0));
}
