// The edits made in the inspector's folders, tags, notes and analysis sections, the way the user makes
// them (the add chips' pickers, the chips' remove buttons, typing, the analysis menu), each reaching the
// database with only its own field and the modification date changed.
#include "browser/inspector/addchipview.h"
#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/inspectorfolderssection.h"
#include "browser/inspector/inspectornotessection.h"
#include "browser/inspector/inspectorpickers.h"
#include "browser/inspector/inspectortagssection.h"
#include "browser/inspector/removablechipview.h"
#include "browser/popovers/itempickerpopover.h"
#include "browser/popovers/popoverrow.h"
#include "design/appearance.h"
#include "design/tokenlabel.h"
#include "inspectorfixture.h"
#include "platform/blockingwait.h"
#include "support/pictureprobe.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace tarvel::test {
namespace {

// Gives the shown asset a value in many fields, so that an edit which loses one of them is
// noticed, and leaves the other asset bare. Edits are made through the widgets and then compared,
// field by field, with what the database holds.
class InspectorSectionEdits : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        lunch = manager->createTag(QStringLiteral("Lunch"), TagColor::orange);
        blue = manager->createTag(QStringLiteral("Blue"), TagColor::blue);
        manager->createFolder(QStringLiteral("Clients"));
        // The new folder is taken from the end of the manager's list, where createFolder puts it;
        // a new tag, by contrast, goes to the front of its list.
        clients = manager->folders.get().last();
        manager->createFolder(QStringLiteral("Moodboards"));
        moodboards = manager->folders.get().last();
        shown = addAsset(QStringLiteral("Menu"), QSize(64, 40));
        other = addAsset(QStringLiteral("Other"), QSize(64, 40));
        // Starts from the library's current copy and changes only the fields below, so the rest
        // keeps what addAsset stored.
        Asset tagged = asset(shown.id);
        tagged.tagIDs = {lunch.id};
        tagged.folderIDs = {clients.id};
        tagged.notes = QStringLiteral("First notes");
        tagged.ocrText = QStringLiteral("Pay now");
        tagged.colorPalette = {QStringLiteral("#112233")};
        tagged.aiScreenType = QStringLiteral("Menu");
        tagged.aiCaption = QStringLiteral("A menu");
        tagged.aiComponentsCore = {QStringLiteral("List")};
        manager->updateAsset(tagged);
        // The filled asset must be written before the pane is made and shows it, or the tests
        // would start from a save still in flight.
        settle();
        inspector = makeInspector();
        inspector->updateSelection({shown.id});
        clock.advance(1s); // edits from here on carry a later date
    }
    void TearDown() override {
        // The pane goes first because it works with the manager, loader and clock of the fixture,
        // which the base teardown may take down.
        inspector.reset();
        InspectorTest::TearDown();
    }

    // The asset as the database holds it has every field but the edited one(s) as `before` (as stored
    // before the edit) had it, and a later modification date.
    void expectOnlyChanged(const Uuid &id, const Asset &before, const std::function<void(Asset &)> &change) {
        Asset stored = storedAsset(id);
        Asset expected = before;
        change(expected);
        // The library's own copy is checked first, with its lists in order: a tag added after
        // Lunch must stand after Lunch.
        EXPECT_EQ(asset(id).tagIDs, expected.tagIDs) << "in the library's order";
        EXPECT_EQ(asset(id).folderIDs, expected.folderIDs) << "in the library's order";
        // The database keeps memberships as sets.
        for (Asset *each : {&stored, &expected}) {
            // Both sides are sorted the same way, so the comparisons that follow do not depend on
            // the order in which the database returned the ids.
            std::sort(each->tagIDs.begin(), each->tagIDs.end());
            std::sort(each->folderIDs.begin(), each->folderIDs.end());
        }
        // Strictly later, which holds because the set-up moved the manual clock on by a second
        // after its own writes. The stored date is then copied over, so that the comparison of
        // whole assets can succeed.
        EXPECT_GT(stored.dateModified, before.dateModified);
        expected.dateModified = stored.dateModified;
        // The fields most likely to differ are compared one by one before the whole asset, so that
        // a failure names the field.
        EXPECT_EQ(stored.tagIDs, expected.tagIDs);
        EXPECT_EQ(stored.folderIDs, expected.folderIDs);
        EXPECT_EQ(stored.notes, expected.notes);
        EXPECT_EQ(stored.isFavorite, expected.isFavorite);
        EXPECT_EQ(stored.name, expected.name);
        EXPECT_EQ(stored.aiCaption, expected.aiCaption);
        EXPECT_TRUE(stored == expected) << "a field besides the edited ones changed";
    }
    // The stored asset once the pending change notification has gone out.
    Asset storedAsset(const Uuid &id) {
        // Hides the base method of the same name and lets the change notification run first, so
        // the pane has heard of the write too. This moves the clock by the debounce interval,
        // which also counts towards the delay of notes that are waiting to be saved.
        announceAssetChanges();
        return InspectorTest::storedAsset(id);
    }
    static PopoverRow &rowNamed(ItemPickerPopover &picker, const QString &text) {
        for (PopoverRow *row : picker.list().rows()) {
            if (row->text() == text)
                return *row;
        }
        // A reference cannot say that nothing was found, so a missing row throws, and the test
        // framework reports that as a failure of the test.
        throw std::runtime_error("no such row");
    }
    QStringList chipNames(const ChipListSection &section) const {
        QStringList names;
        for (const RemovableChipView *chip : section.chips())
            names.append(chip->name());
        return names;
    }

    Tag lunch;
    Tag blue;
    Folder clients;
    Folder moodboards;
    // A copy from before the tags, folders and notes were set. The tests use its id and read the
    // current fields through asset or storedAsset.
    Asset shown;
    Asset other;
    std::unique_ptr<InspectorViewController> inspector;
};

