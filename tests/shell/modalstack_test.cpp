/*
 * Exercises the modal stack through real widgets. The fixture shows a 1000 by 700 layer holding
 * one text field; tests present screens on it under string identifiers, then read back the order
 * of the stack, the cards' rectangles, the backdrops or the keyboard focus. Time is manual: a fade
 * stands still until finishFade() moves the clock, so checks before that call see a modal in
 * mid-fade and checks after it see the outcome. ModalSize is also tested without a stack, against
 * plain widgets, and the parameterized test reuses the fixture to follow the first focus and the
 * first Tab.
 */
#include "shell/modalbackdrop.h"
#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/manualanimationclock.h"
#include "design/tarvelbutton.h"
#include "support/keyboardwalk.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tarvel;

namespace {

// A window-sized layer with one control, as the main window's content would be.
struct ModalStackFixture : ::testing::Test {
    // The layer is shown and made active before any test sets focus, because Qt changes the
    // application's focus widget only within the active window. The stack is built last, over a
    // layer that already has its size and its control.
    ModalStackFixture() {
        layer = std::make_unique<QWidget>();
        layer->resize(1000, 700);
        underneath = new QLineEdit(layer.get());
        layer->show();
        QApplication::setActiveWindow(layer.get());
        stack = new ModalStack(layer.get());
    }

    // The screen has no parent, as present() takes it over, even when it ends up destroying it
    // unused. Its line edit gives the card something that can hold the keyboard focus.
    static QWidget *screen(const QString &text = QStringLiteral("screen")) {
        auto *widget = new QWidget;
        auto *layout = new QVBoxLayout(widget);
        layout->addWidget(new QLabel(text));
        layout->addWidget(new QLineEdit);
        return widget;
    }

    // Runs a fade in or out to its end, so widgets removed at its end are gone.
    void finishFade() { animations.advance(std::max(ModalOverlay::fadeInDuration, ModalOverlay::fadeOutDuration)); }

    // Declared first, so it exists before the stack can start a fade and, as members are destroyed
    // in reverse order, outlives the layer and its widgets.
    test::ManualAnimationClock animations;
    std::unique_ptr<QWidget> layer;
    QLineEdit *underneath = nullptr;
    ModalStack *stack = nullptr;
};

TEST_F(ModalStackFixture, presenting_the_same_identifier_twice_keeps_one_modal) {
    stack->present(QStringLiteral("TarvelNewFolderModal"), screen(), ModalSize::fixed(400, 200), false);
    // A QPointer turns null when its widget is destroyed, where a plain pointer would dangle. No
    // event loop runs before the check, so the unused screen has to be deleted within present()
    // itself.
    QPointer<QWidget> second = screen(QStringLiteral("second"));
    stack->present(QStringLiteral("TarvelNewFolderModal"), second, ModalSize::fixed(400, 200), false);

    EXPECT_EQ(stack->identifiers(), QStringList{QStringLiteral("TarvelNewFolderModal")});
    EXPECT_TRUE(second.isNull()) << "the unused screen is dropped";
    EXPECT_EQ(layer->findChildren<ModalCard *>().size(), 1);
}

TEST_F(ModalStackFixture, dismissing_a_modal_that_is_not_on_top_only_runs_the_completion) {
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(400, 300), true);
    stack->present(QStringLiteral("B"), screen(), ModalSize::fixed(300, 200), true);

    int completions = 0;
    // A lies below B, so both stay, yet the caller still gets its completion. It has run by the
    // next line although a fade was asked for and the clock has not moved.
    stack->dismiss(QStringLiteral("A"), true, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stack->identifiers(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // Without a fade the card is gone when dismiss() returns, so no finishFade() is needed. The
    // order matters: A can be dismissed only once B no longer lies over it.
    stack->dismiss(QStringLiteral("B"), false);
    stack->dismiss(QStringLiteral("A"), false);
    EXPECT_TRUE(stack->isEmpty());
    EXPECT_TRUE(layer->findChildren<ModalCard *>().isEmpty());
}

TEST_F(ModalStackFixture, dismissing_an_empty_stack_runs_the_completion_at_once) {
    bool completed = false;
    // With nothing to fade out there is no end of a fade to wait for, so the completion runs
    // inside the call; otherwise work chained onto it would never start.
    stack->dismiss(std::nullopt, true, [&] { completed = true; });
    EXPECT_TRUE(completed);
}

TEST_F(ModalStackFixture, the_confirm_action_runs_after_the_fade_and_a_modal_it_presents_opens_over_the_window) {
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(400, 300), false);
    stack->present(QStringLiteral("TarvelDeleteTagConfirm"), screen(), ModalSize::fitted(400), false);
    finishFade();

    bool confirmed = false;
    // Dismissal has two stages. The entry leaves the stack within this call, so A is on top at
    // once; the completion runs inside the next finishFade(), while the locals it captures by
    // reference still exist.
    stack->dismiss(QStringLiteral("TarvelDeleteTagConfirm"), true, [&] {
        confirmed = true;
        EXPECT_EQ(stack->card(QStringLiteral("TarvelDeleteTagConfirm")), nullptr);
        // Presenting from inside the completion requires the stack to have finished its own
        // bookkeeping before it calls back.
        stack->present(QStringLiteral("TarvelEmptyTrashInfo"), screen(), ModalSize::fitted(400), false);
    });
    EXPECT_FALSE(confirmed) << "the action waits for the fade";
    EXPECT_EQ(stack->topIdentifier(), QStringLiteral("A")) << "the entry leaves before the fade";

    finishFade();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(stack->identifiers(), (QStringList{QStringLiteral("A"), QStringLiteral("TarvelEmptyTrashInfo")}));
    // The new modal is centred on A, the top of the stack when it was presented.
    const QRect notice = stack->card(QStringLiteral("TarvelEmptyTrashInfo"))->panelRect();
    const QRect host = stack->card(QStringLiteral("A"))->panelRect();
    // The width comes from the rectangle read as the modal opened; the centre is compared only
    // once the modal's own fade has run.
    finishFade();
    EXPECT_EQ(stack->card(QStringLiteral("TarvelEmptyTrashInfo"))->panelRect().center(), host.center());
    EXPECT_EQ(notice.width(), 400);
}

TEST_F(ModalStackFixture, a_second_modal_opens_over_the_first_and_its_backdrop_covers_only_that_card) {
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(600, 400), false);
    stack->present(QStringLiteral("B"), screen(), ModalSize::fixed(300, 200), false);
    finishFade();

