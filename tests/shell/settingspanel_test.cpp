/*
 * Opens a settings panel in a real main window and checks when it builds a screen, where it sits,
 * how it closes and what its callbacks reach. The fixture records every request its panel makes
 * for a screen, so the length of that list tells how many screens were built. Fades move only when
 * the test advances the animation clock, so a close with a fade leaves the panel open until the
 * fade has been run out. The last two tests do without the fixture: one needs a panel that was
 * given no screen, the other a fresh window for each appearance.
 */
#include "shell/mainwindow.h"
#include "shell/modalbackdrop.h"
#include "shell/modalcard.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "shell/settingspanel.h"
#include "design/appearance.h"
#include "design/designtokenstore.h"
#include "design/look.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "settings/settingsnotification.h"
#include "support/manualanimationclock.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace tarvel;

namespace {

// A stand-in for the settings screen: its tab as a title and a button that closes through the request.
QWidget *testSettingsScreen(const SettingsScreenRequest &request) {
    // Made without a parent: whoever asked for the screen has to put it into a widget tree.
    auto *screen = new QWidget;
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(settingsTabTitles.text(request.tab))));
    layout->addStretch();
    auto *close = new QPushButton(QStringLiteral("Close"));
    // The connection keeps its own copy of the close callback, so it outlives the request
    // reference. With the screen as its context it ends when the screen is destroyed.
    QObject::connect(close, &QPushButton::clicked, screen, request.close);
    layout->addWidget(close, 0, Qt::AlignRight);
    return screen;
}

// Members are declared in the order they depend on each other: the window uses the clock and the
// notifications, the panel uses the window's modal stack. Destruction runs the other way, so the
// panel goes before the window it is shown in.
struct SettingsPanelTest : ::testing::Test {
    SettingsPanelTest() {
        window.resize(1200, 800);
        window.show();
        // Qt reports a focus widget only while one of the application's windows is active, and the
        // backdrop test reads it.
        QApplication::setActiveWindow(&window);
        // The request is stored before the screen is built. Tests later call the callbacks of the
        // stored copy directly, without going through a button.
        panel.setScreen([this](const SettingsScreenRequest &request) {
            requests.append(request);
            return testSettingsScreen(request);
        });
    }

    ModalStack &modals() { return window.modalStack(); }
    // Null while the panel has no overlay, so tests that use the card open the panel first.
    ModalCard *card() { return panel.overlay() ? panel.overlay()->card() : nullptr; }
    // Runs a fade in or out to its end.
    void finishFade() { animations.advance(std::max(ModalOverlay::fadeInDuration, ModalOverlay::fadeOutDuration)); }

    // Declared first, so it is there before the window and the panel are built and outlives both.
    // Nobody is handed it, yet advancing it is what moves the fades.
    test::ManualAnimationClock animations;
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window{{clock, notifications, [] { return LibraryReadiness{}; }}};
    // The panel reads this through a callback, so a test can change it between two openings.
    LibrarySettings librarySettings;
    QList<Library> editRequests;
    // The dependencies go by position. The fourth records edit requests and the last supplies the
    // library settings; those left empty are handlers the panel has to do without, the one for
    // creating a library among them.
    SettingsPanel panel{{modals(), notifications, {}, [this](const Library &library) { editRequests.append(library); },
                         {}, [this] { return librarySettings; }}};
    QList<SettingsScreenRequest> requests;
};

} // namespace

TEST_F(SettingsPanelTest, a_request_for_the_sounds_tab_opens_general) {
    panel.show(SettingsTab::sounds);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().tab, SettingsTab::general);
    EXPECT_TRUE(panel.isOpen());
}

// The second call is dropped whole: the web capture tab is neither shown nor remembered.
TEST_F(SettingsPanelTest, asking_again_while_open_keeps_the_tab_and_builds_no_second_screen) {
    panel.show(SettingsTab::general);
    panel.show(SettingsTab::webCapture);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().tab, SettingsTab::general);
    EXPECT_EQ(window.findChildren<ModalCard *>().size(), 1);
}