// Goes through three edits in one open picker and compares each with the same starting asset, so
// every expectation gives the complete list of tags: Lunch and Blue, then Blue, then Blue and
// Checkout.
TEST_F(InspectorSectionEdits, the_tag_picker_adds_removes_and_creates_tags_of_the_shown_asset) {
    const Asset before = storedAsset(shown.id);
    const Asset otherBefore = storedAsset(other.id);
    InspectorTagsSection &tags = inspector->tagsSection();
    EXPECT_EQ(chipNames(tags), QStringList{"Lunch"});
    QTest::mouseClick(tags.addButton(), Qt::LeftButton);
    ItemPickerPopover *picker = inspector->pickers().tagPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isShown());
    EXPECT_EQ(picker->selectedIDs(), QSet<Uuid>{lunch.id});

    QTest::mouseClick(&rowNamed(*picker, QStringLiteral("Blue")), Qt::LeftButton);
    // No clock is advanced between the click and this check, so the chips cannot be waiting for
    // the debounced notification.
    EXPECT_EQ(chipNames(tags), (QStringList{"Lunch", "Blue"})) << "the section follows at once";
    expectOnlyChanged(shown.id, before, [&](Asset &a) { a.tagIDs = {lunch.id, blue.id}; });

    QTest::mouseClick(&rowNamed(*picker, QStringLiteral("Lunch")), Qt::LeftButton); // untick
    expectOnlyChanged(shown.id, before, [&](Asset &a) { a.tagIDs = {blue.id}; });

    // No tag has this name, so the first row of the filtered list is the offer to create it.
    QTest::keyClicks(&picker->list().searchField(), QStringLiteral("Checkout"));
    QTest::mouseClick(picker->list().rows().first(), Qt::LeftButton); // Create "Checkout"
    const QList<Tag> libraryTags = manager->tags.get();
    ASSERT_EQ(libraryTags.first().name, QStringLiteral("Checkout"));
    EXPECT_TRUE(picker->selectedIDs().contains(libraryTags.first().id)) << "the new tag is ticked";
    EXPECT_EQ(chipNames(tags), (QStringList{"Blue", "Checkout"}));
    expectOnlyChanged(shown.id, before, [&](Asset &a) { a.tagIDs = {blue.id, libraryTags.first().id}; });
    EXPECT_TRUE(storedAsset(other.id) == otherBefore) << "the other asset is untouched";
}

