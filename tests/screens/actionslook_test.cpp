/*
 * Puts two name entry forms, a progress panel and a confirmation, one at a time, into a main
 * window and grabs the window's picture in both looks. A table pairs a picture name with a
 * function that presents the card on a given modal stack. For each pairing of look and card the
 * loop builds a new window, presents the card, waits in real time for the fade and grabs. The look
 * is set on the shared Appearance, which outlives the test, so it is put back at the end.
 */
#include "shell/confirmationprompt.h"
#include "shell/mainwindow.h"
#include "shell/modalstack.h"
#include "shell/thumbnailprogresspanel.h"
#include "design/appearance.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "screens/nameentrymodal.h"
#include "settings/appstate.h"

#include <QDir>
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

// Draws the folder, tag and thumbnail cards over the main window, light and dark, into
// TARVEL_SCREENSHOT_DIR when that is set, for a person to look at; otherwise only checks that they draw.
TEST(ShellActionsLook, the_name_progress_and_confirmation_cards_draw_in_light_and_dark) {
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    ManualClock clock;
    AppState state;
    state.isRegeneratingThumbnails.set(true);
    // Agrees with the status text below: 42 of 100 is 0.42.
    state.regenerationProgress.set(0.42);
    state.regenerationStatus.set(QStringLiteral("Regenerating 42 of 100..."));

    const struct {
        const char *name;
        // A std::function holds both kinds of lambda used here: three capture nothing, the
        // progress one refers to state and clock, which outlive the table.
        std::function<void(ModalStack &)> present;
    } cards[] = {
        {"new-folder",
         [](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelNewFolderModal"), new NameEntryModal(request(NameEntryKind::newFolder)),
                           ModalSize::fixed(440, 240), true);
         }},
        {"rename-tag",
         [](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelRenameTagModal"),
                           new NameEntryModal(request(NameEntryKind::renameTag, QStringLiteral("Onboarding"))),
                           ModalSize::fitted(440), true);
         }},
        {"thumbnail-progress",
         [&](ModalStack &stack) {
             stack.present(QStringLiteral("TarvelThumbnailProgressModal"), new ThumbnailProgressPanel(state, clock),
                           ModalSize::fixed(380, 110), true);
             // The clock moves only by hand, so a poll falls due only through this step, taken
             // once the panel exists.
             clock.advance(ThumbnailProgressPanel::pollInterval);
         }},
        {"delete-folder",
         [](ModalStack &stack) {
             ConfirmationPrompt prompt{QStringLiteral("TarvelDeleteFolderConfirm"),
                                       QStringLiteral("Delete folder"),
                                       QStringLiteral("This folder contains 3 asset(s). They will be moved out of "
                                                      "the folder but not deleted."),
                                       QStringLiteral("Delete"),
                                       TarvelButtonVariant::danger,
                                       true,
                                       QStringLiteral("trash"),
                                       {},
                                       {}};
             presentConfirmation(stack, prompt);
         }},
    };

    // The check in the loop is an EXPECT, which does not leave the test, so a failure still
    // reaches the two resets at the end.
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &card : cards) {
            // Made anew for each card, so no card is drawn over the one before it.
            NotificationCenter notifications;
            MainWindow window({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
            window.setSidebarView(new QLabel(QStringLiteral("sidebar")));
            window.setContentView(new QLabel(QStringLiteral("content")));
            window.resize(900, 600);
            window.show();
            card.present(window.modalStack());
            // Keeps the event loop running meanwhile; two looks of four cards make this at least 8
            // x 400 ms = 3.2 s.
            QTest::qWait(400); // well past the fade

            const QImage image = window.grab().toImage();
            EXPECT_FALSE(image.isNull());
            // The first pass is light, so the first picture is new-folder-light.png and the last
            // delete-folder-dark.png.
            if (!folder.isEmpty())
                image.save(QDir(folder).filePath(QStringLiteral("%1-%2.png")
                                                     .arg(QString::fromUtf8(card.name),
                                                          dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        }
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

} // namespace
