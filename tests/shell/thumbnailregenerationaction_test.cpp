/*
 * Drives the Regenerate Thumbnails command from its question through the progress card to the
 * finished signal, and on to the notice shown when the thumbnails folder is a link. The action and
 * the library manager share one AppState and the manager gets the recording sounds, so the tests
 * judge a run by the modal stack, the running flag and the sounds played. A run ends through the
 * event loop: a test that confirms one creates its signal spy first and waits for
 * regenerationFinished before it looks at the outcome.
 */
#include "shellactionsfixture.h"

#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "library/importservices.h"
#include "library/soundplayer.h"
#include "media/thumbnailfiles.h"
#include "settings/appstate.h"
#include "shell/libraryfilenotices.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "shell/thumbnailprogresspanel.h"
#include "shell/thumbnailregenerationaction.h"
#include "storage/folderurl.h"
#include "support/imagefixtures.h"
#include "support/keyboardwalk.h"
#include "support/standindrawingprocesses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <optional>

#include <gtest/gtest.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Keeps the events in the order they came, so a test compares the whole list: a second completion
// sound fails as surely as a missing one.
class RecordingSounds final : public SoundPlayer {
public:
    void play(SoundEvent event) override { played.append(event); }
    QList<SoundEvent> played;
};

class ThumbnailRegenerationActionTest : public ShellActionsTest {
protected:
    void SetUp() override {
        // The base goes first, because the manager, stack and clock used below come from it.
        ShellActionsTest::SetUp();
        // The manager gets pointers to the same state and sounds the tests read, so what a run
        // does to them shows up here.
        manager->setImportServices({nullptr, &state, &sounds});
        action = std::make_unique<ThumbnailRegenerationAction>(
            ThumbnailRegenerationAction::Dependencies{*manager, stack(), state, clock});
    }
    void TearDown() override {
        // The action was built on *manager and stack(), so it is destroyed before the base takes
        // those down.
        action.reset();
        ShellActionsTest::TearDown();
    }

    // The library's thumbnails folder moved to `otherDisk`, a link to it left in its place.
    void moveThumbnailsBehindALink(const QString &otherDisk) {
        // The rename must come before the link, which needs the freed path, and `otherDisk` must
        // not exist yet. Files already in the folder move along with it. A failing ASSERT returns
        // from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        const QString thumbnails = QDir(libraryPath(library)).filePath(QStringLiteral("Library/Thumbnails"));
        ASSERT_TRUE(QDir().rename(thumbnails, otherDisk));
        ASSERT_TRUE(QFile::link(otherDisk, thumbnails));
    }

    AppState state;
    RecordingSounds sounds;
    // Held by pointer so that SetUp can build it once the manager exists and TearDown can drop it
    // at a chosen moment.
    std::unique_ptr<ThumbnailRegenerationAction> action;
};

TEST_F(ThumbnailRegenerationActionTest, asks_first_with_a_danger_button_and_a_cancel_that_changes_nothing) {
    action->regenerateThumbnails();
    ConfirmationModal *modal = confirmation(ThumbnailRegenerationAction::confirmIdentifier);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("Regenerate thumbnails"));
    EXPECT_EQ(modal->options().message,
              QStringLiteral("This will regenerate all thumbnails. This may take a while for large libraries."));
    EXPECT_EQ(modal->options().confirmTitle, QStringLiteral("Regenerate"));
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::danger);
    EXPECT_TRUE(modal->options().showsCancel);

    answer(ThumbnailRegenerationAction::confirmIdentifier, false);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(action->progressPanel(), nullptr);
    EXPECT_FALSE(action->isRegenerating());
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
}

TEST_F(ThumbnailRegenerationActionTest, does_nothing_without_a_library) {
    // With the library closed the command must not even ask, so the stack is still empty straight
    // after the call.
    close();
    action->regenerateThumbnails();
    EXPECT_TRUE(stack().isEmpty());
}

