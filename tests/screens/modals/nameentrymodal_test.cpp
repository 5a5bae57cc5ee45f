/*
 * Tests the name screen by itself, with no window, modal stack or library around it. make() builds
 * a screen from a request whose two callbacks write to one shared list, and the tests then send
 * keys and clicks straight to its field and buttons. Comparing that list shows what was called,
 * with which name and in which order. Neither callback closes or deletes the screen, so one screen
 * can be committed or dismissed several times in a test.
 */
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "screens/modals/nameentrymodal.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Builds a screen whose callbacks record what they receive: "commit <name>" and "dismiss".
struct NameEntryModalTest : ::testing::Test {
    // The callbacks capture the fixture, so a screen must not outlive it; the tests hold theirs in
    // local variables. The identifier is the same for each kind, as these tests do not look at it.
    std::unique_ptr<NameEntryModal> make(NameEntryKind kind, const QString &initialName = {}) {
        NameEntryRequest request;
        request.kind = kind;
        request.initialName = initialName;
        request.modalIdentifier = QStringLiteral("TarvelNewFolderModal");
        request.onCommit = [this](const QString &name) { calls.append(QStringLiteral("commit ") + name); };
        request.onDismiss = [this] { calls.append(QStringLiteral("dismiss")); };
        return std::make_unique<NameEntryModal>(request);
    }
    // Replaces the whole text in one step. That also lets a test put in a newline or a tab, which
    // as key presses would act on the screen instead of adding text.
    static void type(NameEntryModal &screen, const QString &text) { screen.field()->setText(text); }

    // One list for both callbacks, because the order matters: the name has to be handed over
    // before the dismissal.
    QStringList calls;
};

TEST_F(NameEntryModalTest, each_kind_shows_its_title_placeholder_and_button) {
    const struct {
        NameEntryKind kind;
        const char *title;
        const char *placeholder;
        const char *primary;
    } cases[] = {
        {NameEntryKind::newFolder, "New folder", "Folder name", "Create"},
        {NameEntryKind::renameFolder, "Rename folder", "Folder name", "Rename"},
        {NameEntryKind::newTag, "New tag", "Tag name", "Create"},
        {NameEntryKind::renameTag, "Rename tag", "Tag name", "Rename"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.title);
        const auto screen = make(entry.kind);
        EXPECT_EQ(screen->title(), QString::fromUtf8(entry.title));
        EXPECT_EQ(screen->field()->lineEdit()->placeholderText(), QString::fromUtf8(entry.placeholder));
        EXPECT_EQ(screen->primaryButton()->title(), QString::fromUtf8(entry.primary));
        EXPECT_EQ(screen->primaryButton()->variant(), TarvelButtonVariant::primary);
        EXPECT_EQ(screen->cancelButton()->title(), QStringLiteral("Cancel"));
        EXPECT_EQ(screen->cancelButton()->variant(), TarvelButtonVariant::ghost);
        // The screen is never shown here, so this width comes from the screen itself and not from
        // a card or layout around it.
        EXPECT_EQ(screen->width(), NameEntryModal::cardWidth);
    }
}

TEST_F(NameEntryModalTest, the_button_waits_for_a_name_that_is_not_only_white_space) {
    const auto screen = make(NameEntryKind::newFolder);
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    type(*screen, QStringLiteral("  \n\t "));
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    QTest::keyClick(screen->field()->lineEdit(), Qt::Key_Return);
    // Called directly because a disabled button takes no clicks. The method has to refuse white
    // space by itself.
    screen->commitName();
    EXPECT_TRUE(calls.isEmpty()) << "neither Return nor the button acts on white space";

    // One visible character is enough, and the leading blank does not count against it.
    type(*screen, QStringLiteral(" a"));
    EXPECT_TRUE(screen->primaryButton()->isEnabled());
}

TEST_F(NameEntryModalTest, return_and_the_button_hand_over_the_trimmed_name_then_close) {
    const auto screen = make(NameEntryKind::newTag);
    // Only the ends are trimmed: "  Landing pages \n" becomes "Landing pages" with its inner space
    // kept.
    type(*screen, QStringLiteral("  Landing pages \n"));
    QTest::keyClick(screen->field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("commit Landing pages"), QStringLiteral("dismiss")}));

    // Empties the record so that the click is judged alone. The text is still in the field after
    // the first commit, so the same two calls are expected again.
    calls.clear();
    QTest::mouseClick(screen->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("commit Landing pages"), QStringLiteral("dismiss")}));
}

TEST_F(NameEntryModalTest, cancel_close_and_esc_only_close) {
    const auto screen = make(NameEntryKind::renameFolder, QStringLiteral("Icons"));
    // The changed text could be committed, so a wrong route would add "commit Changed" to the
    // list. Three dismissals and nothing else rule that out.
    type(*screen, QStringLiteral("Changed"));
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    QTest::keyClick(screen->field()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("dismiss"), QStringLiteral("dismiss")}));
}

TEST_F(NameEntryModalTest, a_rename_opens_with_the_current_name_selected_and_typing_replaces_it) {
    const auto screen = make(NameEntryKind::renameTag, QStringLiteral("Flat"));
    QLineEdit *edit = screen->field()->lineEdit();
    // A screen that is not shown cannot hold the keyboard focus, so the proxy is checked in its
    // place.
    EXPECT_EQ(screen->focusProxy(), edit) << "the focus the card gives its screen goes to the field";
    EXPECT_EQ(screen->name(), QStringLiteral("Flat"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Flat"));
    // The initial name counts as a name, so a rename can be committed without typing.
    EXPECT_TRUE(screen->primaryButton()->isEnabled());
    // The first key replaces the selected "Flat" and the rest follow it. Without the selection the
    // two names would be mixed.
    QTest::keyClicks(edit, QStringLiteral("Bold"));
    EXPECT_EQ(screen->name(), QStringLiteral("Bold"));
}

} // namespace