TEST_F(SettingsPanelTest, the_panel_is_centred_on_the_window_over_a_backdrop_that_dims_all_of_it) {
    panel.show(SettingsTab::library);
    finishFade();
    // Worked out in the layer's coordinates, the ones the card's rectangle and the backdrop's
    // geometry are compared in.
    QRect expected(QPoint(0, 0), SettingsPanel::size);
    expected.moveCenter(modals().layer()->rect().center());
    EXPECT_EQ(card()->panelRect(), expected);
    EXPECT_EQ(card()->identifier(), SettingsPanel::identifier);
    const ModalBackdrop *backdrop = panel.overlay()->backdrop();
    EXPECT_EQ(backdrop->geometry(), modals().layer()->rect());
    EXPECT_EQ(backdrop->color(), ModalBackdrop::dimColor(modals().isDarkAppearance()));
    // While no modal is over it, keys are meant for the settings screen.
    EXPECT_EQ(modals().keyIdentifier(), SettingsPanel::identifier);
}

TEST_F(SettingsPanelTest, a_click_on_the_backdrop_refocuses_the_panel_and_leaves_it_open) {
    panel.show(SettingsTab::general);
    finishFade();
    // A control outside the card takes the focus first. Without it the focus could already be in
    // the card, and the check at the end would prove nothing about the click.
    auto *below = new QPushButton(QStringLiteral("below"), modals().layer());
    below->setFocus();
    QTest::mouseClick(panel.overlay()->backdrop(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(panel.isOpen());
    // A widget does not count as its own ancestor, so focus on the card itself needs the second
    // half.
    EXPECT_TRUE(card()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == card());
}

TEST_F(SettingsPanelTest, after_an_animated_close_the_next_opening_builds_a_new_screen_with_the_current_library_settings) {
    librarySettings.enableAITagging = false;
    panel.show(SettingsTab::ai);
    // Close is the only button on the test screen, so the search by type finds it. Its click runs
    // the request's close callback, which starts a fade.
    QTest::mouseClick(panel.screen()->findChild<QPushButton *>(), Qt::LeftButton);
    EXPECT_TRUE(panel.isOpen()) << "fading out";
    finishFade();
    EXPECT_FALSE(panel.isOpen());
    EXPECT_EQ(modals().baseOverlay(), nullptr);
    // Qt destroys widgets released with deleteLater only when the deferred delete is delivered. No
    // event loop runs here, so the test delivers it by hand before it counts the cards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<ModalCard *>().isEmpty());

    // Changed between the two openings: the second request must carry true while the first still
    // holds false, so each request has its own copy, taken when the panel opened.
    librarySettings.enableAITagging = true;
    panel.show(SettingsTab::about);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().tab, SettingsTab::about);
    EXPECT_TRUE(requests.last().librarySettings.enableAITagging);
    EXPECT_FALSE(requests.first().librarySettings.enableAITagging);
}

TEST_F(SettingsPanelTest, asking_while_it_fades_out_brings_it_to_the_front_and_it_still_goes) {
    panel.show(SettingsTab::general);
    finishFade();
    panel.close(true);
    // The fade out is under way, so the panel still counts as open: no second screen is built, and
    // the call does not cancel the close.
    panel.show(SettingsTab::library);
    EXPECT_EQ(requests.size(), 1);
    finishFade();
    EXPECT_FALSE(panel.isOpen());
}

TEST_F(SettingsPanelTest, the_sidebar_cards_open_their_tabs) {
    notifications.post(SettingsNotification::openWebCaptureSettings);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.last().tab, SettingsTab::webCapture);
    // Closes without a fade. The panel is gone at once, so the next notification opens it anew
    // with its own tab; were it still open, the old tab would stay.
    panel.close(false);
    notifications.post(SettingsNotification::openAISettings);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().tab, SettingsTab::ai);
}

