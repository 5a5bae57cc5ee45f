/*
 * Drives the About window view and the About settings tab side by side and checks that they agree
 * on update offers, links, copying, focus rings and icons. Each test gets its own configuration
 * and hand-driven clock from the fixture, whose services() hands both surfaces callbacks that
 * record opened addresses and copied texts. Changes to the configuration or the clock are made
 * after the surfaces exist, so the tests also cover how they follow them. Where drawing matters,
 * the widgets are grabbed as images and compared pixel by pixel. Appearance and the application
 * object are shared by the whole process, so tests that change them set them again before they
 * end.
 */
#include "screens/settings/aboutsettingsrow.h"
#include "screens/settings/aboutsettingstab.h"
#include "screens/settings/abouttextbutton.h"
#include "screens/settings/aboutwindowview.h"

#include "design/appearance.h"
#include "design/designsystem.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokencolors.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "services/appinfo.h"
#include "services/filelogger.h"
#include "services/remoteconfigservice.h"
#include "shell/mainwindow.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "shell/screenpresenters.h"
#include "support/keyboardwalk.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace tarvel;
using namespace std::chrono_literals;

namespace {

// The About surfaces over a remote configuration of their own, with a browser and a clipboard that note
// what they were asked.
class AboutTest : public ::testing::Test {
protected:
    // The callbacks hold this and the clock and configuration belong to the fixture, so nothing
    // built from the result may outlive the test. Both surfaces append to the same two lists,
    // which therefore show the order of clicks across them.
    AboutServices services(const QString &version = QStringLiteral("1.9")) {
        return {remoteConfig, clock, version, QStringLiteral("42"), QIcon(),
                [this](const QUrl &url) { opened.append(url); },
                [this](const QString &text) { copied.append(text); }};
    }

