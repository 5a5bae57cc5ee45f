// The first run in the assembled main window: no library to reopen, the welcome screen's own controls
// make one, and the window shows it at once.

#include "browser/content/browserwindowfixture.h"

#include "browser/content/contentreloadpipeline.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/librarysetupoverlay.h"
#include "browser/grid/assetgridview.h"
#include "design/appearance.h"
#include "design/tarvelbutton.h"
#include "design/tarveltextfield.h"
#include "platform/notificationcenter.h"
#include "screens/onboarding/onboardinglibrarysetupview.h"
#include "shell/libraryactions.h"
#include "shell/mainwindow.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class FirstLibraryWindow : public BrowserWindowTest {
protected:
    // A fresh profile: a registry with no library, and a manager that never opened one.
    void SetUp() override {
        makeRegistry();
        makeManager({}, &NotificationCenter::defaultCenter());
        loader = std::make_unique<ThumbnailLoader>(cache);
        settings.extensionBannerDismissed.set(true);
        noLibraryToReopen = true;
        // As the application builds the screen: the library it makes opens as every other does.
        librarySetupScreenFactory = [this](std::function<void(const Library &)>) {
            OnboardingLibrarySetupView::Choosers choosers;
            choosers.chooseFolder = [this](QWidget *, const QString &, const QString &startFolder) {
                chooserStarts.append(startFolder);
                return std::exchange(chooserAnswer, std::nullopt);
            };
            choosers.defaultLocation = root.filePath(QStringLiteral("Documents/Tarvel Libraries"));
            return new OnboardingLibrarySetupView(
                *store, choosers, [this](const Library &made) { libraryActions->openLibraryInTask(made); });
        };
    }

    OnboardingLibrarySetupView &welcome() const {
        LibrarySetupOverlay *overlay = content().librarySetupOverlay();
        auto *screen = overlay ? overlay->findChild<OnboardingLibrarySetupView *>() : nullptr;
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // The window shown and active, and the welcome screen's name field with the keyboard, as at start-up.
    void showWelcome() {
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitUntil([this] { return welcome().nameField()->lineEdit()->hasFocus(); }));
    }

    QStringList chooserStarts;         // where each folder chooser was asked to open
    std::optional<QUrl> chooserAnswer; // what the next one answers; none cancels

    // Lets time pass on the manual clock, for the fades, the sidebar's slide and the reloads, until
    // `condition` holds.
    bool settlesTo(const std::function<bool()> &condition) {
        return waitUntil([&] {
            clock.advance(50ms);
            return condition();
        });
    }
};

// How the user asks for the library: Return in the name field, or a click on Create Library.
enum class CreateWay { returnKey, createButton };

class FirstLibraryCreated : public FirstLibraryWindow, public testing::WithParamInterface<CreateWay> {};