// A tag created in a picker opened for one asset may be saved after the inspector has moved on to
// another: the tag goes to the asset the picker was opened for, and the inspector goes on showing, and
// editing, the asset it shows now.
TEST_F(InspectorSectionEdits, a_pickers_save_for_an_asset_no_longer_shown_leaves_the_shown_one_alone) {
    QTest::mouseClick(inspector->tagsSection().addButton(), Qt::LeftButton);
    ItemPickerPopover *picker = inspector->pickers().tagPicker();
    ASSERT_NE(picker, nullptr);
    // The picker stays open across the change of selection and still belongs to the asset it was
    // opened for.
    inspector->updateSelection({other.id});
    const Asset otherBefore = storedAsset(other.id);

    QTest::keyClicks(&picker->list().searchField(), QStringLiteral("Checkout"));
    QTest::mouseClick(picker->list().rows().first(), Qt::LeftButton); // Create "Checkout"
    const Tag checkout = manager->tags.get().first();
    ASSERT_EQ(checkout.name, QStringLiteral("Checkout"));
    EXPECT_TRUE(storedAsset(shown.id).tagIDs.contains(checkout.id));
    EXPECT_TRUE(storedAsset(other.id) == otherBefore);
    ASSERT_TRUE(inspector->currentAsset());
    EXPECT_EQ(inspector->currentAsset()->id, other.id);
    EXPECT_TRUE(chipNames(inspector->tagsSection()).isEmpty()) << "the shown asset has no tags";

    // An edit through the action bar shows which asset the pane would now write to: the favourite
    // mark must land on the other asset and leave the first one's mark and name as they were.
    QTest::mousePress(&inspector->actionsBar().favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(storedAsset(other.id).isFavorite);
    EXPECT_FALSE(storedAsset(shown.id).isFavorite);
    EXPECT_EQ(storedAsset(shown.id).name, QStringLiteral("Menu"));
    EXPECT_EQ(storedAsset(other.id).tagIDs, QList<Uuid>{});
}

// After a click on a row, what the user types still lands in the picker's search field.
TEST_F(InspectorSectionEdits, the_pickers_search_field_keeps_the_keyboard_after_a_row_click) {
    // Qt reports a focus widget only for an active window, so the pane's window is made active
    // first.
    QApplication::setActiveWindow(inspector.get());
    // The picker is given as a function because it does not exist until the add button has been
    // clicked.
    struct Case {
        AddChipView *addButton;
        std::function<ItemPickerPopover *()> picker;
        QString row;
    };
    for (const Case &each :
         {Case{inspector->tagsSection().addButton(), [&] { return inspector->pickers().tagPicker(); }, "Blue"},
          Case{inspector->foldersSection().addButton(), [&] { return inspector->pickers().folderPicker(); },
               "Clients"}}) {
        QTest::mouseClick(each.addButton, Qt::LeftButton);
        ItemPickerPopover *picker = each.picker();
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(&rowNamed(*picker, each.row), Qt::LeftButton);
        // The keys go to whichever widget has the focus and not straight to the search field;
        // otherwise the text would arrive there even if the row click had taken the focus away.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << each.row.toStdString();
        QTest::keyClicks(focus, QStringLiteral("zz"));
        EXPECT_EQ(picker->list().searchField().text(), QStringLiteral("zz")) << each.row.toStdString();
        // Closed before the next round, so that the folder picker does not open beside the tag
        // picker.
        picker->dismiss();
    }
}

TEST_F(InspectorSectionEdits, a_chips_remove_button_takes_the_chip_away_at_once_and_saves_the_asset) {
    const Asset before = storedAsset(shown.id);
    // Tags and folders share the same chip list base, so one loop clicks the remove button of the
    // single chip in each.
    for (ChipListSection *section : {static_cast<ChipListSection *>(&inspector->tagsSection()),
                                     static_cast<ChipListSection *>(&inspector->foldersSection())}) {
        ASSERT_EQ(section->chips().size(), 1);
        QTest::mouseClick(&section->chips().first()->removeButton(), Qt::LeftButton);
        EXPECT_TRUE(section->chips().isEmpty());
    }
    // The two removals follow each other without a wait. Both lists must end up empty, which fails
    // if the second save is built from a copy that still has the tag.
    expectOnlyChanged(shown.id, before, [](Asset &a) {
        a.tagIDs.clear();
        a.folderIDs.clear();
    });
}

TEST_F(InspectorSectionEdits, the_folder_picker_adds_and_removes_folders_and_creates_one) {
    const Asset before = storedAsset(shown.id);
    QTest::mouseClick(inspector->foldersSection().addButton(), Qt::LeftButton);
    ItemPickerPopover *picker = inspector->pickers().folderPicker();
    ASSERT_NE(picker, nullptr);
    // The asset starts in Clients. Ticking Moodboards and unticking Clients leaves Moodboards
    // alone, and creating Archive afterwards adds it behind.
    QTest::mouseClick(&rowNamed(*picker, QStringLiteral("Moodboards")), Qt::LeftButton);
    QTest::mouseClick(&rowNamed(*picker, QStringLiteral("Clients")), Qt::LeftButton);
    EXPECT_EQ(chipNames(inspector->foldersSection()), QStringList{"Moodboards"});
    expectOnlyChanged(shown.id, before, [&](Asset &a) { a.folderIDs = {moodboards.id}; });
    QTest::keyClicks(&picker->list().searchField(), QStringLiteral("Archive"));
    QTest::mouseClick(picker->list().rows().first(), Qt::LeftButton);
    const Folder archive = manager->folders.get().last();
    ASSERT_EQ(archive.name, QStringLiteral("Archive"));
    expectOnlyChanged(shown.id, before, [&](Asset &a) { a.folderIDs = {moodboards.id, archive.id}; });
}

TEST_F(InspectorSectionEdits, notes_are_saved_half_a_second_after_typing_with_nothing_else_changed) {
    const Asset before = storedAsset(shown.id);
    QPlainTextEdit &field = inspector->notesSection().textView();
    // Moves the cursor to the end of the text, so that the typed words follow the stored notes and
    // are not put in front of them.
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral(", then more"));
    // Lets any write already started finish without moving the clock, so the old notes below show
    // that the save is truly waiting for its delay.
    settle();
    EXPECT_EQ(asset(shown.id).notes, QStringLiteral("First notes")) << "not before the half second";
    clock.advance(InspectorNotesSection::saveDelay);
    expectOnlyChanged(shown.id, before, [](Asset &a) { a.notes = QStringLiteral("First notes, then more"); });
}