    // Declaration order matters: the settings and the logger take paths inside dir, the logger
    // takes clock, and remoteConfig is built from the three above it. Destruction runs backwards,
    // so the directory goes after what was given paths in it.
    QTemporaryDir dir;
    ManualClock clock;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    NotificationCenter notifications;
    FileLogger logger{dir.filePath(QStringLiteral("Logs")), clock};
    RemoteConfigService remoteConfig{{defaults, notifications, logger, QUrl(QStringLiteral("http://127.0.0.1:1/"))}};
    QList<QUrl> opened;
    QStringList copied;
};

// One row of the version table: a null latest becomes an empty optional, which is different from
// an empty string.
struct OfferCase {
    const char *latest; // nullptr: none
    const char *running;
    bool offered;
};

class AboutUpdateOfferTest : public AboutTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(AboutUpdateOfferTest, both_surfaces_offer_only_a_newer_version) {
    const OfferCase &row = GetParam();
    remoteConfig.latestVersion.set(row.latest ? std::optional(QString::fromUtf8(row.latest)) : std::nullopt);
    AboutWindowView window(services(QString::fromUtf8(row.running)), [] {});
    AboutSettingsTab tab(services(QString::fromUtf8(row.running)));
    // The surfaces are never shown here, so isVisible() would be false for their children in any
    // case. isHidden() tells only whether the child itself was hidden, which is the decision under
    // test.
    EXPECT_EQ(!window.updateButton()->isHidden(), row.offered);
    EXPECT_EQ(!tab.updateCard()->isHidden(), row.offered);
    if (row.offered) {
        const QString latest = QString::fromUtf8(row.latest);
        // For the row 1.10 over 1.9 the button reads "v1.10 available — Download" and the card
        // "v1.9 → v1.10".
        EXPECT_EQ(window.updateButton()->title(), "v" + latest + " available — Download");
        EXPECT_EQ(tab.updateVersions()->text(), "v" + QString::fromUtf8(row.running) + " → v" + latest);
    }
}

// Versions compare number by number: 1.10 beats 1.9, though as text it would sort below it, and
// 1.4.0 equals 1.4. A running version of "unknown" ranks like zero, so 1.0 is offered over it and
// 0.0 is not. A latest version without numbers, "beta", is not offered over 1.0.
INSTANTIATE_TEST_SUITE_P(Versions, AboutUpdateOfferTest,
                         ::testing::Values(OfferCase{nullptr, "1.4", false}, OfferCase{"1.4", "1.4", false},
                                           OfferCase{"1.4.0", "1.4", false}, OfferCase{"1.10", "1.9", true},
                                           OfferCase{"1.0", "unknown", true}, OfferCase{"0.0", "unknown", false},
                                           OfferCase{"beta", "1.0", false}));

TEST_F(AboutTest, the_offer_follows_the_remote_configuration_and_opens_only_https) {
    AboutWindowView window(services(), [] {});
    AboutSettingsTab tab(services());
    EXPECT_TRUE(tab.updateCard()->isHidden());
    // Set after both surfaces were built and found without an offer, so they have to react to the
    // change and not just read the value once.
    remoteConfig.latestVersion.set(QStringLiteral("2.0"));
    EXPECT_FALSE(window.updateButton()->isHidden());
    EXPECT_FALSE(tab.updateCard()->isHidden());

    // Without an address, or with one that is not https, the offer stays and opens nothing.
    QTest::mouseClick(tab.downloadButton(), Qt::LeftButton);
    remoteConfig.updateUrl.set(QStringLiteral("http://tarvel.app/download"));
    QTest::mouseClick(tab.downloadButton(), Qt::LeftButton);
    QTest::mouseClick(window.updateButton(), Qt::LeftButton);
    // Three clicks so far, one without an address and two with the http one, and none reached the
    // browser callback.
    EXPECT_TRUE(opened.isEmpty());
    remoteConfig.updateUrl.set(QStringLiteral("https://tarvel.app/download"));
    QTest::mouseClick(tab.downloadButton(), Qt::LeftButton);
    QTest::mouseClick(window.updateButton(), Qt::LeftButton);
    EXPECT_EQ(opened, (QList<QUrl>(2, QUrl(QStringLiteral("https://tarvel.app/download")))));
}

TEST_F(AboutTest, the_links_open_the_makers_pages) {
    AboutWindowView window(services(), [] {});
    AboutSettingsTab tab(services());
    window.show();
    tab.show();
    QTest::mouseClick(window.xLink(), Qt::LeftButton);
    QTest::mouseClick(window.gitHubLink(), Qt::LeftButton);
    QTest::mouseClick(tab.xRow(), Qt::LeftButton);
    QTest::mouseClick(tab.gitHubRow(), Qt::LeftButton);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(opened, (QList<QUrl>{MakerContact::xProfile, MakerContact::gitHubProfile, MakerContact::xProfile,
                                    MakerContact::gitHubProfile}));
    EXPECT_TRUE(copied.isEmpty());
}

// Timeline: both are clicked at 0 ms, the window's button again at 1500 ms, and at 2000 ms both
// marks are gone. At 3500 ms, two seconds after the second click, the title still has to read
// "Email".
TEST_F(AboutTest, a_copy_is_marked_for_two_seconds_from_its_own_click) {
    AboutWindowView window(services(), [] {});
    AboutSettingsTab tab(services());
    window.show();
    tab.show();
    QTest::mouseClick(window.emailButton(), Qt::LeftButton);
    QTest::mouseClick(tab.emailRow(), Qt::LeftButton);
    EXPECT_EQ(copied, QStringList(2, MakerContact::email));
    EXPECT_EQ(window.emailButton()->title(), QStringLiteral("Copied!"));
    EXPECT_TRUE(window.emailButton()->showsCheckmark());
    EXPECT_TRUE(tab.emailRow()->isCopied());
    // The row stays hovered from here on. Its underline is held back while the copied mark shows
    // and has to return when the mark goes, without a new hover.
    tab.emailRow()->setHovered(true);
    EXPECT_FALSE(tab.emailRow()->isSubtitleUnderlined());

    clock.advance(1500ms);
    QTest::mouseClick(window.emailButton(), Qt::LeftButton); // marked again, but the first reset stands
    clock.advance(500ms);
    EXPECT_EQ(window.emailButton()->title(), QStringLiteral("Email"));
    EXPECT_FALSE(window.emailButton()->showsCheckmark());
    EXPECT_FALSE(tab.emailRow()->isCopied());
    EXPECT_TRUE(tab.emailRow()->isSubtitleUnderlined());
    clock.advance(1500ms);
    EXPECT_EQ(window.emailButton()->title(), QStringLiteral("Email"));
}

// Tab rings each link of the window and the tab around its text, never over it: the text reads the same
// with the ring as without. And the tab's rows leave as much room between the ring and their texts as the
// window's links do (the ring lay against "X (Twitter)" and "@tarvelapp").
TEST_F(AboutTest, the_focus_ring_of_a_link_goes_round_its_text) {
    // Both surfaces are children of one page, so a single active window can give each link the
    // focus, and the filled background gives one plain colour to tell drawing from. The page owns
    // them and deletes them.
    QWidget page;
    page.setAutoFillBackground(true);
    auto *window = new AboutWindowView(services(), [] {}, &page);
    auto *tab = new AboutSettingsTab(services(), &page);
    window->setGeometry(0, 0, AboutWindowView::windowWidth, 520);
    tab->setGeometry(AboutWindowView::windowWidth + 24, 0, 484, 520);
    // 532 is the gap of 24, the tab's 484 and a margin of 24 to its right.
    page.resize(AboutWindowView::windowWidth + 532, 520);
    page.show();
    page.activateWindow();
    // A widget gets the keyboard focus only in an active window, so without this the rings could
    // not appear.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // The order counts: the gaps below are read by position, the window's three links first and
    // the tab's three rows after them.
    const QList<QWidget *> links{window->xLink(), window->gitHubLink(), window->emailButton(),
                                 tab->xRow(),     tab->gitHubRow(),   tab->emailRow()};
    QList<int> gaps;
    for (QWidget *link : links) {
        SCOPED_TRACE(link->metaObject()->className());
        ASSERT_TRUE(test::tabTo(link));
        test::saveScreenshot(page.grab().toImage(), QStringLiteral("about-ring-%1").arg(links.indexOf(link)));
        // The page is grabbed, not the link, so that the background behind the link is in the
        // picture too. The same rectangle serves both grabs, which keeps their pixels comparable.
        const QRect place(link->mapTo(&page, QPoint()), link->size());
        const QImage ringed = page.grab(place).toImage();
        link->clearFocus();
        const QImage plain = page.grab(place).toImage();
        ASSERT_NE(ringed, plain) << "no ring shows";
        // What the link draws: every pixel of the plain picture unlike its corner, the page behind it.
        const QColor behind = plain.pixelColor(0, 0);
        // Starts null, and uniting a null rectangle with another gives the other, so it grows to
        // the bounding box of the drawn pixels.
        QRect drawn;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixelColor(x, y) != behind)
                    drawn |= QRect(x, y, 1, 1);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(ringed.copy(drawn), plain.copy(drawn)) << "the ring covers what the link draws";
        // The clear pixels between the ring and what the link draws, beside it, at the closest.
        int gap = std::numeric_limits<int>::max();
        // A pixel that differs between the pictures belongs to the ring. With the drawing starting
        // at x = 10 and a ring pixel at x = 7, the distance is 3 and the gap 2, the clear pixels 8
        // and 9. Only the rows the drawing covers are scanned, so the ring's parts above and below
        // it do not count.
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = 0; x < ringed.width(); ++x)
                if (ringed.pixelColor(x, y) != plain.pixelColor(x, y) && (x < drawn.left() || x > drawn.right()))
                    gap = std::min(gap, std::max(drawn.left() - x, x - drawn.right()) - 1);
        gaps.append(gap);
    }
    // The tightest of the window's links is the measure each tab row has to reach.
    const int windowGap = *std::min_element(gaps.begin(), gaps.begin() + 3);
    for (qsizetype row = 3; row < gaps.size(); ++row)
        EXPECT_GE(gaps[row], windowGap) << links[row]->accessibleName().toStdString() << " row: the ring lies against its text";
    // The comparison alone would pass if all the gaps were zero, so the measure itself needs a
    // floor.
    EXPECT_GE(windowGap, 2);
}

