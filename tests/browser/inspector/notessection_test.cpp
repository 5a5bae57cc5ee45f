// The notes section on its own: when typed notes are handed on, for which asset, and what the field shows.
#include "browser/inspector/inspectornotessection.h"
#include "design/tokenlabel.h"
#include "inspectorsectionfixture.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace tarvel::test {
namespace {

// Drives one notes section with the fixture's clock, so the save delay passes through
// clock.advance and not by waiting. The asset first starts with the notes "Kept" and second has
// none, which gives the tests a filled and an empty case. The window owns section and other, so
// these are plain pointers, while saves records the notesChanged signals the tests compare.
class NotesSectionTest : public InspectorSectionTest {
protected:
    void SetUp() override {
        InspectorSectionTest::SetUp();
        first = addAsset(QStringLiteral("First"), [](Asset &a) { a.notes = QStringLiteral("Kept"); });
        second = addAsset(QStringLiteral("Second"));
        other = new QLineEdit(&window); // somewhere else for the focus to go
        window.layout()->addWidget(other);
        section = &host(std::make_unique<InspectorNotesSection>(clock));
        saves = std::make_unique<QSignalSpy>(section, &InspectorNotesSection::notesChanged);
        // A widget has keyboard focus only in the active window, so the hasFocus checks depend on
        // this.
        QApplication::setActiveWindow(&window);
    }

    // Writes each recorded signal as the asset's name and the notes, such as "first:Kept typed".
    // An id other than that of first is written as "second:".
    QStringList savesMade() const {
        QStringList made;
        for (const QList<QVariant> &save : *saves)
            made.append((save[0].value<Uuid>() == first.id ? QStringLiteral("first:") : QStringLiteral("second:")) +
                        save[1].toString());
        return made;
    }
    // A text edit is a scroll area and takes its mouse events through the viewport, so the click
    // goes there.
    void clickIntoField() { QTest::mouseClick(section->textView().viewport(), Qt::LeftButton); }
    // Each line of `text` typed at the end of the notes, a Return between lines.
    void type(const QString &text) {
        // Ctrl+End puts the cursor behind the existing text, so typing " typed" into "Kept" gives
        // "Kept typed" wherever the cursor was.
        QTest::keyClick(&section->textView(), Qt::Key_End, Qt::ControlModifier);
        // A trailing line break yields an empty last piece: "  word \n" becomes "  word " and "",
        // so Return is pressed and nothing follows it.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(&section->textView(), Qt::Key_Return);
            QTest::keyClicks(&section->textView(), lines[i]);
        }
    }
    // A character that no key of the test's keyboard makes (an emoji), as an input method would send it.
    void typeText(const QString &text) {
        // The text goes in as one event because an emoji can take two UTF-16 units, and keyClicks
        // would send a key for each unit.
        QTest::sendKeyEvent(QTest::Click, &section->textView(), Qt::Key_unknown, text, Qt::NoModifier);
    }

    Asset first;
    Asset second;
    QLineEdit *other = nullptr;
    InspectorNotesSection *section = nullptr;
    std::unique_ptr<QSignalSpy> saves;
};

TEST_F(NotesSectionTest, typing_is_handed_on_once_half_a_second_after_the_last_key) {
    section->configure(first);
    clickIntoField();
    type(QStringLiteral(" and more"));
    clock.advance(499ms);
    EXPECT_TRUE(savesMade().isEmpty());
    type(QStringLiteral("!"));
    // By now 998 ms have passed since the first typing but only 499 ms since the "!", so a timer
    // that was not restarted would already have fired.
    clock.advance(499ms);
    EXPECT_TRUE(savesMade().isEmpty()) << "each key starts the half second again";
    clock.advance(1ms);
    EXPECT_EQ(savesMade(), QStringList{"first:Kept and more!"});
    // Four more delays pass without another save, so the timer does not repeat.
    clock.advance(2s);
    EXPECT_EQ(savesMade().size(), 1);
}