TEST_F(InspectorSectionEdits, notes_pending_when_the_selection_changes_are_saved_to_their_own_asset) {
    const Asset before = storedAsset(shown.id);
    const Asset otherBefore = storedAsset(other.id);
    QPlainTextEdit &field = inspector->notesSection().textView();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral(" typed"));
    // The selection changes while the text is unsaved. The notes must go to the asset they were
    // typed for, although the field already shows the next one.
    inspector->updateSelection({other.id});
    EXPECT_EQ(field.toPlainText(), QString());
    // Well past the half second, so a save timer left over from the first asset would fire now and
    // put its text into the other one.
    clock.advance(1s);
    expectOnlyChanged(shown.id, before, [](Asset &a) { a.notes = QStringLiteral("First notes typed"); });
    EXPECT_TRUE(storedAsset(other.id) == otherBefore) << "nothing reaches the next asset";
}

TEST_F(InspectorSectionEdits, notes_pending_when_another_library_opens_are_saved_to_their_own_library) {
    // Kept as a copy so that this library can be opened again after the second one has taken its
    // place.
    const Library first = library;
    const Library second = createLibrary(QStringLiteral("Second"));
    QPlainTextEdit &field = inspector->notesSection().textView();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral(" before the switch"));
    // The delay has not run out here, so the notes can be saved only because the library is being
    // changed. They have to reach the first library before it closes, and opening it again reads
    // them from its own database.
    ASSERT_NO_FATAL_FAILURE(open(second)); // within the half second
    ASSERT_NO_FATAL_FAILURE(open(first));
    EXPECT_EQ(storedAsset(shown.id).notes, QStringLiteral("First notes before the switch"));
}

