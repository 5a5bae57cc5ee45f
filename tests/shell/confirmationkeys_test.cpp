// The keyboard on a confirmation card opened through the modal stack: Return and Space press the focused
// button (the confirm button until the user moves), Return with Shift or Ctrl held as well, Esc cancels,
// Tab moves between the card's two buttons only, and the focus ring shows once the user has moved the
// focus with the keyboard.

#include "shell/confirmationprompt.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "support/waituntil.h"
#include "support/keyboardwalk.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// Given to the prompt and used again to find its card in the stack, so both must stay the same
// text.
const QString identifier = QStringLiteral("TarvelEmptyTrashConfirm");

// One row of the table. For example, tab_then_space moves from "confirm" to "cancel" with one Tab,
// then Space presses "cancel", so the card closes and the confirm action must not have run.
struct KeysCase {
    const char *label;
    QList<int> moves; // Qt::Key_Tab or Qt::Key_Backtab, pressed first
    int key;          // then this one
    QString focusedBeforeKey;
    bool confirms;
    // Last and with a default, so that rows with no key held can leave it out.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // held with `key`
};

// GoogleTest finds this by the argument's type and prints the row's label instead of its raw
// bytes.
void PrintTo(const KeysCase &keys, std::ostream *out) { *out << keys.label; }

// GoogleTest builds a new fixture for each row, so every row starts with its own window and card
// and with `confirmed` false.
class ConfirmationKeys : public ::testing::TestWithParam<KeysCase> {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        underneath = new QLineEdit(&window); // the window's own control, which the card keeps the keys from
        window.show();
        QApplication::setActiveWindow(&window);
        // QApplication reports a focus widget only while a window of the program is active.
        // Without this wait the focus checks could see "(none)".
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        stack = new ModalStack(&window);

        ConfirmationPrompt prompt;
        prompt.identifier = identifier;
        prompt.title = QStringLiteral("Empty trash");
        prompt.message =
            QStringLiteral("This will permanently delete 2 assets. This action cannot be undone.");
        prompt.confirmTitle = QStringLiteral("Empty Trash");
        prompt.confirmVariant = TarvelButtonVariant::danger;
        prompt.iconName = QStringLiteral("trash");
        // Only the confirm button's action sets the flag, so a card that closes with it still
        // false was cancelled.
        prompt.confirmAction = [this] { confirmed = true; };
        // The prompt is moved from here, so the check below uses the constant and not
        // `prompt.identifier`.
        presentConfirmation(*stack, std::move(prompt));
        ASSERT_TRUE(stack->contains(identifier));
    }

    // Falls back to a readable name, so that a lost focus fails the comparison instead of
    // dereferencing null.
    static QString focusedName() {
        const QWidget *focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QStringLiteral("(none)");
    }

    QWidget window;
    QLineEdit *underneath = nullptr;
    ModalStack *stack = nullptr; // owned by the window
    bool confirmed = false;
};

TEST_P(ConfirmationKeys, return_and_space_press_the_focused_button) {
    const KeysCase &keys = GetParam();
    EXPECT_EQ(focusedName(), QStringLiteral("confirm")) << "the card opens with its default button focused";
    EXPECT_TRUE(test::ringedControls(&window).isEmpty()) << "no ring before the user moves the focus";
    // The focused widget is read again before each press, since the press before moved it. With
    // two buttons the focus comes round: two Tabs go from "confirm" to "cancel" and back, and a
    // single step backwards also ends on "cancel".
    for (const int move : keys.moves) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // `Qt::Key_Backtab` in a row only marks the direction; what is sent is Tab with Shift
        // held.
        if (move == Qt::Key_Backtab)
            QTest::keyClick(focused, Qt::Key_Tab, Qt::ShiftModifier);
        else
            QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(focusedName(), keys.focusedBeforeKey);
    EXPECT_FALSE(underneath->hasFocus());
    if (!keys.moves.isEmpty()) {
        // Compares the whole list, so a ring left behind on the other button fails as well as a
        // missing one.
        EXPECT_EQ(test::ringedControls(&window), QList<QWidget *>{QApplication::focusWidget()})
            << "the ring marks where Tab went";
    }

    // Taken before the key press, because the card is deleted as it closes. The QPointer then
    // turns null, which the wait below watches for whichever button was pressed.
    const QPointer<ModalCard> card = stack->card(identifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(keys.key), keys.modifiers);
    ASSERT_TRUE(test::waitUntil([&] { return card.isNull(); })) << "the card closed";
    EXPECT_EQ(confirmed, keys.confirms);
}

// Each label also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. `Qt::Key_Return` is the main key and `Qt::Key_Enter` the keypad's.
INSTANTIATE_TEST_SUITE_P(
    EmptyTrash, ConfirmationKeys,
    ::testing::Values(
        KeysCase{"return_at_once", {}, Qt::Key_Return, QStringLiteral("confirm"), true},
        KeysCase{"space_at_once", {}, Qt::Key_Space, QStringLiteral("confirm"), true},
        KeysCase{"escape", {}, Qt::Key_Escape, QStringLiteral("confirm"), false},
        KeysCase{"tab_then_space", {Qt::Key_Tab}, Qt::Key_Space, QStringLiteral("cancel"), false},
        KeysCase{"shift_tab_then_space", {Qt::Key_Backtab}, Qt::Key_Space, QStringLiteral("cancel"), false},
        KeysCase{"tab_then_return", {Qt::Key_Tab}, Qt::Key_Return, QStringLiteral("cancel"), false},
        KeysCase{"tab_then_keypad_enter", {Qt::Key_Tab}, Qt::Key_Enter, QStringLiteral("cancel"), false},
        KeysCase{"tab_twice_then_return", {Qt::Key_Tab, Qt::Key_Tab}, Qt::Key_Return, QStringLiteral("confirm"), true},
        KeysCase{"tab_twice_then_space", {Qt::Key_Tab, Qt::Key_Tab}, Qt::Key_Space, QStringLiteral("confirm"), true},
        KeysCase{"shift_return_at_once", {}, Qt::Key_Return, QStringLiteral("confirm"), true, Qt::ShiftModifier},
        KeysCase{"ctrl_return_at_once", {}, Qt::Key_Return, QStringLiteral("confirm"), true, Qt::ControlModifier},
        KeysCase{"tab_then_shift_return", {Qt::Key_Tab}, Qt::Key_Return, QStringLiteral("cancel"), false,
                 Qt::ShiftModifier},
        KeysCase{"tab_then_ctrl_return", {Qt::Key_Tab}, Qt::Key_Return, QStringLiteral("cancel"), false,
                 Qt::ControlModifier},
        KeysCase{"tab_then_ctrl_keypad_enter", {Qt::Key_Tab}, Qt::Key_Enter, QStringLiteral("cancel"), false,
                 Qt::ControlModifier | Qt::KeypadModifier}),
    [](const ::testing::TestParamInfo<KeysCase> &info) { return std::string(info.param.label); });

} // namespace