TEST_F(NotesSectionTest, ending_editing_hands_on_at_once_and_the_timer_never_fires) {
    // The first pass ends editing with Escape on first, the second by moving the focus on second.
    // Clearing the spy at the start of each pass lets both expect exactly one save, and leaves
    // only "second:x" at the end.
    for (const bool byEscape : {true, false}) {
        saves->clear();
        section->configure(byEscape ? first : second);
        clickIntoField();
        ASSERT_TRUE(section->textView().hasFocus());
        type(QStringLiteral("x"));
        if (byEscape)
            QTest::keyClick(&section->textView(), Qt::Key_Escape);
        else
            other->setFocus();
        EXPECT_FALSE(section->textView().hasFocus());
        EXPECT_EQ(savesMade().size(), 1) << (byEscape ? "Esc" : "focus elsewhere");
        // Twice the delay, so a timer left running after the immediate save would show up as a
        // second one.
        clock.advance(1s);
        EXPECT_EQ(savesMade().size(), 1);
    }
    EXPECT_EQ(savesMade(), QStringList{"second:x"});
}

TEST_F(NotesSectionTest, notes_are_handed_on_trimmed_while_the_field_keeps_what_was_typed) {
    section->configure(second);
    type(QStringLiteral("  word \n"));
    clock.advance(InspectorNotesSection::saveDelay);
    EXPECT_EQ(savesMade(), QStringList{"second:word"});
    EXPECT_EQ(section->textView().toPlainText(), QStringLiteral("  word \n"));
    Asset saved = second;
    saved.notes = QStringLiteral("word");
    // The stored notes now differ from the field only by the trimmed blanks. Writing them back
    // would remove spaces and a line break the user may still be typing after.
    section->configure(saved); // the library's refresh after the save
    EXPECT_EQ(section->textView().toPlainText(), QStringLiteral("  word \n"));
}

TEST_F(NotesSectionTest, showing_another_asset_hands_pending_notes_on_for_their_own_asset_first) {
    section->configure(first);
    type(QStringLiteral(" typed"));
    // The save is still pending when the asset changes. It has to go out under the id of first
    // before the field is emptied for second, or the typed text would be lost or stored with the
    // wrong asset.
    section->configure(second);
    EXPECT_EQ(savesMade(), QStringList{"first:Kept typed"});
    EXPECT_EQ(section->textView().toPlainText(), QString());
    clock.advance(1s);
    EXPECT_EQ(savesMade().size(), 1) << "nothing reaches the next asset";
}

TEST_F(NotesSectionTest, a_refresh_of_the_same_asset_keeps_pending_typing_and_its_save) {
    section->configure(first);
    type(QStringLiteral(" typed"));
    // The copy has a new name but still the old notes "Kept", so taking its notes into the field
    // would wipe out the pending typing.
    Asset renamed = first;
    renamed.name = QStringLiteral("Renamed.png");
    section->configure(renamed);
    EXPECT_EQ(section->textView().toPlainText(), QStringLiteral("Kept typed"));
    clock.advance(InspectorNotesSection::saveDelay);
    EXPECT_EQ(savesMade(), QStringList{"first:Kept typed"});
}

TEST_F(NotesSectionTest, a_change_made_elsewhere_replaces_notes_that_were_not_being_edited) {
    section->configure(first);
    Asset changed = first;
    changed.notes = QStringLiteral("Changed elsewhere");
    section->configure(changed);
    EXPECT_EQ(section->textView().toPlainText(), QStringLiteral("Changed elsewhere"));
    // Filling the field from configure also changes its text, but that must not count as typing,
    // or each refresh would cause a save.
    EXPECT_TRUE(savesMade().isEmpty());
}

TEST_F(NotesSectionTest, notes_equal_to_the_stored_ones_are_not_handed_on) {
    section->configure(first);
    type(QStringLiteral("x"));
    // The field is back to "Kept" when the delay ends, so what counts is the text at that moment,
    // not that keys were pressed.
    QTest::keyClick(&section->textView(), Qt::Key_Backspace);
    clock.advance(1s);
    // "Kept  " is trimmed to "Kept" before it is compared, so this makes no save either.
    type(QStringLiteral("  "));
    clock.advance(1s);
    EXPECT_TRUE(savesMade().isEmpty());
}