TEST_F(InspectorSectionEdits, notes_typed_just_before_the_program_ends_reach_the_database_as_the_library_closes) {
    const Library opened = library;
    QPlainTextEdit &field = inspector->notesSection().textView();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral(" before quitting"));
    // The program's end, within the half second: the waiting edits are handed on, then the library closes.
    inspector->savePendingEdits();
    // Closing comes after the pending edits are handed over, since a closed library could no
    // longer take them. The wait lets the closing finish before the same library is opened again,
    // so the notes read below come from what was stored.
    blockingWait(manager->closeLibrary());
    ASSERT_NO_FATAL_FAILURE(open(opened));
    EXPECT_EQ(storedAsset(shown.id).notes, QStringLiteral("First notes before quitting"));
}

// Two edits of one asset overlap: the favourite is saved while the notes still wait for their
// delay. If either were written from a copy taken before the other, one of the two changes would
// be lost.
TEST_F(InspectorSectionEdits, a_favourite_toggled_while_notes_wait_keeps_both_edits) {
    const Asset before = storedAsset(shown.id);
    QPlainTextEdit &field = inspector->notesSection().textView();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral("!"));
    QTest::mouseClick(&inspector->actionsBar().favoriteButton(), Qt::LeftButton);
    clock.advance(InspectorNotesSection::saveDelay);
    expectOnlyChanged(shown.id, before, [](Asset &a) {
        a.isFavorite = true;
        a.notes = QStringLiteral("First notes!");
    });
}

TEST_F(InspectorSectionEdits, clearing_the_analysis_keeps_the_text_and_palette_and_shows_not_processed) {
    const Asset before = storedAsset(shown.id);
    // The menu is made without a parent, so nothing else would delete it and the test owns it.
    std::unique_ptr<QMenu> menu(inspector->aiTagsSection().makeContextMenu(nullptr));
    menu->actions().last()->trigger(); // Clear AI Data
    EXPECT_EQ(inspector->aiTagsSection().statusLabel().text(), QStringLiteral("Not processed yet"));
    // Only the three analysis fields are emptied in the expected asset. The recognised text and
    // the palette stay as the set-up filled them, so the comparison fails if clearing takes them
    // as well.
    expectOnlyChanged(shown.id, before, [](Asset &a) {
        a.aiScreenType.reset();
        a.aiCaption.reset();
        a.aiComponentsCore.clear();
    });
}

TEST_F(InspectorSectionEdits, the_whole_pane_looks_right_in_light_and_dark) {
    inspector->resize(320, 1100);
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        // Laying out one widget can ask for another layout above or below it, so a single pass may
        // leave the pane half arranged. Several rounds let those requests run down before the
        // picture is taken.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        saveScreenshot(inspector->grab().toImage(),
                       QStringLiteral("inspector-pane-") + QLatin1String(mode == AppearanceMode::dark ? "dark" : "light"));
    }
    // The appearance is shared by the whole process and this class's teardown does not reset it,
    // so the test sets it back itself for those that follow.
    Appearance::shared().setMode(AppearanceMode::light);
}

} // namespace
} // namespace tarvel::test