TEST_P(FirstLibraryCreated, shows_the_empty_library_state_with_its_import_button_at_once) {
    ASSERT_NO_FATAL_FAILURE(showWelcome());
    OnboardingLibrarySetupView &screen = welcome();
    QLineEdit &name = *screen.nameField()->lineEdit();
    QTest::keyClicks(&name, QStringLiteral("Moodboards"));
    if (GetParam() == CreateWay::returnKey)
        QTest::keyClick(&name, Qt::Key_Return);
    else
        click(*screen.createButton());

    // The open and the pass over the empty library take less than a frame: they end before the sidebar's
    // first frame of sliding in, as in the application.
    ASSERT_TRUE(
        waitUntil([this] { return manager->isLoaded.get() && !content().reloadPipeline().isBusy(); }));
    ASSERT_TRUE(settlesTo([this] {
        return manager->isLoaded.get() && !manager->isOpeningLibrary.get() &&
               !content().librarySetupOverlay();
    }));
    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Moodboards"));
    ASSERT_TRUE(settlesTo([this] { return grid().isShowingEmptyState(); })) << "the grid stays blank";
    EXPECT_EQ(grid().emptyStateTitle(), QStringLiteral("Your library is empty"));
    EXPECT_TRUE(grid().isEmptyStateActionShown()) << "the Import button";
    EXPECT_TRUE(grid().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, FirstLibraryCreated,
                         testing::Values(CreateWay::returnKey, CreateWay::createButton),
                         [](const testing::TestParamInfo<CreateWay> &info) {
                             return std::string(info.param == CreateWay::returnKey
                                                    ? "return_in_the_name_field"
                                                    : "create_library_button");
                         });

// The welcome card by the keyboard alone: each control Tab reaches in it shows its ring, the name field
// too, and "Change…" and "Open Existing Library…" open the folder chooser in the location the card shows.
TEST_F(FirstLibraryWindow, the_welcome_card_rings_every_stop_and_opens_its_choosers_at_the_shown_location) {
    ASSERT_NO_FATAL_FAILURE(showWelcome());
    OnboardingLibrarySetupView &screen = welcome();
    QLineEdit &name = *screen.nameField()->lineEdit();

    QList<QWidget *> unseen;
    const QList<QWidget *> stops = tabCycle(60, [&](QWidget *stop) {
        if (screen.isAncestorOf(stop) && !ringIsVisible(stop))
            unseen.append(stop);
    });
    EXPECT_TRUE(stops.contains(&name));
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << describe(unseen);
    ASSERT_TRUE(tabTo(&name));
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        saveScreenshot(window->grab().toImage(), mode == AppearanceMode::dark
                                                     ? QStringLiteral("welcome-name-ring-dark")
                                                     : QStringLiteral("welcome-name-ring-light"));
    }

    const QString shown = screen.location();
    ASSERT_TRUE(tabTo(screen.changeLocationButton()));
    const QString elsewhere = root.filePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(elsewhere);
    chooserAnswer = QUrl::fromLocalFile(elsewhere);
    pressOnFocus(Qt::Key_Space);
    ASSERT_EQ(chooserStarts, QStringList{shown}) << "Change… opens at the location shown";
    ASSERT_EQ(screen.location(), elsewhere);
    ASSERT_TRUE(tabTo(screen.openButton()));
    pressOnFocus(Qt::Key_Space);
    EXPECT_EQ(chooserStarts, (QStringList{shown, elsewhere})) << "and so does Open Existing Library…";
}

// "Create Library" before a name is typed, in the window at its smallest: its label reads at 3:1 at least
// on its quiet fill in both looks (1.7:1 in the dark one before), and it stays plainly unlike the enabled
// button the first typed letter makes of it.
TEST_F(FirstLibraryWindow, the_disabled_create_button_is_readable_and_unlike_the_enabled_one_in_both_looks) {
    ASSERT_NO_FATAL_FAILURE(showWelcome());
    window->resize(800, 600);
    OnboardingLibrarySetupView &screen = welcome();
    TarvelButton &create = *screen.createButton();
    ASSERT_TRUE(settlesTo([&] { return create.isVisible() && !create.isEnabled(); }));
    const auto look = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect at(create.mapTo(window.get(), QPoint()), create.size());
        // Clear of the rounded ends, where the fill meets the card.
        return fillAndLabel(window->grab().toImage(), at.adjusted(at.height() / 2, 3, -at.height() / 2, -3));
    };
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        const char *name = mode == AppearanceMode::dark ? "dark" : "light";
        SCOPED_TRACE(name);
        Appearance::shared().setMode(mode);
        ASSERT_FALSE(create.isEnabled());
        const FillAndLabel disabled = look();
        saveScreenshot(window->grab().toImage(), QStringLiteral("welcome-create-disabled-%1").arg(name));
        EXPECT_GE(disabled.contrast(), 3.0) << "label " << disabled.label.name().toStdString() << " on "
                                            << disabled.fill.name().toStdString();

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("R"));
        ASSERT_TRUE(create.isEnabled());
        const FillAndLabel enabled = look();
        EXPECT_GT(contrastRatio(enabled.fill, disabled.fill), 2.0) << "the fill says which it is";
        EXPECT_GT(enabled.contrast(), disabled.contrast());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    }
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
} // namespace tarvel::test
