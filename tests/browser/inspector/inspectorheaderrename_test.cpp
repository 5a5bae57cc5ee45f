// Renaming in the inspector's header as the user does it: in a window with its modal stack, with the
// mouse on the header's button and the keys on the window, so that focus changes, key propagation and
// the "Couldn't Rename" card all take part.
#include "browser/grid/modalstackgridprompts.h"
#include "design/confirmationmodal.h"
#include "inspectorfixture.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tarvel::test {
namespace {

const QString renameFailed = QStringLiteral("InspectorRenameFailed");

enum class Commit { returnKey, button };

struct HeaderRenameCase {
    const char *name;
    Commit commit;
    QString typed;
    QString storedName;
    // A part of the card's sentence that says why; none when the rename goes through.
    const char *reason;
};

void PrintTo(const HeaderRenameCase &rename, std::ostream *out) { *out << rename.name; }

class HeaderRenameTest : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        logo = addAsset(QStringLiteral("Logo"), QSize(800, 600));
        window = std::make_unique<QWidget>();
        stack = new ModalStack(window.get());
        cards = std::make_unique<ModalStackGridPrompts>([this] { return stack; }, *manager, [] {});
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        inspector = new InspectorViewController(
            AssetGridServices{*manager, notifications, cache, *loader, clock, sounds, desktop, *cards, &undoStack, {}});
        layout->addWidget(inspector);
        window->resize(320, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        inspector->updateSelection({logo.id});
    }
    void TearDown() override {
        window.reset();
        cards.reset();
        InspectorTest::TearDown();
    }

    InspectorHeaderView &header() const { return inspector->headerView(); }
    // A press and release on the header's button, delivered to the window where the button shows.
    void clickHeaderButton() {
        AppIconButton &button = header().actionButton();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button.mapTo(window.get(), button.rect().center()));
    }
    void startRenaming() {
        clickHeaderButton();
        ASSERT_TRUE(header().isEditingName());
        ASSERT_TRUE(header().titleField().hasFocus());
        ASSERT_EQ(header().titleField().selectedText(), QStringLiteral("Logo"));
    }
    QString cardMessage() const {
        ModalCard *card = stack->card(renameFailed);
        const auto *modal = card ? card->findChild<ConfirmationModal *>() : nullptr;
        return modal ? modal->options().message : QString();
    }

    std::unique_ptr<QWidget> window;
    ModalStack *stack = nullptr; // owned by the window
    // The notices are real cards on the window's modal stack.
    std::unique_ptr<ModalStackGridPrompts> cards;
    InspectorViewController *inspector = nullptr; // owned by the window
    Asset logo;
};

class HeaderRename : public HeaderRenameTest, public testing::WithParamInterface<HeaderRenameCase> {};

TEST_P(HeaderRename, return_and_the_button_commit_alike_and_a_refused_name_says_why) {
    const HeaderRenameCase &rename = GetParam();
    ASSERT_NO_FATAL_FAILURE(startRenaming());
    QTest::keyClicks(&header().titleField(), rename.typed);
    if (rename.commit == Commit::returnKey)
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    else
        clickHeaderButton();

    EXPECT_FALSE(header().isEditingName()) << "the edit ended and was not started again";
    EXPECT_FALSE(header().titleField().isVisible());
    EXPECT_EQ(storedAsset(logo.id).name, rename.storedName);
    EXPECT_EQ(header().titleText(), rename.storedName);
    if (rename.reason) {
        ASSERT_TRUE(stack->contains(renameFailed)) << "the card stays up until it is answered";
        EXPECT_TRUE(cardMessage().contains(QString::fromUtf8(rename.reason))) << cardMessage().toStdString();
        // The sentence shows whole: the typed name in it, a word longer than the card, widened the message
        // past the card's edges, which cut off its start and its end.
        const QLabel *message = stack->card(renameFailed)->findChild<QLabel *>(QStringLiteral("message"));
        ASSERT_NE(message, nullptr);
        EXPECT_LE(message->minimumSizeHint().width(), message->width());
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    } else {
        EXPECT_TRUE(stack->isEmpty());
    }
}

const QString longName(310, QLatin1Char('n'));

INSTANTIATE_TEST_SUITE_P(
    Commits, HeaderRename,
    testing::Values(HeaderRenameCase{"good_name_by_return", Commit::returnKey, "Sunset", "Sunset", nullptr},
                    HeaderRenameCase{"good_name_by_button", Commit::button, "Sunset", "Sunset", nullptr},
                    HeaderRenameCase{"slash_by_return", Commit::returnKey, "a/b", "Logo", "cannot contain “/”"},
                    HeaderRenameCase{"slash_by_button", Commit::button, "a/b", "Logo", "cannot contain “/”"},
                    HeaderRenameCase{"too_long_by_return", Commit::returnKey, longName, "Logo", "too long"},
                    HeaderRenameCase{"too_long_by_button", Commit::button, longName, "Logo", "too long"}),
    [](const testing::TestParamInfo<HeaderRenameCase> &info) { return std::string(info.param.name); });

// A file the library's folder cannot move (here gone from under the library) keeps the asset's name, and the
// card gives the file system's reason rather than a guess.
TEST_F(HeaderRenameTest, a_file_that_cannot_be_moved_is_told_with_the_reason_the_system_gave) {
    ASSERT_TRUE(QFile::remove(QDir(manager->assetsDirectory()->toLocalFile()).filePath(logo.filePath)));
    ASSERT_NO_FATAL_FAILURE(startRenaming());
    QTest::keyClicks(&header().titleField(), QStringLiteral("Sunset"));
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);

    EXPECT_EQ(storedAsset(logo.id).name, QStringLiteral("Logo"));
    ASSERT_TRUE(stack->contains(renameFailed));
    EXPECT_TRUE(cardMessage().contains(QStringLiteral("The file could not be renamed: ")))
        << cardMessage().toStdString();
    EXPECT_TRUE(cardMessage().endsWith(QStringLiteral("exist."))) << cardMessage().toStdString();
}

// While the text is unchanged the button is a cross: a click ends the edit and renames nothing.
TEST_F(HeaderRenameTest, the_cross_cancels_and_does_not_start_a_new_edit) {
    ASSERT_NO_FATAL_FAILURE(startRenaming());
    EXPECT_EQ(header().actionButton().toolTip(), QStringLiteral("Cancel"));
    clickHeaderButton();
    EXPECT_FALSE(header().isEditingName());
    EXPECT_EQ(header().titleText(), QStringLiteral("Logo"));
    EXPECT_FALSE(header().titleField().hasFocus());
    EXPECT_TRUE(stack->isEmpty());
    EXPECT_EQ(storedAsset(logo.id).name, QStringLiteral("Logo"));
}

} // namespace
} // namespace tarvel::test