TEST_F(SettingsPanelTest, modals_opened_over_the_panel_stay_when_it_closes) {
    panel.show(SettingsTab::library);
    auto *question = new QLabel(QStringLiteral("Delete library?"));
    modals().present(QStringLiteral("TarvelDeleteLibraryConfirm"), question, ModalSize::fitted(400), false);
    // The question's card is a child of the layer, not of the panel's card, so removing the panel
    // does not take it along.
    EXPECT_EQ(modals().card(QStringLiteral("TarvelDeleteLibraryConfirm"))->parentWidget(), modals().layer());
    EXPECT_EQ(modals().keyIdentifier(), QStringLiteral("TarvelDeleteLibraryConfirm"));

    panel.close(false);
    EXPECT_EQ(modals().identifiers(), QStringList{QStringLiteral("TarvelDeleteLibraryConfirm")});
    EXPECT_EQ(modals().keyIdentifier(), QStringLiteral("TarvelDeleteLibraryConfirm"));
}

TEST_F(SettingsPanelTest, the_library_requests_reach_the_window_and_do_nothing_once_the_panel_is_gone) {
    panel.show(SettingsTab::library);
    Library library;
    library.name = QStringLiteral("Moodboards");
    requests.first().requestEditLibrary(library);
    ASSERT_EQ(editRequests.size(), 1);
    EXPECT_EQ(editRequests.first().name, QStringLiteral("Moodboards"));
    // No create handler was given: nothing happens.
    requests.first().requestCreateLibrary();

    // Closures the screen still holds after its panel is gone do nothing.
    panel.close(false);
    // A second panel, held by pointer so that the test can destroy it while a copy of its request
    // lives on.
    auto shortLived = std::make_unique<SettingsPanel>(SettingsPanel::Dependencies{
        modals(), notifications, {}, [this](const Library &l) { editRequests.append(l); }, {}, {}});
    shortLived->setScreen([this](const SettingsScreenRequest &request) {
        requests.append(request);
        return testSettingsScreen(request);
    });
    shortLived->show(SettingsTab::general);
    const SettingsScreenRequest orphaned = requests.last();
    shortLived.reset();
    orphaned.close();
    orphaned.requestEditLibrary(library);
    // Still the one entry from the first panel: the edit request made after the reset reached no
    // handler.
    EXPECT_EQ(editRequests.size(), 1);
}

// With no screen set, neither a direct call nor a notification opens the panel, and closing it
// while it is shut changes nothing.
TEST(SettingsPanelWithoutScreen, never_opens) {
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
    SettingsPanel panel({window.modalStack(), notifications, {}, {}, {}, {}});
    EXPECT_FALSE(panel.hasScreen());
    panel.show(SettingsTab::general);
    notifications.post(SettingsNotification::openAISettings);
    EXPECT_FALSE(panel.isOpen());
    panel.close(true);
    EXPECT_FALSE(panel.isOpen());
}

// Draws the window with the settings panel open, light and dark: the panel's card shows the palette's
// window colour and every label whole. The pictures are saved for a person to look at.
TEST(SettingsPanelLook, draws_over_the_window_in_light_and_dark) {
    // Each round builds its own clocks, window and panel, so nothing of the light picture carries
    // over into the dark one.
    for (const bool dark : {false, true}) {
        test::ManualAnimationClock animations;
        ManualClock clock;
        NotificationCenter notifications;
        MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
        // The application's own palette, from the design tokens.
        const QPalette palette = Appearance::palette(Look{dark, AppAccentColor::defaultColor, &DesignTokenStore::shared()});
        window.setPalette(palette);
        window.setSidebarView(new QLabel(QStringLiteral("sidebar")));
        window.setContentView(new QLabel(QStringLiteral("content")));
        window.resize(1200, 800);
        window.show();
        SettingsPanel panel({window.modalStack(), notifications, {}, {}, {}, {}});
        panel.setScreen(testSettingsScreen);
        panel.show(SettingsTab::general);
        // The picture is taken after the fade in has ended; during it the card's colours would
        // still be mixed with what lies below.
        animations.advance(ModalOverlay::fadeInDuration);

        const QImage image = window.grab().toImage();
        ASSERT_NE(panel.overlay(), nullptr);
        EXPECT_TRUE(test::cardLooksRight(image, window, panel.overlay()->card(), palette.color(QPalette::Window)))
            << (dark ? "in dark" : "in light");
        test::saveScreenshot(image, dark ? QStringLiteral("settings-panel-dark") : QStringLiteral("settings-panel-light"));
    }
}
