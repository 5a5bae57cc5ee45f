#include "design/appearance.h"
#include "design/tokencolors.h"
#include "library/libraryfileremover.h"
#include "library/thumbnailfailurenotice.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "shell/confirmationprompt.h"
#include "shell/libraryactions.h"
#include "shell/mainwindow.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "storage/folderurl.h"
#include "support/keyboardwalk.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// A library in the user's pictures.
Library moodboards() {
    Library library;
    library.id = Uuid::create();
    library.name = QStringLiteral("Moodboards");
    library.path = folderURL(QStringLiteral("/home/designer/Pictures/Tarvel/Moodboards"));
    return library;
}

// The question Delete Library asks about `library` holding `files` files.
ConfirmationPrompt deleteLibraryQuestion(const Library &library, int files) {
    ConfirmationPrompt deletion;
    deletion.identifier = QStringLiteral("TarvelDeleteLibraryConfirm");
    deletion.title = QStringLiteral("Delete library");
    deletion.message = LibraryActions::deleteLibraryMessage(library, files);
    deletion.confirmTitle = QStringLiteral("Delete");
    deletion.confirmVariant = TarvelButtonVariant::danger;
    deletion.iconName = QStringLiteral("trash");
    return deletion;
}

// The look every window made after it is drawn in.
struct InLook {
    explicit InLook(bool dark) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
    }
};

// The plain window at its smallest, made and shown in one look, with the clocks its cards fade by.
struct WindowInLook : InLook {
    explicit WindowInLook(bool dark)
        : InLook(dark) {
        test::showPlainWindow(window);
    }
    test::ManualAnimationClock animations;
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow window{{clock, notifications, [] {
                           return LibraryReadiness{};
                       }}};
};

