/*
 * Sends synthetic key and mouse events to ConfirmationModal and checks which callback runs, where
 * its message wraps and which icon names it looks up. One helper fills in the options and binds
 * both callbacks to a counter on the test's stack, so a key press or click is judged by the counts
 * it leaves behind. The wrap test lays the label's text out a second time, since a QLabel does not
 * report where its lines end. The icon test compares ordered lists of candidate names, then asks
 * built modals whether an icon came out.
 */
#include "design/appearance.h"
#include "design/confirmationmodal.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Callback counts for one test. The callbacks hold a reference to it, so it is declared before the
// modal and destroyed after it.
struct Calls {
    int confirmed = 0;
    int cancelled = 0;
};

// Both callbacks capture calls by reference, so the returned options, and a modal built from them,
// must not run them after that object is gone. Without an identifier the modal gets a null string,
// which is how the plain key test builds it.
ConfirmationModalOptions options(Calls &calls, bool showsCancel = true, QString identifier = {}) {
    ConfirmationModalOptions o;
    o.title = QStringLiteral("Delete tag");
    o.message = QStringLiteral("The tag is removed from every asset.");
    o.confirmTitle = QStringLiteral("Delete");
    o.confirmVariant = TarvelButtonVariant::danger;
    o.showsCancel = showsCancel;
    o.onConfirm = [&calls] {
        ++calls.confirmed;
    };
    o.onCancel = [&calls] {
        ++calls.cancelled;
    };
    o.modalIdentifier = identifier;
    return o;
}

