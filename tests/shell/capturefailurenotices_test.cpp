// The notices of captures the inbox gave up, on the window: one for each capture, naming its page, with the
// focus on its OK, which Return presses; a second capture's notice waits behind the first.
#include "shell/capturefailurenotices.h"

#include "design/appearance.h"
#include "design/tokencolors.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/captureinboxservice.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/manualanimationclock.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace tarvel::test {
namespace {

// Gathers the text of each label at any depth below the card, one per line, so a check can look
// for a message without knowing which label holds it. The card is dereferenced, so it must not be
// null.
QString cardText(const ModalCard *card) {
    QStringList texts;
    for (const QLabel *label : card->findChildren<QLabel *>())
        texts.append(label->text());
    return texts.join(u'\n');
}

// Runs once in light and once in dark, with a new window, notification center and clocks each
// time, so no notice carries over from one pass to the next.
TEST(CaptureFailureNotices, each_capture_given_up_is_told_on_the_window_by_its_page_and_return_closes_it) {
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        ManualAnimationClock animations;
        ManualClock clock;
        NotificationCenter notifications;
        MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
        test::showPlainWindow(window);
        CaptureFailureNotices notices(notifications, window.modalStack());

        // The inbox announces from its own thread.
        const QStringList messages{
            QStringLiteral("\"Spring moodboard — Example\" could not be saved after 3 tries: Failed to download "
                           "capture media."),
            QStringLiteral("\"Icons\" could not be read: Tarvel stopped while importing it, twice, so it was set "
                           "aside.")};
        // The thread takes the messages and the notification center by reference; the join below
        // ends it while both still exist.
        std::thread inbox([&] {
            for (const QString &message : messages)
                notifications.post(CaptureInboxService::captureDidFailNotification, nullptr,
                                   {{QStringLiteral("message"), message}});
        });
        inbox.join();
        // The join proves only that both messages were posted. Their cards may reach the window's
        // stack later, hence the wait for two of them.
        ASSERT_TRUE(waitUntil([&] { return window.modalStack().identifiers().size() == 2; }));
        animations.advance(ModalOverlay::fadeInDuration);

        // The identifiers are expected in posting order: index 0 is the card for "Spring
        // moodboard", index 1 the one for "Icons".
        const QStringList shown = window.modalStack().identifiers();
        EXPECT_TRUE(cardText(window.modalStack().card(shown[0])).contains(messages[0]));
        ModalCard *top = window.modalStack().card(shown[1]);
        EXPECT_TRUE(cardText(top).contains(messages[1]));
        EXPECT_TRUE(cardText(top).contains(QStringLiteral("Capture Not Saved")));
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(cardLooksRight(image, window, top, colors::surfaceOverlay().resolve()));
        saveScreenshot(image, QStringLiteral("capture-not-saved") + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));

        // The focus is looked up afresh each time, because closing one card has to hand it to the
        // next. Advancing by both durations carries one card's fade out and the other's fade in.
        for (int closing = 0; closing < 2; ++closing) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && window.modalStack().card(window.modalStack().topIdentifier())->isAncestorOf(focused))
                << "the notice has no focus";
            QTest::keyClick(focused, Qt::Key_Return);
            animations.advance(ModalOverlay::fadeOutDuration);
            animations.advance(ModalOverlay::fadeInDuration);
        }
        EXPECT_TRUE(window.modalStack().isEmpty());
    }
    // The appearance is shared by the whole process and the last pass left it dark, so it is put
    // back for the tests that follow.
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
} // namespace tarvel::test
