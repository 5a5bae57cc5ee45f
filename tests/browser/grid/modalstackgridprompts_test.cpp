// The grid's prompts as cards on a window's modal stack.
#include "browser/grid/modalstackgridprompts.h"

#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "design/confirmationmodal.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::test {
namespace {

struct ModalStackGridPromptsTest : ::testing::Test {
    ModalStackGridPromptsTest() {
        layer->resize(1000, 700);
        layer->show();
        QApplication::setActiveWindow(layer.get());
    }

    ConfirmationModal *shown(const QString &identifier) const {
        ModalCard *card = stack->card(identifier);
        return card ? card->findChild<ConfirmationModal *>() : nullptr;
    }

    std::unique_ptr<QWidget> layer = std::make_unique<QWidget>();
    ModalStack *stack = new ModalStack(layer.get());
    ModalStackGridPrompts prompts{[this] {
        return stack;
    }};
};

TEST_F(ModalStackGridPromptsTest, an_error_is_a_notice_with_one_button_that_closes_it) {
    prompts.showError(QStringLiteral("TarvelImportError"), QStringLiteral("A file could not be imported"),
                      QStringLiteral("broken.png: Unreadable"));
    ConfirmationModal *modal = shown(QStringLiteral("TarvelImportError"));
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().title, QStringLiteral("A file could not be imported"));
    EXPECT_EQ(modal->options().message, QStringLiteral("broken.png: Unreadable"));
    EXPECT_FALSE(modal->options().showsCancel);
    modal->options().onConfirm();
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelImportError")));
}

TEST_F(ModalStackGridPromptsTest, a_destructive_question_acts_only_on_confirm) {
    int deleted = 0;
    const auto ask = [&] {
        prompts.confirmDestructive(QStringLiteral("TarvelDeleteAssetsConfirm"),
                                   QStringLiteral("Delete 2 files?"),
                                   QStringLiteral("This action cannot be undone."), QStringLiteral("Delete"),
                                   [&deleted] { ++deleted; });
        return shown(QStringLiteral("TarvelDeleteAssetsConfirm"));
    };
    ConfirmationModal *modal = ask();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->options().confirmVariant, TarvelButtonVariant::danger);
    modal->options().onCancel();
    QTest::qWait(400);
    EXPECT_EQ(deleted, 0);

    modal = ask();
    ASSERT_NE(modal, nullptr);
    modal->options().onConfirm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return deleted == 1; }, 2000));
    EXPECT_FALSE(stack->contains(QStringLiteral("TarvelDeleteAssetsConfirm")));
}

} // namespace
} // namespace tarvel::test