    const QList<ModalBackdrop *> backdrops = layer->findChildren<ModalBackdrop *>();
    ASSERT_EQ(backdrops.size(), 2);
    // Worked positions: a 600 by 400 card centred in the 1000 by 700 layer starts at (200, 150),
    // and a 300 by 200 card centred on it starts at (350, 250). All three rectangles then share
    // the centre (499, 349), as QRect rounds down.
    const QRect a = stack->card(QStringLiteral("A"))->panelRect();
    EXPECT_EQ(backdrops[0]->geometry(), layer->rect());
    EXPECT_EQ(backdrops[1]->geometry(), a);
    EXPECT_EQ(backdrops[1]->cornerRadius(), ModalCard::cornerRadius);
    EXPECT_EQ(stack->card(QStringLiteral("B"))->panelRect().center(), a.center());
    EXPECT_EQ(a.center(), layer->rect().center());
}

TEST_F(ModalStackFixture, removing_a_lower_modal_takes_it_out_wherever_it_is) {
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(600, 400), false);
    stack->present(QStringLiteral("B"), screen(), ModalSize::fixed(300, 200), false);
    // Unlike dismiss(), this works below the top. The card is gone when the call returns, even
    // with the fades in still under way.
    stack->remove(QStringLiteral("A"));
    EXPECT_EQ(stack->identifiers(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(layer->findChildren<ModalCard *>().size(), 1);
}

// The card below goes first, as the thumbnail progress card does from under a notice: the one above now dims
// the whole window, and as it closes the keyboard goes back to the control it had before the first opened.
TEST_F(ModalStackFixture, a_modal_whose_host_is_removed_lies_over_the_window_and_returns_the_focus_there) {
    // Set before A is presented, because the control focused at that moment is the one expected to
    // get the keyboard back. B opened over A, so with A gone its way back must lead here and not
    // into the removed card.
    underneath->setFocus(Qt::OtherFocusReason);
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(600, 400), false);
    stack->present(QStringLiteral("B"), screen(), ModalSize::fixed(300, 200), false);
    finishFade();
    // No fade is run before the checks that follow, so B's backdrop has to grow from A's 600 by
    // 400 rectangle to the whole layer, and lose its rounded corners, within this call.
    stack->remove(QStringLiteral("A"));

    const QList<ModalBackdrop *> backdrops = layer->findChildren<ModalBackdrop *>();
    ASSERT_EQ(backdrops.size(), 1);
    EXPECT_EQ(backdrops[0]->geometry(), layer->rect());
    EXPECT_EQ(backdrops[0]->cornerRadius(), 0);
    EXPECT_EQ(stack->card(QStringLiteral("B"))->panelRect().center(), layer->rect().center());
    stack->dismiss(QStringLiteral("B"));
    finishFade();
    EXPECT_EQ(QApplication::focusWidget(), underneath);
}

TEST_F(ModalStackFixture, a_click_on_the_backdrop_keeps_the_modal_and_gives_it_the_focus) {
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(400, 300), false);
    finishFade();
    ModalBackdrop *backdrop = layer->findChildren<ModalBackdrop *>().first();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // A new spy for each button starts its count at zero, so one click must give exactly one
        // signal. A centred 400 by 300 card starts at (300, 200), which leaves (5, 5) well outside
        // it.
        QSignalSpy clicked(backdrop, &ModalBackdrop::clicked);
        QTest::mouseClick(backdrop, button, {}, QPoint(5, 5));
        EXPECT_EQ(clicked.size(), 1);
        EXPECT_EQ(stack->identifiers(), QStringList{QStringLiteral("A")});
    }
}