TEST_F(ThumbnailRegenerationActionTest, regenerates_behind_the_progress_card_which_closes_at_the_end) {
    addAsset(QStringLiteral("one"));
    addAsset(QStringLiteral("two"));
    QSignalSpy finished(action.get(), &ThumbnailRegenerationAction::regenerationFinished);
    // The card is looked at as it appears: the run behind it starts at once, and on a busy machine ends
    // before the confirmation's own card has faded and gone.
    struct Shown {
        // Turns null when the panel is deleted, which the wait near the end of the test relies on.
        QPointer<ThumbnailProgressPanel> panel;
        QWidget *content = nullptr;
        QSize size;
        bool movable = false;
        bool regenerating = false;
        QStringList afterSecondCommand;
    };
    // Stays empty until the card has been seen, which tells a card that never appeared from one
    // that looked wrong.
    std::optional<Shown> shown;
    const QMetaObject::Connection watch = QObject::connect(&stack(), &ModalStack::stackChanged, [&] {
        ModalCard *card = stack().card(ThumbnailRegenerationAction::progressIdentifier);
        // Taken once: `shown` is filled before the second command below, so a stack change caused
        // by that command comes back here and returns instead of recursing.
        if (shown || !card)
            return;
        shown = Shown{action->progressPanel(), card->content(), card->panelRect().size(), card->isMovable(),
                      action->isRegenerating(), {}};
        // A second command while it runs neither asks nor starts another run.
        action->regenerateThumbnails();
        // Had the command asked again, the confirmation's identifier would stand in this list
        // beside the progress card's.
        shown->afterSecondCommand = stack().identifiers();
    });
    action->regenerateThumbnails();
    answer(ThumbnailRegenerationAction::confirmIdentifier, true);
    // The lambda refers to locals of this test, while the stack belongs to the fixture and may
    // signal after they are gone.
    QObject::disconnect(watch);

    ASSERT_TRUE(shown.has_value()) << "the progress card appeared";
    QPointer<ThumbnailProgressPanel> panel = shown->panel;
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(shown->content, panel.data());
    EXPECT_EQ(shown->size, QSize(380, 110));
    EXPECT_TRUE(shown->movable);
    EXPECT_TRUE(shown->regenerating);
    EXPECT_EQ(shown->afterSecondCommand, QStringList{ThumbnailRegenerationAction::progressIdentifier});

    ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 1; }));
    EXPECT_EQ(action->progressPanel(), nullptr);
    EXPECT_FALSE(action->isRegenerating());
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_TRUE(waitUntil([&panel] { return panel.isNull(); })) << "the card is released after its fade";
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete});
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
}

// Regenerate in a library while a heavy drawing is rebuilt, a switch to another library, and Regenerate
// there: the switch ends the first library's run, its drawing with it, and the second request runs for the
// library it was asked in.
TEST_F(ThumbnailRegenerationActionTest, a_regenerate_asked_after_a_switch_runs_for_the_library_switched_to) {
    const HeldDrawings held(folder.path());
    // Asks for assetsDirectory() at each call, so the same lambda writes into the first library
    // before the switch and into the second after it.
    const auto writeAssetFile = [this](const Asset &asset, const QByteArray &bytes) {
        const QString path = QDir(folderPath(*manager->assetsDirectory())).filePath(asset.filePath);
        return QDir().mkpath(QFileInfo(path).absolutePath()) && writeBytes(path, bytes);
    };
    // A drawing under a picture's name, drawn as the drawing it is: held here as a heavy one takes long.
    ASSERT_TRUE(writeAssetFile(addAsset(QStringLiteral("illustration")),
                               "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'/>"));
    QSignalSpy finished(action.get(), &ThumbnailRegenerationAction::regenerationFinished);
    action->regenerateThumbnails();
    answer(ThumbnailRegenerationAction::confirmIdentifier, true);
    // The switch has a drawing to end only once one is under way.
    ASSERT_TRUE(waitUntil(HeldDrawings::isDrawing));

    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Switched to"))));
    EXPECT_TRUE(waitUntil([] { return !HeldDrawings::isDrawing(); }))
        << "the first library's drawing ends with it";
    // An interrupted run signals its end too, so the count of 1 belongs to the first library and
    // the later wait for 2 to the second.
    EXPECT_TRUE(waitUntil([&finished] { return finished.size() == 1; })) << "the first library's run ends";
    QList<Asset> pictures;
    for (const QColor color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        // name() gives "#ff0000" for red and mid(1) drops the "#", so the assets are called
        // ff0000, 00ff00 and 0000ff.
        pictures.append(addAsset(color.name().mid(1)));
        ASSERT_TRUE(writeAssetFile(pictures.last(), encoded(flatImage({64, 48}, color), "png")));
    }

    action->regenerateThumbnails();
    ASSERT_NE(confirmation(ThumbnailRegenerationAction::confirmIdentifier), nullptr)
        << "asked in the library switched to";
    answer(ThumbnailRegenerationAction::confirmIdentifier, true);
    ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 2; }));

    // Read after the switch, so this is the second library's folder; a run that had kept to the
    // first library would leave these files missing.
    const QString thumbnails = folderPath(*manager->thumbnailsDirectory());
    for (const Asset &picture : pictures)
        EXPECT_TRUE(QFileInfo::exists(ThumbnailFiles::smallFilePath(thumbnails, picture.id)))
            << picture.name.toStdString();
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete})
        << "the second run completed alone";
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
}