// Draws the library questions and errors over the window, light and dark: each card shows the overlay
// surface and every label whole. The pictures are saved for a person to look at.
TEST(LibraryModalsLook, the_delete_question_and_the_errors_draw_in_light_and_dark) {
    const ConfirmationPrompt deletion = deleteLibraryQuestion(moodboards(), 128);
    // A library that shares its folder with a file of the user's.
    QTemporaryDir shared;
    for (const char *name : {"tarvel.sqlite", "settings.json", "brief.pdf"}) {
        QFile file(QDir(shared.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Library sharing = moodboards();
    sharing.path = folderURL(shared.path());
    const ConfirmationPrompt sharedDeletion = deleteLibraryQuestion(sharing, 40);
    // What the library tells of files it kept: one behind a link, one still in use.
    LibraryFileRemover::Report filesStayed;
    filesStayed.kept = 1;
    filesStayed.linkedFolders = {{QStringLiteral("Library/Assets"), 1}};
    // A full disk: every picture of a large import left out, each named with its reason.
    QList<ImportFailure> diskFull;
    for (int index = 1; index <= 108; ++index)
        diskFull.append({QUrl::fromLocalFile(QStringLiteral("/home/designer/Pictures/Trip/IMG_%1.jpg")
                                                 .arg(4000 + index)),
                         QStringLiteral("Could not copy the file: No space left on device")});
    // Broken files refused by an import, each named by the user's own file name with its reader's reason.
    const auto pictures = [](const char *name) {
        return QUrl::fromLocalFile(QStringLiteral("/home/designer/Downloads/") + QString::fromLatin1(name));
    };
    const QString cutShort = QStringLiteral("The picture cannot be read: the file ends before its picture does");
    const QList<ImportFailure> broken{
        {pictures("trunc_hdr.png"), cutShort},
        {pictures("half.png"), cutShort},
        {pictures("walkthrough.mov"), QStringLiteral("The video cannot be opened: Invalid data found when "
                                                     "processing input")},
    };
    // A disk that took the files but not their thumbnails: one notice for the import.
    QList<ImportFailure> withoutThumbnails;
    for (int index = 1; index <= 12; ++index)
        withoutThumbnails.append({pictures(qPrintable(QStringLiteral("Screen %1.png").arg(index))),
                                  QStringLiteral("No space left on device")});
    const ThumbnailFailureNotice thumbnailsNotWritten = ThumbnailFailureNotice::of(withoutThumbnails);
    ConfirmationPrompt thumbnailsNotice = ConfirmationPrompt::notice(
        QStringLiteral("TarvelLibraryFilesThumbnailsInfo"), QStringLiteral("Library files"),
        thumbnailsNotWritten.sentence);
    thumbnailsNotice.details = thumbnailsNotWritten.lines;
    const QList<std::pair<QString, ConfirmationPrompt>> prompts{
        {QStringLiteral("delete-library"), deletion},
        {QStringLiteral("delete-library-shared-folder"), sharedDeletion},
        {QStringLiteral("diagnostics-exported"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelDiagnosticsExportedInfo"),
                                    QStringLiteral("Diagnostics Exported"),
                                    QStringLiteral("The report was saved as /home/designer/Documents/"
                                                   "tarvel-diagnostics-2026-12-16-2335.log."))},
        {QStringLiteral("open-error"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelOpenLibraryError"),
                                    QStringLiteral("Failed to open library"),
                                    QStringLiteral("Cannot create folder \"/media/usb/Moodboards/Library\": "
                                                   "Read-only file system"))},
        {QStringLiteral("library-files-kept"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelLibraryFilesKeptInfo"),
                                    QStringLiteral("Library files"), filesStayed.sentences().value(1))},
        {QStringLiteral("library-files-link-refused"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelLibraryFilesLinkInfo"),
                                    QStringLiteral("Library files"), filesStayed.sentences().value(0))},
        {QStringLiteral("import-failures"), ConfirmationPrompt::importFailures(diskFull)},
        {QStringLiteral("import-broken-files"), ConfirmationPrompt::importFailures(broken)},
        {QStringLiteral("thumbnails-not-written"), thumbnailsNotice},
        {QStringLiteral("import-no-library"),
         ConfirmationPrompt::notice(QStringLiteral("TarvelImportNoLibrary"),
                                    QStringLiteral("No library open"),
                                    QStringLiteral("Please open a library before importing files."))},
    };

    for (const bool dark : {false, true}) {
        WindowInLook shown(dark);
        MainWindow &window = shown.window;
        test::ManualAnimationClock &animations = shown.animations;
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

// The same cards by the keyboard alone, over the window at its smallest in both looks: Tab goes round the
// card's buttons and stays in the card, each button shows its ring, Return presses the focused one (Cancel
// once Tab went there), and Esc closes the card without its action.
TEST(LibraryModalsLook, each_card_is_walked_by_tab_and_closed_by_return_or_escape) {
    int confirmed = 0;
    ConfirmationPrompt deletion = deleteLibraryQuestion(moodboards(), 128);
    deletion.confirmAction = [&confirmed] {
        ++confirmed;
    };
    ConfirmationPrompt notice = ConfirmationPrompt::notice(
        QStringLiteral("TarvelCaptureFailedInfo"), QStringLiteral("Capture Not Saved"),
        QStringLiteral(
            "\"Spring moodboard\" could not be saved after 3 tries: Failed to download capture media."));
    notice.confirmAction = [&confirmed] {
        ++confirmed;
    };

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        WindowInLook shown(dark);
        MainWindow &window = shown.window;
        test::ManualAnimationClock &animations = shown.animations;
        QApplication::setActiveWindow(&window);
        ModalStack &stack = window.modalStack();
        const auto present = [&](const ConfirmationPrompt &prompt) {
            presentConfirmation(stack, prompt);
            animations.advance(ModalOverlay::fadeInDuration);
            return stack.card(prompt.identifier);
        };
        const auto closed = [&] {
            animations.advance(ModalOverlay::fadeOutDuration);
            return test::waitUntil([&] { return stack.isEmpty(); });
        };
        for (const ConfirmationPrompt &prompt : {deletion, notice}) {
            SCOPED_TRACE(prompt.title.toStdString());
            ModalCard *card = present(prompt);
            ASSERT_NE(card, nullptr);
            QList<QWidget *> outside;
            QList<QWidget *> unringed;
            const QList<QWidget *> stops = test::tabCycle(20, [&](QWidget *stop) {
                if (!card->isAncestorOf(stop))
                    outside.append(stop);
                else if (!test::ringIsVisible(stop))
                    unringed.append(stop);
            });
            EXPECT_EQ(stops.size(), prompt.showsCancel ? 2 : 1) << test::describe(stops);
            EXPECT_TRUE(outside.isEmpty()) << "Tab left the card for " << test::describe(outside);
            EXPECT_TRUE(unringed.isEmpty()) << "no ring shows on " << test::describe(unringed);
            test::saveScreenshot(window.grab().toImage(),
                                 QStringLiteral("walked-") + prompt.identifier +
                                     (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));

            // Return on the confirm button runs the action; on Cancel, and Esc anywhere, only closes.
            const QWidget *confirm = card->findChild<QWidget *>(QStringLiteral("confirm"));
            ASSERT_TRUE(test::tabTo(confirm));
            const int before = confirmed;
            test::pressOnFocus(Qt::Key_Return);
            ASSERT_TRUE(closed());
            EXPECT_EQ(confirmed, before + 1);
            if (const QWidget *cancel = present(prompt)->findChild<QWidget *>(QStringLiteral("cancel"))) {
                ASSERT_TRUE(test::tabTo(cancel));
                test::pressOnFocus(Qt::Key_Return);
                ASSERT_TRUE(closed());
            }
            present(prompt);
            test::pressOnFocus(Qt::Key_Escape);
            ASSERT_TRUE(closed());
            EXPECT_EQ(confirmed, before + 1) << "Cancel and Esc run nothing";
        }
    }
    Appearance::shared().setMode(AppearanceMode::light);
}