TEST_F(NotesSectionTest, without_an_asset_typing_hands_nothing_on) {
    type(QStringLiteral("lost"));
    clock.advance(1s);
    // The timer's path has been tried by the advance; this tries the direct one, which also has no
    // asset to save for.
    section->flush();
    EXPECT_TRUE(savesMade().isEmpty());
}

TEST_F(NotesSectionTest, the_placeholder_shows_exactly_while_the_field_is_empty) {
    const TokenLabel &placeholder = section->placeholderLabel();
    section->configure(second);
    EXPECT_TRUE(placeholder.isVisible());
    EXPECT_EQ(placeholder.text(), QStringLiteral("Start writing ..."));
    type(QStringLiteral("a"));
    EXPECT_FALSE(placeholder.isVisible());
    QTest::keyClick(&section->textView(), Qt::Key_Backspace);
    EXPECT_TRUE(placeholder.isVisible());
    // The placeholder goes by the raw text and the save by the trimmed text. So " \n" hides the
    // placeholder, yet equals the empty notes of second and is not handed on.
    type(QStringLiteral(" \n"));
    EXPECT_FALSE(placeholder.isVisible()) << "spaces count as text";
    clock.advance(1s);
    EXPECT_TRUE(savesMade().isEmpty()) << "blank notes on an asset without notes change nothing";
    section->configure(first);
    EXPECT_FALSE(placeholder.isVisible());
}

// Notes longer than the field scroll it; once they are gone the placeholder shows at the field's top
// again, not where the scrolled text took it.
TEST_F(NotesSectionTest, the_placeholder_returns_to_the_top_of_the_field_after_the_notes_scrolled) {
    const TokenLabel &placeholder = section->placeholderLabel();
    QPlainTextEdit &field = section->textView();
    section->configure(second);
    clickIntoField();
    type(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
    ASSERT_GT(field.verticalScrollBar()->value(), 0) << "the notes scrolled the field";

    // Going to first and back replaces the twelve lines with the empty notes of second, since the
    // local copy of second never received what was typed.
    section->configure(first);
    section->configure(second);
    ASSERT_TRUE(placeholder.isVisible());
    // Mapped into the field's coordinates, the same ones the viewport's geometry uses, so the two
    // corners can be compared directly.
    const QRect shownAt(placeholder.mapTo(&field, QPoint(0, 0)), placeholder.size());
    EXPECT_EQ(shownAt.topLeft(), field.viewport()->geometry().topLeft());
    EXPECT_TRUE(field.rect().contains(shownAt));
}

TEST_F(NotesSectionTest, tab_skips_the_field_and_a_click_on_the_header_edits_at_the_end) {
    section->configure(first);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_FALSE(section->textView().hasFocus());
    // Four pixels in from the top right corner of the section lies on the header, outside the text
    // field.
    QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(section->width() - 4, 4));
    EXPECT_TRUE(section->textView().hasFocus());
    // The cursor stands at 4, behind "Kept", so the emoji typed next is appended.
    EXPECT_EQ(section->textView().textCursor().position(), QStringLiteral("Kept").size());
    typeText(QStringLiteral("😀"));
    EXPECT_EQ(section->textView().toPlainText(), QStringLiteral("Kept😀"));
}

TEST_F(NotesSectionTest, notes_look_right_in_light_and_dark) {
    section->configure(first);
    // The line edit shares the window; left visible, it would be in the screenshots and would
    // satisfy the check for drawn pixels even if the section were blank.
    other->hide();
    lookInLightAndDark(QStringLiteral("inspector-notes"));
    section->configure(second);
    lookInLightAndDark(QStringLiteral("inspector-notes-empty"));
}

} // namespace
} // namespace tarvel::test