// The thumbnails folder made a link to another disk: confirming Regenerate Thumbnails writes and removes
// nothing there, and the window says why once the progress card has gone.
TEST_F(ThumbnailRegenerationActionTest, a_linked_thumbnails_folder_is_refused_with_the_reason_in_the_window) {
    LibraryFileNotices notices(notifications, stack());
    addAsset(QStringLiteral("one"));
    const QString otherDisk = folder.filePath(QStringLiteral("otherdisk"));
    ASSERT_NO_FATAL_FAILURE(moveThumbnailsBehindALink(otherDisk));
    // A file that regeneration has no claim to: clearing the folder through the link would remove
    // it, and the two listings would differ.
    QFile someoneElses(QDir(otherDisk).filePath(QStringLiteral("someone-elses.jpg")));
    ASSERT_TRUE(someoneElses.open(QIODevice::WriteOnly));
    someoneElses.close();
    const auto onTheOtherDisk = [&otherDisk] {
        // Hidden entries count too, so a leftover under a dot name would be noticed. Names are
        // compared, not contents.
        return QDir(otherDisk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = onTheOtherDisk();
    QSignalSpy finished(action.get(), &ThumbnailRegenerationAction::regenerationFinished);

    action->regenerateThumbnails();
    answer(ThumbnailRegenerationAction::confirmIdentifier, true);
    ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 1; }));

    const QString sentence = QStringLiteral("Cannot regenerate the thumbnails: Library/Thumbnails is a link; keep the "
                                            "whole library on the other disk instead.");
    // The identifier is made from the sentence, so this checks the wording as well, and the single
    // entry shows that the progress card has gone.
    EXPECT_EQ(stack().identifiers(), QStringList{LibraryFileNotices::identifierOf(sentence)});
    ConfirmationModal *modal = confirmation(LibraryFileNotices::identifierOf(sentence));
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().message, sentence);
    EXPECT_EQ(onTheOtherDisk(), before) << "nothing written or removed through the link";
    EXPECT_TRUE(sounds.played.isEmpty()) << "a refusal is no completion";
    EXPECT_FALSE(state.isRegeneratingThumbnails.get());
    answer(LibraryFileNotices::identifierOf(sentence), true);
    EXPECT_TRUE(stack().isEmpty());
}

// From the keyboard alone, with the thumbnails folder a link: the question is answered by Return, the
// progress card goes from under the notice that tells why, and Return on the notice's OK gives the keys back
// to the control that had them before the command, ringed. Before, no control had them.
TEST_F(ThumbnailRegenerationActionTest, after_the_linked_folder_notice_the_keys_are_back_where_they_were) {
    LibraryFileNotices notices(notifications, stack());
    addAsset(QStringLiteral("one"));
    const QString otherDisk = folder.filePath(QStringLiteral("otherdisk"));
    ASSERT_NO_FATAL_FAILURE(moveThumbnailsBehindALink(otherDisk));
    auto *before = new TarvelButton(QStringLiteral("Before"), {}, {}, TarvelButtonVariant::secondary,
                                    TarvelButtonSize::medium, false, sidebar);
    before->show();
    ASSERT_EQ(QApplication::focusWidget(), nullptr) << "no control has the keys before Tab";
    // Reached by Tab and not by setFocus(), because the test expects the focus ring of keyboard
    // use both before and after.
    ASSERT_TRUE(tabTo(before));
    ASSERT_TRUE(showsFocusRing(before));
    QSignalSpy finished(action.get(), &ThumbnailRegenerationAction::regenerationFinished);

    action->regenerateThumbnails(); // the menu's command: the keyboard stays where it is
    ASSERT_NE(confirmation(ThumbnailRegenerationAction::confirmIdentifier), nullptr);
    // The key goes to whatever holds the focus. If the question had not taken the keys, no run
    // would start and the wait below would fail.
    pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 1; }));
    ASSERT_TRUE(waitUntil([this] {
        return stack().identifiers().size() == 1 &&
               stack().topIdentifier().startsWith(QStringLiteral("TarvelLibraryFiles"));
    })) << stack().identifiers().join(QStringLiteral(", ")).toStdString();
    // Watched by QPointer so that the focus is judged after the card itself is deleted, not merely
    // after its entry has left the stack.
    const QPointer<ModalCard> notice = stack().card(stack().topIdentifier());
    ASSERT_TRUE(notice && notice->isAncestorOf(QApplication::focusWidget())) << "the notice takes the keys";
    pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&notice] { return notice.isNull(); }));

    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_TRUE(showsFocusRing(before));
}

TEST_F(ThumbnailRegenerationActionTest, the_progress_card_closes_even_when_another_modal_opened_over_it) {
    QSignalSpy finished(action.get(), &ThumbnailRegenerationAction::regenerationFinished);
    // Starts past the question, so the progress card is already on the stack when the other modal
    // is presented over it.
    action->startThumbnailRegeneration();
    stack().present(QStringLiteral("TarvelImportNoLibrary"), new QWidget, ModalSize::fitted(400), false);

    ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 1; }));
    // The card has to be closed by its identifier: closing whatever is on top would take this
    // modal and leave the progress card.
    EXPECT_EQ(stack().identifiers(), QStringList{QStringLiteral("TarvelImportNoLibrary")});
}

} // namespace
