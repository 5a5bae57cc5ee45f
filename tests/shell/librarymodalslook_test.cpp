#include "shell/confirmationprompt.h"
#include "shell/libraryactions.h"
#include "shell/mainwindow.h"
#include "shell/modalcardlook.h"
#include "shell/modalstack.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "shell/modaloverlay.h"
#include "storage/folderurl.h"
#include "support/manualanimationclock.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Draws the library questions and errors over the window, light and dark: each card shows the overlay
// surface and every label whole. The pictures are saved for a person to look at.
TEST(LibraryModalsLook, the_delete_question_and_the_errors_draw_in_light_and_dark) {
    Library library;
    library.id = Uuid::create();
    library.name = QStringLiteral("Moodboards");
    library.path = folderURL(QStringLiteral("/home/designer/Pictures/Tarvel/Moodboards"));

    ConfirmationPrompt deletion;
    deletion.identifier = QStringLiteral("TarvelDeleteLibraryConfirm");
    deletion.title = QStringLiteral("Delete library");
    deletion.message = LibraryActions::deleteLibraryMessage(library, 128);
    deletion.confirmTitle = QStringLiteral("Delete");
    deletion.confirmVariant = TarvelButtonVariant::danger;
    deletion.iconName = QStringLiteral("trash");
    // A library that shares its folder with a file of the user's.
    QTemporaryDir shared;
    for (const char *name : {"tarvel.sqlite", "settings.json", "brief.pdf"}) {
        QFile file(QDir(shared.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Library sharing = library;
    sharing.path = folderURL(shared.path());
    ConfirmationPrompt sharedDeletion = deletion;
    sharedDeletion.message = LibraryActions::deleteLibraryMessage(sharing, 40);
    const QList<std::pair<QString, ConfirmationPrompt>> prompts{
        {QStringLiteral("delete-library"), deletion},
        {QStringLiteral("delete-library-shared-folder"), sharedDeletion},
        {QStringLiteral("diagnostics-exported"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelDiagnosticsExportedInfo"), QStringLiteral("Diagnostics Exported"),
                                    QStringLiteral("The report was saved as /home/designer/Documents/"
                                                   "tarvel-diagnostics-2026-12-16-2335.log."))},
        {QStringLiteral("open-error"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelOpenLibraryError"), QStringLiteral("Failed to open library"),
                                    QStringLiteral("Cannot create folder \"/media/usb/Moodboards/Library\": "
                                                   "Read-only file system"))},
        {QStringLiteral("import-no-library"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelImportNoLibrary"), QStringLiteral("No library open"),
                                    QStringLiteral("Please open a library before importing files."))},
    };

    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        test::ManualAnimationClock animations;
        ManualClock clock;
        NotificationCenter notifications;
        MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
        test::showPlainWindow(window);
        for (const auto &[name, prompt] : prompts) {
            presentConfirmation(window.modalStack(), prompt);
            animations.advance(ModalOverlay::fadeInDuration);
            const QImage image = window.grab().toImage();
            EXPECT_TRUE(test::cardLooksRight(image, window, window.modalStack().card(prompt.identifier),
                                             colors::surfaceOverlay().resolve()))
                << name.toStdString() << (dark ? " in dark" : " in light");
            test::saveScreenshot(image, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            window.modalStack().dismiss(std::nullopt, false);
        }
    }
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
