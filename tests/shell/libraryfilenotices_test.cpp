// What the library says about its files reaches the window: a notice card for each sentence, with one OK
// button, shown once however often it is said.

#include "shellactionsfixture.h"

#include "design/confirmationmodal.h"
#include "library/librarynotification.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "shell/libraryfilenotices.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// Drives notices from the notification center to cards in the modal stack, once through a
// thumbnail run that cannot go ahead and once by posting them directly. Each test creates its
// LibraryFileNotices before anything is posted, then finds the cards by the identifier computed
// from their sentence.
class LibraryFileNoticesTest : public ShellActionsTest {};

TEST_F(LibraryFileNoticesTest, regenerating_through_a_linked_thumbnails_folder_shows_why_in_the_window) {
    LibraryFileNotices notices(notifications, stack());
    const QString thumbnails = QDir(libraryPath(library)).filePath(QStringLiteral("Library/Thumbnails"));
    const QString otherDisk = folder.filePath(QStringLiteral("otherdisk"));
    // The folder is moved away first because QFile::link does not replace an existing name. The
    // link then leads to the same files in their new place.
    ASSERT_TRUE(QDir().rename(thumbnails, otherDisk));
    ASSERT_TRUE(QFile::link(otherDisk, thumbnails));

    blockingWait(manager->regenerateAllThumbnails(), std::chrono::seconds(30));

    const QString sentence = QStringLiteral("Cannot regenerate the thumbnails: Library/Thumbnails is a link; keep the "
                                            "whole library on the other disk instead.");
    // Looked up with no further wait, so the card has to be up by the time the regeneration has
    // finished.
    ConfirmationModal *modal = confirmation(LibraryFileNotices::identifierOf(sentence));
    ASSERT_NE(modal, nullptr) << stack().identifiers().join(u' ').toStdString();
    EXPECT_EQ(modal->options().title, QStringLiteral("Library files"));
    EXPECT_EQ(modal->options().message, sentence);
    EXPECT_EQ(modal->options().confirmTitle, QStringLiteral("OK"));
    EXPECT_FALSE(modal->options().showsCancel);
    answer(LibraryFileNotices::identifierOf(sentence), true);
}

TEST_F(LibraryFileNoticesTest, each_sentence_shows_once_and_none_hides_another) {
    LibraryFileNotices notices(notifications, stack());
    const QString first = QStringLiteral("1 file stayed because other assets, or an import under way, still use them.");
    const QString second = QStringLiteral("Library/Assets is a link; keep the whole library on the other disk instead.");
    // A notice without a sentence would be an empty card: none shows.
    for (const QString &sentence : {first, first, QString(), second})
        notifications.post(LibraryNotification::libraryFilesNotice, manager.get(), {{QStringLiteral("message"), sentence}});

    // Four posts leave two cards, in the order their sentences were first posted: the repeat of
    // `first` adds nothing.
    EXPECT_EQ(stack().identifiers(),
              (QStringList{LibraryFileNotices::identifierOf(first), LibraryFileNotices::identifierOf(second)}));
    // Answered in reverse order, the later card before the earlier one.
    answer(LibraryFileNotices::identifierOf(second), true);
    answer(LibraryFileNotices::identifierOf(first), true);
}

} // namespace
} // namespace tarvel::test