TEST(ConfirmationModal, keys_run_the_callbacks_and_are_swallowed) {
    Calls calls;
    ConfirmationModal modal(options(calls, /*showsCancel*/ false));
    modal.show();
    QTest::keyClick(&modal, Qt::Key_Escape);
    EXPECT_EQ(calls.cancelled, 1); // Esc cancels without a Cancel button
    QTest::keyClick(&modal, Qt::Key_Return);
    // The keypad's Enter has its own key code, apart from Return, so both are pressed; together
    // they bring confirmed to 2.
    QTest::keyClick(&modal, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(calls.confirmed, 2);
    // A key with no meaning here leaves the sum at one cancel plus two confirms.
    QTest::keyClick(&modal, Qt::Key_A);
    EXPECT_EQ(calls.confirmed + calls.cancelled, 3);
    modal.hide();
    QTest::keyClick(&modal, Qt::Key_Return);
    EXPECT_EQ(calls.confirmed, 2); // no monitor once it is gone
}

// The keys go to another window, not to the modal, so the modal has to see presses beyond its own
// widgets. The same press counts 0 while the query names another modal and 1 once it names this
// one.
TEST(ConfirmationModal, an_identified_modal_takes_keys_only_while_it_is_the_key_target) {
    Calls calls;
    ConfirmationModal modal(options(calls, true, QStringLiteral("TarvelDeleteTagConfirm")));
    QString keyTarget = QStringLiteral("TarvelOtherModal");
    // The query reads keyTarget by reference, so the later assignment changes its answer without
    // setting a new query.
    modal.setKeyTargetQuery([&keyTarget] { return keyTarget; });
    QWidget other;
    other.show();
    modal.show();
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(calls.confirmed, 0);
    keyTarget = QStringLiteral("TarvelDeleteTagConfirm");
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(calls.confirmed, 1);
}

TEST(ConfirmationModal, buttons_run_the_callbacks) {
    Calls calls;
    ConfirmationModal modal(options(calls));
    modal.resize(400, 200);
    auto *cancel = modal.findChild<TarvelButton *>(QStringLiteral("cancel"));
    auto *confirm = modal.findChild<TarvelButton *>(QStringLiteral("confirm"));
    // Stops the test here if either button is missing, since the lines below dereference both.
    ASSERT_TRUE(cancel && confirm);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_EQ(calls.confirmed, 1);
    EXPECT_EQ(cancel->variant(), TarvelButtonVariant::ghost);
    EXPECT_EQ(confirm->variant(), TarvelButtonVariant::danger);

    Calls single;
    // Built without a Cancel button and never resized, so the width of 400 is the modal's own and
    // not one set by the test.
    ConfirmationModal alone(options(single, false));
    EXPECT_EQ(alone.findChild<TarvelButton *>(QStringLiteral("cancel")), nullptr);
    EXPECT_EQ(alone.width(), 400);
}

// Where the card's message breaks its lines, as offsets into the message as given (the break hints it is
// shown with left out): the offset each line but the last ends at.
QList<qsizetype> messageBreaks(ConfirmationModal &modal) {
    // The modal is not shown here, so the layout is run by hand; until then the label's rectangle
    // would not be the one its text is wrapped in.
    modal.layout()->activate();
    const auto *label = modal.findChild<QLabel *>(QStringLiteral("message"));
    if (!label)
        return {};
    // Repeats the label's layout with its text, font, alignment and word wrap. If one of these
    // differed from the label, the breaks found would not be the ones on screen.
    QTextLayout layout(label->text(), label->font());
    QTextOption option(label->alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<qsizetype> breaks;
    qsizetype shown = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it is set before the line is
        // read and before the next one is created.
        line.setLineWidth(label->contentsRect().width());
        // Line offsets count the zero-width space and word joiner that the shown text contains.
        // Dropping them from each piece keeps the sum in step with the plain message: a first line
        // of "ab/" plus one zero-width space is 4 characters long but adds 3.
        shown += label->text()
                     .mid(line.textStart(), line.textLength())
                     .remove(QChar(0x200B))
                     .remove(QChar(0x2060))
                     .size();
        breaks.append(shown);
    }
    layout.endLayout();
    // The last entry is the end of the message and no break. A message on a single line therefore
    // gives an empty list, which the caller asserts against.
    breaks.removeLast();
    return breaks;
}

// A path in a card's message wraps only after a separator, whatever column it starts at: a line ended
// inside "Client-Projects-2026", after its second hyphen.
TEST(ConfirmationModal, a_path_in_the_message_wraps_only_after_a_separator) {
    const QString path =
        QStringLiteral("/home/ada/Client-Projects-2026/Moodboards-Autumn-Winter/reference-sheet-final.png");
    for (int lead = 1; lead <= 48; ++lead) {
        SCOPED_TRACE(lead);
        Calls calls;
        ConfirmationModalOptions shown = options(calls);
        // Words before it of every length, so that the path starts at every column in turn.
        QString words;
        // For lead 10 this gives 10 / 8 + 1 = 2 words of 10 % 8 + 1 = 3 letters, each with a
        // space: 8 characters, so that after "Kept " the path starts at offset 13.
        for (int word = 0; word <= lead / 8; ++word)
            words += QString(lead % 8 + 1, u'x') + u' ';
        shown.message =
            QStringLiteral("Kept ") + words + path + QStringLiteral(": it lies outside the library.");
        ConfirmationModal modal(shown);
        const qsizetype pathStart = shown.message.indexOf(path);
        const QList<qsizetype> breaks = messageBreaks(modal);
        ASSERT_FALSE(breaks.isEmpty()) << "the message wraps";
        for (const qsizetype at : breaks) {
            // An offset equal to the path's start or end is a break beside the path, which is
            // allowed. In between, at is one past the line's last character, so at - 1 is the
            // character that must be the slash.
            if (at > pathStart && at < pathStart + path.size()) {
                EXPECT_EQ(shown.message[at - 1], u'/')
                    << "a line ends with \"" << shown.message.mid(pathStart, at - pathStart).toStdString()
                    << "\"";
            }
        }
    }
}

// Names come in pairs, the plain one before the one with the theme prefix, and the pairs follow
// the order in which states are tried. An icon name goes through default, hover and active under a
// sidebar prefix; an asset base name starts from the requested variant.
TEST(ConfirmationModal, icon_lookup_order) {
    Calls calls;
    ConfirmationModalOptions trash = options(calls);
    trash.iconName = QStringLiteral("trash");
    EXPECT_EQ(
        confirmationModalIconCandidates(trash, IconTheme::light),
        QStringList({"sidebar_trash_default", "light_sidebar_trash_default", "sidebar_trash_hover",
                     "light_sidebar_trash_hover", "sidebar_trash_active", "light_sidebar_trash_active"}));

    ConfirmationModalOptions ai = options(calls);
    ai.iconAssetBaseName = QStringLiteral("ai");
    ai.iconAssetVariant = ConfirmationModalAssetIconVariant::defaultState;
    EXPECT_EQ(confirmationModalIconCandidates(ai, IconTheme::dark).mid(0, 2),
              QStringList({"ai_default", "dark_ai_default"}));
    ai.iconAssetVariant = ConfirmationModalAssetIconVariant::active;
    // Index 2 opens the second pair, so hover is the state tried after active.
    EXPECT_EQ(confirmationModalIconCandidates(ai, IconTheme::dark)[2], QStringLiteral("ai_hover"));
    // With no variant requested, hover comes before default and active is not tried.
    ai.iconAssetVariant.reset();
    EXPECT_EQ(confirmationModalIconCandidates(ai, IconTheme::dark),
              QStringList({"ai_hover", "dark_ai_hover", "ai_default", "dark_ai_default"}));

    ConfirmationModalOptions symbol = options(calls);
    symbol.iconName = QStringLiteral("exclamationmark.triangle.fill");
    // A symbol name has no asset candidates, yet the modal still shows an icon for it.
    EXPECT_TRUE(confirmationModalIconCandidates(symbol, IconTheme::dark).isEmpty());
    EXPECT_TRUE(ConfirmationModal(symbol).shownIcon().has_value());

    ConfirmationModalOptions missing = options(calls);
    // The asset name takes precedence over the icon name: when no such asset exists, the modal
    // shows nothing although "xmark" is set as well.
    missing.iconAssetBaseName = QStringLiteral("nosuchicon");
    missing.iconName = QStringLiteral("xmark");
    EXPECT_FALSE(ConfirmationModal(missing).shownIcon().has_value()); // no symbol instead

    EXPECT_FALSE(ConfirmationModal(options(calls)).shownIcon().has_value());
}

} // namespace