TEST_F(ModalStackFixture, the_key_identifier_is_the_top_modal_and_focus_cannot_leave_it) {
    EXPECT_TRUE(stack->keyIdentifier().isEmpty());
    stack->present(QStringLiteral("A"), screen(), ModalSize::fixed(400, 300), false);
    EXPECT_EQ(stack->keyIdentifier(), QStringLiteral("A"));

    // Asks for the focus from code, not by a click, so a backdrop that merely catches the mouse
    // would not be enough: the focus itself has to be brought back into the card.
    underneath->setFocus();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(stack->card(QStringLiteral("A"))->isAncestorOf(focused)) << "the window below takes no keys";
}

TEST_F(ModalStackFixture, the_backdrop_dims_by_appearance) {
    // The tolerance is slightly more than one step of an 8-bit alpha (1/255, about 0.0039), so a
    // rounded value such as 46/255 = 0.1804 still passes for 0.18.
    EXPECT_NEAR(ModalBackdrop::dimColor(false).alphaF(), 0.18, 0.005);
    EXPECT_NEAR(ModalBackdrop::dimColor(true).alphaF(), 0.35, 0.005);
}

TEST(ModalSize, a_fitted_modal_takes_the_width_asked_and_the_height_its_content_needs) {
    auto content = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(content.get());
    auto *label = new QLabel(QStringLiteral("A long line of text that wraps at the width of the card. ").repeated(6));
    label->setWordWrap(true);
    layout->addWidget(label);

    // The same wrapping label is measured at two widths, so the height has to be worked out for
    // the width asked. A fixed size, checked below, ignores the content.
    const QSize narrow = ModalSize::fitted(200).resolve(content.get());
    const QSize wide = ModalSize::fitted(380).resolve(content.get());
    EXPECT_EQ(narrow.width(), 200);
    EXPECT_EQ(wide.width(), 380);
    EXPECT_GT(narrow.height(), wide.height()) << "the narrower card wraps more lines";
    EXPECT_EQ(ModalSize::fixed(680, 500).resolve(content.get()), QSize(680, 500));

    // A widget without a layout has an invalid size hint of -1 by -1, so the height needs a lower
    // bound of its own to stay usable.
    auto empty = std::make_unique<QWidget>();
    EXPECT_GE(ModalSize::fitted(380, 0).resolve(empty.get()).height(), 1);
}


// What a card gives the first focus to as it opens, and that no focus ring shows until the user presses Tab.
struct FirstFocusCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *label;
    bool fieldAfterButtons; // a text field after the card's two buttons
    bool proxyIsSecond;     // the screen names its second button as its focus proxy
    const char *focusedAtOpen;
    const char *focusedAfterTab;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FirstFocusCase; without it, failures would print the struct as raw bytes.
void PrintTo(const FirstFocusCase &entry, std::ostream *out) { *out << entry.label; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ModalFirstFocus : public ModalStackFixture, public ::testing::WithParamInterface<FirstFocusCase> {};

TEST_P(ModalFirstFocus, the_card_gives_its_first_focus_without_a_ring_and_tab_brings_the_ring) {
    const FirstFocusCase &entry = GetParam();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("screen"));
    auto *layout = new QVBoxLayout(content);
    for (const char *name : {"first", "second"}) {
        auto *button = new TarvelButton(QString::fromUtf8(name), QString(), QString(), TarvelButtonVariant::secondary,
                                        TarvelButtonSize::large, false, content);
        button->setObjectName(QString::fromUtf8(name));
        layout->addWidget(button);
    }
    if (entry.fieldAfterButtons) {
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field"));
        layout->addWidget(field);
    }
    // Has to come before present(), which gives the first focus within the call.
    if (entry.proxyIsSecond)
        content->setFocusProxy(content->findChild<QWidget *>(QStringLiteral("second")));
    stack->present(QStringLiteral("A"), content, ModalSize::fixed(400, 300), false);

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(entry.focusedAtOpen));
    EXPECT_TRUE(test::ringedControls(layer.get()).isEmpty()) << "the user has not moved the focus yet";

    // In each case Tab lands on "first": from the screen itself it enters the first button, and
    // from the field or the second button, the last in the card, it wraps round instead of leaving
    // the card.
    test::pressOnFocus(Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QString::fromUtf8(entry.focusedAfterTab));
    // The ring is checked on buttons only. A case whose Tab lands on the text field would skip
    // this check.
    if (qobject_cast<TarvelButton *>(focused)) {
        EXPECT_EQ(test::ringedControls(layer.get()), QList<QWidget *>{focused});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ModalFirstFocus,
    ::testing::Values(FirstFocusCase{"buttons_only", false, false, "screen", "first"},
                      FirstFocusCase{"a_field_after_the_buttons", true, false, "field", "first"},
                      FirstFocusCase{"a_button_as_focus_proxy", false, true, "second", "first"}),
    [](const ::testing::TestParamInfo<FirstFocusCase> &info) { return std::string(info.param.label); });

} // namespace
