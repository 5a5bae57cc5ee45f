/*
 * Checks on grabbed pictures that four cards, presented on the main window's modal stack, look
 * right in both looks. Each table row holds a name for pictures and messages, the identifier the
 * card is found by, and a function that presents it. Each pass sets the shared look, makes an
 * animation clock and a window, presents the card, moves that clock through the fade-in and hands
 * the grab to the check. The fade is thus over by count, without a wait in real time. The shared
 * look is put back at the end for the tests that follow.
 */
#include "shell/confirmationprompt.h"
#include "shell/mainwindow.h"
#include "shell/modalstack.h"
#include "shell/thumbnailprogresspanel.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "screens/modals/nameentrymodal.h"
#include "settings/appstate.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "support/manualanimationclock.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;

namespace {

NameEntryRequest request(NameEntryKind kind, const QString &initialName = {}) {
    NameEntryRequest request;
    request.kind = kind;
    request.initialName = initialName;
    return request;
}

// Draws the folder, tag and thumbnail cards over the main window, light and dark: each card shows the
// overlay surface and every label whole. The pictures are saved for a person to look at.
TEST(ShellActionsLook, the_name_progress_and_confirmation_cards_draw_in_light_and_dark) {
    // Serves the progress panel and the windows, and is shared by all passes; the fades run on the
    // animation clock made in the loop.
    ManualClock clock;
    AppState state;
    state.isRegeneratingThumbnails.set(true);
    state.regenerationProgress.set(0.42);
    state.regenerationStatus.set(QStringLiteral("Regenerating 42 of 100..."));

    const struct {
        const char *name;
        // Must equal the identifier the card is presented under, since the check asks the stack
        // for the card by it.
        const char *identifier;
        std::function<void(ModalStack &)> present;
    } cards[] = {
        {"new-folder", "TarvelNewFolderModal",
         [](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelNewFolderModal"), new NameEntryModal(request(NameEntryKind::newFolder)),
                           ModalSize::fixed(440, 240), true);
         }},
        {"rename-tag", "TarvelRenameTagModal",
         [](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelRenameTagModal"),
                           new NameEntryModal(request(NameEntryKind::renameTag, QStringLiteral("Onboarding"))),
                           ModalSize::fitted(440), true);
         }},
        {"thumbnail-progress", "TarvelThumbnailProgressModal",
         [&](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelThumbnailProgressModal"), new ThumbnailProgressPanel(state, clock),
                           ModalSize::fixed(380, 110), true);
             // Comes after present: moved earlier, the clock would pass the interval before there
             // was a panel to poll.
             clock.advance(ThumbnailProgressPanel::pollInterval);
         }},
        {"delete-folder", "TarvelDeleteFolderConfirm",
         [](ModalStack &stack) {
             // The identifier in the prompt is the only one presentConfirmation is given, so it
             // has to match the row's.
             ConfirmationPrompt prompt{
                 QStringLiteral("TarvelDeleteFolderConfirm"),
                 QStringLiteral("Delete folder"),
                 QStringLiteral("This folder contains 3 assets. They will be moved out of "
                                "the folder but not deleted."),
                 QStringLiteral("Delete"),
                 TarvelButtonVariant::danger,
                 true,
                 QStringLiteral("trash"),
                 {},
                 {},
                 {}};
             presentConfirmation(stack, prompt);
         }},
    };

    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &card : cards) {
            // Declared before the window, so it is in place when the fade starts and is destroyed
            // only after the window.
            test::ManualAnimationClock animations;
            NotificationCenter notifications;
            MainWindow window({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
            window.setSidebarView(new QLabel(QStringLiteral("sidebar")));
            window.setContentView(new QLabel(QStringLiteral("content")));
            window.resize(900, 600);
            window.show();
            card.present(window.modalStack());
            // Grabbed during the fade, the card would be mixed with the window behind it and its
            // surface would not have the expected colour.
            animations.advance(ModalOverlay::fadeInDuration);

            const QImage image = window.grab().toImage();
            // The expected colour is resolved here, after setMode, because it depends on the look.
            // EXPECT lets the remaining cards be drawn and the resets below be reached when one
            // card fails; the message then reads, for example, "rename-tag in dark".
            EXPECT_TRUE(test::cardLooksRight(image, window,
                                             window.modalStack().card(QString::fromLatin1(card.identifier)),
                                             colors::surfaceOverlay().resolve()))
                << card.name << (dark ? " in dark" : " in light");
            test::saveScreenshot(image, QStringLiteral("%1-%2").arg(QString::fromLatin1(card.name),
                                                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

} // namespace
