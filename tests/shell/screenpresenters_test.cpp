/*
 * Checks how the duplicates, about and prompt playground screens reach a main window's modal
 * stack. One factory serves all three: it notes the identifier it is called with, keeps the
 * dismiss callback and returns a simple widget, so the tests can count what was built and close a
 * screen from within. A last test leaves the factories unset and expects the show calls to do
 * nothing.
 */
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "shell/screenpresenters.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

struct ScreenPresentersTest : ::testing::Test {
    ScreenPresentersTest() {
        window.resize(1200, 800);
        window.show();
        // Appends to both lists in the same call, so built[i] and dismissals[i] belong to the same
        // screen, in the order of building.
        const auto factory = [this](std::function<void()> dismiss, const QString &modalIdentifier) {
            built.append(modalIdentifier);
            dismissals.append(std::move(dismiss));
            auto *screen = new QWidget;
            auto *layout = new QVBoxLayout(screen);
            layout->addWidget(new QLabel(modalIdentifier));
            auto *body = new QWidget;
            // Gives the content a known least height, against which the fitted about card is
            // measured.
            body->setFixedHeight(240);
            layout->addWidget(body);
            return screen;
        };
        presenters.setDuplicatesScreen(factory);
        presenters.setAboutScreen(factory);
        presenters.setPromptPlaygroundScreen(factory);
    }

    // The identifier must be on the stack, as the card is used without a check.
    QSize cardSize(const QString &identifier) { return window.modalStack().card(identifier)->panelRect().size(); }

    // The order of these members matters: the window is built from the clock and the notification
    // centre, and the presenters from the window's stack, so each has to be constructed before its
    // user and destroyed after it.
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window{{clock, notifications, [] { return LibraryReadiness{}; }}};
    ScreenPresenters presenters{window.modalStack()};
    QStringList built;
    QList<std::function<void()>> dismissals;
};

} // namespace

TEST_F(ScreenPresentersTest, each_tool_screen_gets_its_identifier_and_size) {
    presenters.showDuplicatesModal();
    EXPECT_EQ(cardSize(ScreenPresenters::duplicatesIdentifier), QSize(680, 500));
    presenters.showPromptPlayground();
    EXPECT_EQ(cardSize(ScreenPresenters::promptPlaygroundIdentifier), QSize(1040, 680));
    presenters.showAboutWindow();
    // The height is tested as a range because the label and the layout's margins add to the 240 of
    // the body by an amount that depends on font and style.
    const QSize about = cardSize(ScreenPresenters::aboutIdentifier);
    EXPECT_EQ(about.width(), 380);
    EXPECT_GE(about.height(), 240) << "as high as its content";
    EXPECT_LT(about.height(), 400);
    EXPECT_EQ(built, (QStringList{ScreenPresenters::duplicatesIdentifier, ScreenPresenters::promptPlaygroundIdentifier,
                                  ScreenPresenters::aboutIdentifier}));
    for (const QString &identifier : built)
        EXPECT_TRUE(window.modalStack().card(identifier)->isMovable());
}

TEST_F(ScreenPresentersTest, presenting_the_duplicates_screen_twice_keeps_one_and_builds_one) {
    presenters.showDuplicatesModal();
    presenters.showDuplicatesModal();
    EXPECT_EQ(window.modalStack().identifiers(), QStringList{ScreenPresenters::duplicatesIdentifier});
    // The stack alone would also keep one card, by dropping a second screen. A count of one build
    // shows that the presenter does not even call the factory again.
    EXPECT_EQ(built.size(), 1);
    EXPECT_EQ(window.findChildren<ModalCard *>().size(), 1);
}

TEST_F(ScreenPresentersTest, a_screen_closes_itself_through_its_dismiss_and_only_when_on_top) {
    presenters.showAboutWindow();
    presenters.showDuplicatesModal();
    dismissals.first()(); // the about screen lies below the duplicates: nothing happens
    EXPECT_EQ(window.modalStack().identifiers().size(), 2);
    dismissals.last()();
    EXPECT_EQ(window.modalStack().identifiers(), QStringList{ScreenPresenters::aboutIdentifier});
    // The same callback that did nothing while its screen was covered works now that the screen is
    // on top, so an ignored call must not use it up.
    dismissals.first()();
    EXPECT_TRUE(window.modalStack().isEmpty());
}

TEST(ScreenPresentersWithoutScreens, present_nothing) {
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
    ScreenPresenters presenters(window.modalStack());
    EXPECT_FALSE(presenters.hasDuplicatesScreen() || presenters.hasAboutScreen() || presenters.hasPromptPlaygroundScreen());
    // Each call must notice the unset factory and return; invoking an empty std::function would
    // throw.
    presenters.showDuplicatesModal();
    presenters.showAboutWindow();
    presenters.showPromptPlayground();
    EXPECT_TRUE(window.modalStack().isEmpty());
}
