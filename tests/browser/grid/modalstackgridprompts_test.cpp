// The grid's prompts as cards on a window's modal stack, over a real library manager.
#include "browser/grid/modalstackgridprompts.h"

#include "library/openlibraryfixture.h"

#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/manualanimationclock.h"
#include "design/confirmationmodal.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {
namespace {

// Runs the grid's prompts against a real ModalStack and checks what each one puts there and when
// it leaves. SetUp opens the first of two libraries and builds the prompts with the manager, a
// callback that yields the stack and another that counts the window's own notices. The tests find
// a card by its identifier and call the callbacks in its modal's options directly instead of
// clicking. Fades advance only with the manual animation clock, so a test steps past a fade before
// it judges the outcome.
struct ModalStackGridPromptsTest : OpenLibraryTest {
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        makeRegistry();
        makeManager();
        first = createLibrary(QStringLiteral("First"));
        second = createLibrary(QStringLiteral("Second"));
        // A fatal assertion inside a helper only leaves the helper; the wrapper also ends SetUp,
        // so no prompts are built over a library that failed to open.
        ASSERT_NO_FATAL_FAILURE(open(first));
        prompts = std::make_unique<ModalStackGridPrompts>([this] { return stack; }, *manager,
                                                          [this] { ++windowModelNotices; });
        layer->resize(1000, 700);
        layer->show();
        QApplication::setActiveWindow(layer.get());
    }

    void TearDown() override {
        // The prompts go first because they hold the manager and a way to reach the stack; the
        // library closes once both they and the layer are gone.
        prompts.reset();
        layer.reset();
        closeLibrary();
    }

    // Asks to delete for good; `deleted` counts the yeses that reached the grid.
    ConfirmationModal *askToDelete(int &deleted) {
        // The callback keeps a reference to the caller's counter, so the counter must outlive any
        // call of it.
        prompts->confirmDestructive(QStringLiteral("TarvelDeleteAssetsConfirm"), QStringLiteral("Delete 2 files?"),
                                   QStringLiteral("This action cannot be undone."), QStringLiteral("Delete"),
                                   [&deleted] { ++deleted; });
        return shown(QStringLiteral("TarvelDeleteAssetsConfirm"));
    }

    ConfirmationModal *shown(const QString &identifier) const {
        ModalCard *card = stack->card(identifier);
        // Null both when the stack has no such card and when the card holds no ConfirmationModal,
        // so callers assert on it before reading the options.
        return card ? card->findChild<ConfirmationModal *>() : nullptr;
    }

    ManualAnimationClock animations;
    std::unique_ptr<QWidget> layer = std::make_unique<QWidget>();
    // Constructed with `layer`, so it has to stay declared after it.
    ModalStack *stack = new ModalStack(layer.get());
    std::unique_ptr<ModalStackGridPrompts> prompts;
    Library first;
    Library second;
    int windowModelNotices = 0; // the window's card that offers to open the settings
};

TEST_F(ModalStackGridPromptsTest, a_missing_model_is_told_by_the_windows_card_that_opens_the_settings) {
    prompts->showVisionModelRequired();
    EXPECT_EQ(windowModelNotices, 1);
    EXPECT_TRUE(stack->isEmpty()) << "no second card of its own";
}

TEST_F(ModalStackGridPromptsTest, an_error_is_a_notice_with_one_button_that_closes_it) {
    prompts->showError(QStringLiteral("TarvelImportError"), QStringLiteral("A file could not be imported"),
                      QStringLiteral("broken.png: Unreadable"));
    ConfirmationModal *modal = shown(QStringLiteral("TarvelImportError"));
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("A file could not be imported"));
    EXPECT_EQ(modal->options().message, QStringLiteral("broken.png: Unreadable"));
    EXPECT_FALSE(modal->options().showsCancel);
    modal->options().onConfirm();
    // Holds without advancing the animations: the stack stops counting the card as soon as it is
    // confirmed.
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelImportError")));
}

TEST_F(ModalStackGridPromptsTest, a_destructive_question_acts_only_on_confirm) {
    int deleted = 0;
    ConfirmationModal *modal = askToDelete(deleted);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::danger);
    modal->options().onCancel();
    animations.advance(ModalOverlay::fadeOutDuration);
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelDeleteAssetsConfirm")));
    EXPECT_EQ(deleted, 0);

    // Asking again under the same identifier must give a fresh card whose yes still works after
    // the earlier cancel.
    modal = askToDelete(deleted);
    ASSERT_NE(modal, nullptr);
    modal->options().onConfirm();
    animations.advance(ModalOverlay::fadeOutDuration);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelDeleteAssetsConfirm")));
}

TEST_F(ModalStackGridPromptsTest, a_delete_asked_in_one_library_closes_when_another_opens_and_its_late_yes_does_nothing) {
    int deleted = 0;
    ConfirmationModal *modal = askToDelete(deleted);
    ASSERT_NE(modal, nullptr);
    // Copied out, because the modal may be destroyed with its card while the test still needs to
    // call this.
    const std::function<void()> lateYes = modal->options().onConfirm;

    ASSERT_NO_FATAL_FAILURE(open(second));
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelDeleteAssetsConfirm"))) << "the card left with its library";
    lateYes();
    animations.advance(ModalOverlay::fadeOutDuration);
    // Waits for the card widgets themselves to be destroyed, not just dropped by the stack, so
    // that anything the late yes set off has had its chance before the count is read.
    ASSERT_TRUE(waitUntil([&] { return layer->findChildren<ModalCard *>().isEmpty(); }));
    settle();
    EXPECT_EQ(deleted, 0);
}

} // namespace
} // namespace tarvel::test