// The same row is asked before and after the switch, so names fixed at construction would fail the
// second check.
TEST_F(AboutTest, the_email_row_asks_for_the_icons_of_the_current_scheme) {
    AboutSettingsTab tab(services());
    Appearance::shared().setMode(AppearanceMode::dark);
    EXPECT_EQ(tab.emailRow()->copyIconNames(),
              (QStringList{QStringLiteral("dark_copy_default"), QStringLiteral("dark_success_default")}));
    Appearance::shared().setMode(AppearanceMode::light);
    EXPECT_EQ(tab.emailRow()->copyIconNames(),
              (QStringList{QStringLiteral("light_copy_default"), QStringLiteral("light_success_default")}));
}

// The window as the menu's "About Tarvel" presents it: 380 wide whatever the version says, once at a time,
// closed by its close button. Pictures of it and of the tab are saved for a person to look at.
TEST_F(AboutTest, the_window_presents_once_closes_by_its_button_and_draws_in_light_and_dark) {
    remoteConfig.latestVersion.set(QStringLiteral("2.0"));
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Fades run on this clock, so a card is fully drawn only after the fade's duration has
        // been advanced by hand.
        test::ManualAnimationClock animations;
        MainWindow window({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
        window.setSidebarView(new QLabel(QStringLiteral("sidebar")));
        window.setContentView(new QLabel(QStringLiteral("content")));
        window.resize(900, 640);
        window.show();
        ScreenPresenters presenters(window.modalStack());
        int built = 0;
        // Counts the views built: the second request comes while the first card is open and must
        // not build another.
        presenters.setAboutScreen([&](std::function<void()> dismiss, const QString &) {
            ++built;
            return new AboutWindowView(services(QStringLiteral("1.9.0-a-very-long-build-name")), dismiss);
        });
        presenters.showAboutWindow();
        presenters.showAboutWindow();
        EXPECT_EQ(built, 1);
        animations.advance(ModalOverlay::fadeInDuration);
        auto *view = qobject_cast<AboutWindowView *>(
            window.modalStack().card(ScreenPresenters::aboutIdentifier)->content());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->width(), AboutWindowView::windowWidth);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        test::saveScreenshot(window.grab().toImage(), QStringLiteral("about-window-") + scheme);

        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(532, 520);
        auto *tab = new AboutSettingsTab(services(), &page);
        tab->setGeometry(24, 24, 484, 472);
        page.show();
        test::saveScreenshot(page.grab().toImage(), QStringLiteral("about-tab-") + scheme);

        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        // The card may leave the stack after the click has returned, so its absence is waited for.
        EXPECT_TRUE(test::waitUntil([&] { return !window.modalStack().contains(ScreenPresenters::aboutIdentifier); }));

        // Esc, pressed in the window, closes it as its button does.
        presenters.showAboutWindow();
        animations.advance(ModalOverlay::fadeInDuration);
        ASSERT_TRUE(window.modalStack().contains(ScreenPresenters::aboutIdentifier));
        // Sent to the native window and not to the view, so the key takes the path a real press
        // does.
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return !window.modalStack().contains(ScreenPresenters::aboutIdentifier); }));
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

// The application's own services show its icon (the one every window carries) and name the build the
// program came from: "Version 0.1.0 (unknown)" never shows.
TEST_F(AboutTest, the_application_shows_its_icon_and_names_its_build) {
    // The build checked below has to be found without this property, so a value left on the
    // application object stops the test.
    ASSERT_FALSE(qApp->property("tarvelBuild").isValid());
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // Has to come before the services are made and before a widget is asked: a widget without an
    // icon of its own reports the application's.
    installApplicationIcon();
    const AboutServices application = AboutServices::application();
    ASSERT_FALSE(application.applicationIcon.isNull());
    EXPECT_FALSE(application.applicationIcon.pixmap(64, 64).toImage().isNull());
    EXPECT_FALSE(QWidget().windowIcon().isNull());
    EXPECT_FALSE(application.build.isEmpty());
    EXPECT_FALSE(application.versionLine().contains(QStringLiteral("unknown"))) << application.versionLine().toStdString();
    QCoreApplication::setApplicationVersion(QString());
}

} // namespace
