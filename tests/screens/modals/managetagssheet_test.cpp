#include "screens/modals/colorswatchview.h"
#include "screens/modals/managetagrowview.h"
#include "screens/modals/managetagssheet.h"
#include "screens/modals/tagcolorpickerview.h"
#include "shell/openlibraryshellfixture.h"
#include "shell/mainwindow.h"
#include "shell/rootsplitviewactions.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/elidedlabel.h"
#include "design/styledtextfield.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "support/keyboardwalk.h"
#include "support/pictureprobe.h"
#include "support/sampleasset.h"

#include "browser/grid/overlayscrollbar.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

const QString manageTagsIdentifier = QStringLiteral("TarvelManageTagsModal");
const QString deleteIdentifier = QStringLiteral("TarvelManageTagsDelete");

// The tag manager as the tag filter's Manage Tags opens it: through the window's command, over a real
// library, with the command's own delete question.
class ManageTagsSheetTest : public test::OpenLibraryShellTest {
protected:
    void SetUp() override {
        OpenLibraryShellTest::SetUp();
        actions = std::make_unique<RootSplitViewActions>(
            RootSplitViewActions::Dependencies{*manager, *modals, sheetScreens()});
        library = createLibrary(QStringLiteral("Tags"));
        open(library);
    }

    RootSplitViewActions::Screens sheetScreens() {
        RootSplitViewActions::Screens screens;
        screens.manageTags = [this](auto dismiss, const QString &identifier, auto requestDelete) {
            return new ManageTagsSheet(*manager, clock, {std::move(dismiss), identifier, std::move(requestDelete)});
        };
        return screens;
    }

    Tag makeTag(const QString &name, TagColor color = TagColor::blue) { return manager->createTag(name, color); }

    // A naming has begun and its name field, shown, has the keyboard.
    static bool namingHasTheKeyboard(const ManageTagsSheet &sheet) {
        const std::optional<Uuid> id = sheet.editingTagID();
        const ManageTagRowView *row = id ? sheet.row(*id) : nullptr;
        return row && row->nameField() && row->nameField()->isVisible() &&
               QApplication::focusWidget() == row->nameField();
    }

    ManageTagsSheet *show() {
        actions->showManageTags();
        ModalCard *card = modals->card(manageTagsIdentifier);
        return card ? qobject_cast<ManageTagsSheet *>(card->content()) : nullptr;
    }

    static void type(ManageTagRowView *row, const QString &text) {
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->nameField(), nullptr);
        row->nameField()->setText(text);
    }

    QStringList tagNames() const {
        QStringList names;
        for (const Tag &tag : manager->tags.get())
            names.append(tag.name);
        return names;
    }

    int assetsTagged(const Uuid &tagID) const {
        int count = 0;
        for (const Asset &asset : manager->assets.get())
            count += asset.tagIDs.contains(tagID) ? 1 : 0;
        return count;
    }

    std::unique_ptr<RootSplitViewActions> actions;
};

TEST_F(ManageTagsSheetTest, an_empty_library_shows_the_empty_state_and_add_tag_names_a_new_first_tag) {
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(modals->card(manageTagsIdentifier)->panelRect().size(), QSize(480, 420));
    EXPECT_TRUE(sheet->showsEmptyState());

    makeTag(QStringLiteral("Older"));
    EXPECT_FALSE(sheet->showsEmptyState()) << "the list follows the library's tags";
    QTest::mouseClick(sheet->addTagButton(), Qt::LeftButton);
    ASSERT_EQ(tagNames(), (QStringList{QStringLiteral("Tag name"), QStringLiteral("Older")}));
    ManageTagRowView *first = sheet->rows().first();
    EXPECT_EQ(first->tag().id, manager->tags.get().first().id);
    EXPECT_TRUE(first->isEditing());
    EXPECT_EQ(first->nameField()->text(), QStringLiteral("Tag name"));
    EXPECT_EQ(sheet->pendingNewTagID(), first->tag().id);
}

TEST_F(ManageTagsSheetTest, committing_a_name_trims_it_and_never_leaves_a_tag_without_one) {
    const struct {
        const char *label;
        bool madeByAddTag;
        const char *typed;
        const char *expected;
    } cases[] = {
        {"existing, spaced", false, "  Bold \n", "Bold"},
        {"existing, blank", false, "  \t ", "Original"},
        {"existing, another tag's name", false, "Other", "Other"},
        {"new, blank", true, "   ", "Tag name"},
        {"new, named", true, " Hero ", "Hero"},
    };
    makeTag(QStringLiteral("Other"));
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        ManageTagsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        Tag tag;
        if (entry.madeByAddTag) {
            sheet->addTag();
            tag = manager->tags.get().first();
        } else {
            tag = makeTag(QStringLiteral("Original"));
            QTest::mouseClick(sheet->row(tag.id)->renameButton(), Qt::LeftButton);
        }
        type(sheet->row(tag.id), QString::fromUtf8(entry.typed));
        press(Qt::Key_Return);
        EXPECT_FALSE(sheet->editingTagID());
        EXPECT_FALSE(sheet->pendingNewTagID());
        const auto it = std::find_if(manager->tags.get().cbegin(), manager->tags.get().cend(),
                                     [&](const Tag &t) { return t.id == tag.id; });
        ASSERT_NE(it, manager->tags.get().cend());
        EXPECT_EQ(it->name, QString::fromUtf8(entry.expected));
        manager->deleteTag(tag.id);
        sheet->dismiss();
        ASSERT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
    }
}

TEST_F(ManageTagsSheetTest, while_one_tag_is_edited_other_actions_only_shake_it) {
    const Tag edited = makeTag(QStringLiteral("Edited"));
    const Tag other = makeTag(QStringLiteral("Other"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    QApplication::setActiveWindow(sheet->window());
    sheet->startEditing(edited);
    const QStringList before = tagNames();
    const struct {
        const char *label;
        std::function<void()> act;
    } attempts[] = {
        {"add tag", [&] { QTest::mouseClick(sheet->addTagButton(), Qt::LeftButton); }},
        {"rename other", [&] { QTest::mouseClick(sheet->row(other.id)->renameButton(), Qt::LeftButton); }},
        {"delete other", [&] { QTest::mouseClick(sheet->row(other.id)->deleteButton(), Qt::LeftButton); }},
    };
    for (const auto &attempt : attempts) {
        SCOPED_TRACE(attempt.label);
        ManageTagRowView *row = sheet->row(edited.id);
        attempt.act();
        EXPECT_EQ(tagNames(), before);
        EXPECT_EQ(sheet->editingTagID(), edited.id);
        EXPECT_EQ(modals->topIdentifier(), manageTagsIdentifier) << "no delete question";
        EXPECT_TRUE(waitUntil([&] { return row->currentShakeOffset() != 0; })) << "the edited row swings";
        EXPECT_EQ(sheet->row(other.id)->currentShakeOffset(), 0);
        // The keyboard stays in the name field: what is typed next lands there.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const QString typedBefore = row->nameField()->text();
        QTest::keyClicks(focus, QStringLiteral("x"));
        EXPECT_EQ(row->nameField()->text(), typedBefore + QStringLiteral("x"));
    }
}

// The placeholder name of a tag just made by Add Tag stays selected through a refused Add Tag, so what the
// user types next replaces it, as it does straight after the first Add Tag.
TEST_F(ManageTagsSheetTest, typing_after_a_refused_add_tag_replaces_the_new_tags_placeholder_name) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "after a refused Add Tag" : "after Add Tag");
        ManageTagsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        QApplication::setActiveWindow(sheet->window());
        QTest::mouseClick(sheet->addTagButton(), Qt::LeftButton);
        ManageTagRowView *row = sheet->rows().first();
        ASSERT_TRUE(waitUntil([row] {
            return row->nameField() && QApplication::focusWidget() == row->nameField() &&
                   row->nameField()->selectedText() == QStringLiteral("Tag name");
        }));
        if (refused)
            QTest::mouseClick(sheet->addTagButton(), Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        EXPECT_EQ(row->nameField()->text(), QStringLiteral("abc"));
        sheet->dismiss();
        ASSERT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
    }
}

// A name longer than its row is cut at its end with an ellipsis, and the row's buttons keep their place.
TEST_F(ManageTagsSheetTest, a_long_tag_name_ends_in_an_ellipsis_within_its_row) {
    const QString name = QStringLiteral("Onboarding flows seen in every product we keep as reference in chips");
    makeTag(name);
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    ManageTagRowView *row = sheet->rows().first();
    ASSERT_TRUE(waitUntil([row] { return row->isVisible() && row->width() > 0; }));
    const QString shown = row->nameLabel()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    const QRect label = row->nameLabel()->geometry();
    EXPECT_LE(label.right(), row->renameButton()->geometry().left());
    EXPECT_EQ(row->nameLabel()->toolTip(), name);
    ASSERT_TRUE(waitUntil([this] { return !modals->card(manageTagsIdentifier)->graphicsEffect(); })); // faded in
    test::saveScreenshot(sheet->window()->grab().toImage(), QStringLiteral("manage-tags-long-name"));
}

TEST_F(ManageTagsSheetTest, escape_ends_an_edit_then_closes_the_picker_then_the_sheet) {
    const Tag tag = makeTag(QStringLiteral("Keep"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);

    // A tag that Add Tag made and that was never named goes again; the sheet stays.
    sheet->addTag();
    ASSERT_EQ(manager->tags.get().size(), 2);
    press(Qt::Key_Escape);
    EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Keep")});
    EXPECT_TRUE(modals->contains(manageTagsIdentifier));

    QTest::mouseClick(sheet->row(tag.id)->renameButton(), Qt::LeftButton);
    type(sheet->row(tag.id), QStringLiteral("Changed"));
    sheet->setColorPickerTag(tag.id);
    press(Qt::Key_Escape);
    EXPECT_FALSE(sheet->editingTagID());
    EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Keep")}) << "the old name stays";
    EXPECT_EQ(sheet->colorPickerTagID(), tag.id);
    sheet->setFocus(); // the popover would hold the keys; the sheet's own order is what is tested
    press(Qt::Key_Escape);
    EXPECT_FALSE(sheet->colorPickerTagID());
    EXPECT_TRUE(modals->contains(manageTagsIdentifier));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
}

TEST_F(ManageTagsSheetTest, the_cancel_button_keeps_a_new_tag_under_the_typed_name_or_the_fallback) {
    for (const QString &typed : {QStringLiteral(" Draft "), QStringLiteral("  ")}) {
        ManageTagsSheet *sheet = show();
        ASSERT_NE(sheet, nullptr);
        sheet->addTag();
        const Tag made = manager->tags.get().first();
        type(sheet->row(made.id), typed);
        // A blank name shows the cancel button; a typed one reaches the same step from the sheet.
        if (typed.trimmed().isEmpty())
            QTest::mouseClick(sheet->row(made.id)->cancelButton(), Qt::LeftButton);
        else
            sheet->cancelEdit();
        EXPECT_FALSE(sheet->editingTagID());
        EXPECT_EQ(manager->tags.get().first().name, typed.trimmed().isEmpty() ? QStringLiteral("Tag name") : typed.trimmed());
        sheet->dismiss();
        ASSERT_TRUE(waitUntil([&] { return modals->isEmpty(); }));
    }
    EXPECT_EQ(manager->tags.get().size(), 2);
}

TEST_F(ManageTagsSheetTest, cancelling_the_rename_of_an_existing_tag_keeps_its_old_name) {
    enum class Leave { cancelButton, escape };
    const struct {
        const char *label;
        const char *typed; // after the field is cleared
        Leave leave;
    } cases[] = {
        {"cleared, cancel button", "", Leave::cancelButton},
        {"cleared, escape", "", Leave::escape},
        {"spaces only, cancel button", "   ", Leave::cancelButton},
        {"another name, escape", "Changed", Leave::escape},
    };
    const Tag tag = makeTag(QStringLiteral("Keep"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        QTest::mouseClick(sheet->row(tag.id)->renameButton(), Qt::LeftButton);
        ASSERT_EQ(sheet->editingTagID(), tag.id);
        // The field as the user empties it and types: through its keys.
        StyledTextField *field = sheet->row(tag.id)->nameField();
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromUtf8(entry.typed));
        if (entry.leave == Leave::cancelButton) {
            AppIconButton *cancel = sheet->row(tag.id)->cancelButton();
            ASSERT_TRUE(cancel->isVisible());
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else {
            QTest::keyClick(field, Qt::Key_Escape);
        }
        EXPECT_FALSE(sheet->editingTagID());
        EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Keep")});
        EXPECT_TRUE(modals->contains(manageTagsIdentifier));
    }
}

TEST_F(ManageTagsSheetTest, a_swatch_recolours_the_tag_and_closes_the_picker) {
    const Tag tag = makeTag(QStringLiteral("Colour"), TagColor::gray);
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    ManageTagRowView *row = sheet->row(tag.id);
    QTest::mouseClick(row->colorDot(), Qt::LeftButton);
    ASSERT_EQ(sheet->colorPickerTagID(), tag.id);
    TagColorPickerView *picker = row->colorPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->size(), QSize(170, 92));
    EXPECT_TRUE(picker->swatch(TagColor::gray)->isSelected());
    // Pink is the fifth swatch of the third row.
    EXPECT_EQ(picker->swatch(TagColor::pink)->geometry().topLeft(),
              QPoint(TagColorPickerView::padding + 4 * (ColorSwatchView::side + TagColorPickerView::spacing),
                     TagColorPickerView::padding + 2 * (ColorSwatchView::side + TagColorPickerView::spacing)));
    QTest::mouseClick(picker->swatch(TagColor::pink), Qt::LeftButton);
    EXPECT_EQ(manager->tags.get().first().color, TagColor::pink);
    EXPECT_FALSE(sheet->colorPickerTagID());
    EXPECT_EQ(row->colorPicker(), nullptr);
    EXPECT_EQ(row->colorDot()->color(), TagColor::pink);
}

TEST_F(ManageTagsSheetTest, delete_asks_above_the_sheet_and_removes_the_tag_from_every_asset) {
    const Tag tag = makeTag(QStringLiteral("Doomed"));
    const Tag kept = makeTag(QStringLiteral("Kept"));
    for (int i = 0; i < 2; ++i) {
        Asset asset = test::sampleAsset();
        asset.id = Uuid::create();
        asset.tagIDs = {tag.id, kept.id};
        addToLibrary(asset);
    }
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);

    // Two screens stacked: Esc goes to the question on top, and the sheet stays.
    QTest::mouseClick(sheet->row(tag.id)->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(modals->identifiers(), (QStringList{manageTagsIdentifier, deleteIdentifier}));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return modals->identifiers() == QStringList{manageTagsIdentifier}; }));
    EXPECT_EQ(manager->tags.get().size(), 2);

    QTest::mouseClick(sheet->row(tag.id)->deleteButton(), Qt::LeftButton);
    click(shownModal(deleteIdentifier), "confirm");
    ASSERT_TRUE(waitUntil([&] { return manager->tags.get().size() == 1; }));
    EXPECT_EQ(modals->identifiers(), QStringList{manageTagsIdentifier});
    EXPECT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(assetsTagged(tag.id), 0);
    EXPECT_EQ(assetsTagged(kept.id), 2);
}

TEST_F(ManageTagsSheetTest, without_a_presenter_question_the_sheet_asks_in_its_own_overlay) {
    const Tag tag = makeTag(QStringLiteral("Doomed"));
    int dismissals = 0;
    ManageTagsSheet sheet(*manager, clock, {[&] { ++dismissals; }, {}, {}});
    sheet.show();
    QTest::mouseClick(sheet.row(tag.id)->deleteButton(), Qt::LeftButton);
    ASSERT_NE(sheet.deleteConfirmation(), nullptr);
    EXPECT_EQ(manager->tags.get().size(), 1);
    auto *confirm = sheet.deleteConfirmation()->findChild<TarvelButton *>(QStringLiteral("confirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(manager->tags.get().isEmpty());
    EXPECT_EQ(sheet.deleteConfirmation(), nullptr);
    EXPECT_TRUE(sheet.showsEmptyState());
    EXPECT_EQ(dismissals, 0);
}

TEST(ManageTagRowView, the_edit_button_commits_only_a_changed_name) {
    const struct {
        const char *typed;
        bool commits;
    } cases[] = {
        {"Flat", false}, {"Flat1", true}, {" Flat\t", false}, {"flat", true}, {"   ", false}, {"Flat\n", true},
    };
    Tag tag;
    tag.id = Uuid::create();
    tag.name = QStringLiteral("Flat");
    ManageTagRowView row(tag, {});
    row.setEditing(true, tag.name);
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.typed);
        row.nameField()->setText(QString::fromUtf8(entry.typed));
        EXPECT_EQ(row.canCommit(), entry.commits);
        EXPECT_EQ(!row.commitButton()->isHidden(), entry.commits);
        EXPECT_EQ(!row.cancelButton()->isHidden(), !entry.commits);
        EXPECT_TRUE(row.renameButton()->isHidden() && row.deleteButton()->isHidden());
    }
    row.setEditing(false);
    EXPECT_FALSE(row.renameButton()->isHidden() || row.deleteButton()->isHidden());
    EXPECT_EQ(row.nameLabel()->text(), tag.name); // drawn as typed, never read as markup
}

TEST(ManageTagRowView, a_shake_rests_on_whole_values_and_alternates_its_first_swing) {
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(ManageTagRowView::shakeOffset(n), 0, 1e-9);
        EXPECT_EQ(ManageTagRowView::shakeOffset(n + 0.1) > 0, n % 2 == 0);
    }
    EXPECT_NEAR(ManageTagRowView::shakeOffset(1.0 / 6), 8, 1e-9);
}

// Manage Tags from the keyboard alone: Tab reaches the close button, Add Tag and each row's colour dot,
// rename and delete buttons in reading order, and Space or Return works the control reached.
TEST_F(ManageTagsSheetTest, the_keyboard_reaches_and_works_every_button) {
    const Tag alpha = makeTag(QStringLiteral("Alpha"));
    const Tag beta = makeTag(QStringLiteral("Beta"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    ManageTagRowView *first = sheet->rows().value(0);
    ManageTagRowView *second = sheet->rows().value(1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(test::ringedControls(&window).isEmpty()) << "no ring before the user presses Tab";

    QList<QWidget *> order;
    order << sheet->closeButton() << sheet->addTagButton() << first->colorDot() << first->renameButton()
          << first->deleteButton() << second->colorDot() << second->renameButton() << second->deleteButton();
    const QList<QWidget *> cycle = test::tabCycleFrom(order.first());
    qsizetype previous = -1;
    for (QWidget *control : order) {
        const qsizetype index = cycle.indexOf(control);
        EXPECT_GT(index, previous) << "out of reading order or never reached";
        previous = index;
    }

    const Uuid firstID = first->tag().id;
    const Uuid secondID = second->tag().id;
    const struct {
        const char *label;
        QWidget *control;
        Qt::Key key;
        std::function<bool()> done;
        std::function<bool()> undone; // after Esc, before the next row; none for the last
    } rows[] = {
        {"colour_dot_space_opens_the_picker", first->colorDot(), Qt::Key_Space,
         [&] { return sheet->colorPickerTagID() == firstID; }, [&] { return !sheet->colorPickerTagID(); }},
        {"rename_return_edits_the_name", second->renameButton(), Qt::Key_Return,
         [&] { return sheet->editingTagID() == secondID; }, [&] { return !sheet->editingTagID(); }},
        {"delete_space_asks_first", second->deleteButton(), Qt::Key_Space,
         [&] { return modals->contains(deleteIdentifier); },
         [&] { return modals->identifiers() == QStringList{manageTagsIdentifier}; }},
        {"add_tag_return_adds_one", sheet->addTagButton(), Qt::Key_Return,
         [&] { return manager->tags.get().size() == 3; }, [&] { return manager->tags.get().size() == 2; }},
        {"close_return_closes_the_sheet", sheet->closeButton(), Qt::Key_Return, [&] { return modals->isEmpty(); },
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(test::tabTo(row.control)) << "Tab never reaches it";
        EXPECT_TRUE(test::showsFocusRing(row.control));
        test::pressOnFocus(row.key);
        EXPECT_TRUE(waitUntil(row.done));
        if (row.undone) {
            // Esc on the card on top puts things back; the next row's Tab starts from the sheet again.
            if (!modals->contains(deleteIdentifier))
                sheet->setFocus();
            test::pressOnFocus(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil(row.undone));
            sheet->setFocus();
        }
    }
    QStringList names = tagNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{alpha.name, beta.name})) << "nothing added or removed for good";
}

// The row being named reads from its colour dot over the name field to its one button, and Tab follows
// it there, every stop ringed: Tab from the field reaches the row's button and then the next row, Shift+Tab
// the dot and then "Add Tag" above. The field is made when the naming starts, after everything else, and Tab
// from it used to land on the sheet itself (nothing to see), Shift+Tab on the row's ×.
TEST_F(ManageTagsSheetTest, tab_in_the_row_being_named_follows_the_row_and_every_stop_shows_its_ring) {
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    // Faded in, so that what each stop shows can be seen.
    ASSERT_TRUE(waitUntil([this] { return !modals->card(manageTagsIdentifier)->graphicsEffect(); }));
    ASSERT_TRUE(test::tabTo(sheet->addTagButton()));
    test::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([sheet] { return sheet->editingTagID().has_value(); }));
    const QList<ManageTagRowView *> rows = sheet->rows();
    const qsizetype at = std::find_if(rows.begin(), rows.end(), [](auto *row) { return row->isEditing(); }) - rows.begin();
    ASSERT_LT(at, rows.size());
    ManageTagRowView *named = rows[at];
    // The new row shows once the event loop turns (a layout shows what it takes in later): the user's
    // next key comes after that.
    ASSERT_TRUE(waitUntil([named] {
        return named->nameField() && named->nameField()->isVisible() && QApplication::focusWidget() == named->nameField();
    }));
    // Named, so that a failure says where the focus went.
    const auto name = [](QWidget *widget) { return widget ? test::describe({widget}) : std::string("nothing"); };
    const auto focused = [name] { return name(QApplication::focusWidget()); };

    test::pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), name(named->cancelButton())) << "Tab from the field reaches the row's ×";
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        test::saveScreenshot(window.grab().toImage(), mode == AppearanceMode::dark
                                                          ? QStringLiteral("manage-tags-new-row-ring-dark")
                                                          : QStringLiteral("manage-tags-new-row-ring-light"));
    }
    test::pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), name(at + 1 < rows.size() ? static_cast<QWidget *>(rows[at + 1]->colorDot())
                                                   : static_cast<QWidget *>(sheet->closeButton())))
        << "then the next row";
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), name(named->nameField()));
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), name(named->colorDot())) << "Shift+Tab from the field reaches the row's dot";
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), name(at > 0 ? static_cast<QWidget *>(rows[at - 1]->deleteButton())
                                     : static_cast<QWidget *>(sheet->addTagButton())))
        << "then what lies above the row";

    const QList<QWidget *> unseen = test::stopsWithoutAVisibleRing();
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << test::describe(unseen);
    EXPECT_TRUE(sheet->editingTagID().has_value()) << "walking the sheet leaves the name being edited";
}

// Naming ends with the keyboard where the naming started, ringed: on "Add Tag" for a tag it made (so that
// Return adds the next one), on the row's rename button for a rename. Return and Esc alike. The name field
// goes as the naming ends; the keyboard used to go with it (no ring, Space and Down did nothing, the next
// Tab went to the sheet's ×).
struct NamingEnd {
    const char *label;
    bool rename;
    Qt::Key key;
};

void PrintTo(const NamingEnd &end, std::ostream *out) {
    *out << end.label;
}

class NamingEnds : public ManageTagsSheetTest, public testing::WithParamInterface<NamingEnd> {};

TEST_P(NamingEnds, the_keyboard_stays_in_the_sheet_where_the_naming_started) {
    const NamingEnd &end = GetParam();
    makeTag(QStringLiteral("Alpha"));
    const Tag betaTag = makeTag(QStringLiteral("Beta"));
    ManageTagsSheet *sheet = show();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([this] { return !modals->card(manageTagsIdentifier)->graphicsEffect(); }));
    ManageTagRowView *beta = sheet->row(betaTag.id);
    ASSERT_NE(beta, nullptr);
    QWidget *start = end.rename ? static_cast<QWidget *>(beta->renameButton()) : sheet->addTagButton();
    ASSERT_TRUE(test::tabTo(start));
    test::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([sheet] { return namingHasTheKeyboard(*sheet); }));
    // Started by a key, the naming shows the keyboard in its field.
    EXPECT_TRUE(test::showsFocusRing(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Gamma"));
    if (!end.rename && end.key == Qt::Key_Return) {
        for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
            Appearance::shared().setMode(mode);
            test::saveScreenshot(window.grab().toImage(), QStringLiteral("manage-tags-naming-field-%1")
                                                              .arg(mode == AppearanceMode::dark ? "dark" : "light"));
        }
    }
    test::pressOnFocus(end.key);
    EXPECT_FALSE(sheet->editingTagID().has_value());

    const auto name = [](QWidget *widget) {
        return widget ? test::describe({widget}) : std::string("nothing");
    };
    EXPECT_EQ(name(QApplication::focusWidget()), name(start));
    EXPECT_TRUE(test::showsFocusRing(start)) << "the keyboard is there, and the ring shows it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // as before the next frame
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        test::saveScreenshot(
            window.grab().toImage(),
            QStringLiteral("manage-tags-after-naming-%1-%2")
                .arg(QString::fromLatin1(end.label), mode == AppearanceMode::dark ? "dark" : "light"));
    }
    // The key works the control it is on.
    const qsizetype before = manager->tags.get().size();
    test::pressOnFocus(Qt::Key_Space);
    if (end.rename)
        EXPECT_EQ(sheet->editingTagID(), std::optional<Uuid>(beta->tag().id)) << "Space renames again";
    else
        EXPECT_EQ(manager->tags.get().size(), before + 1) << "Space adds the next tag";
}

INSTANTIATE_TEST_SUITE_P(Ends, NamingEnds,
                         testing::Values(NamingEnd{"add_tag_return", false, Qt::Key_Return},
                                         NamingEnd{"add_tag_escape", false, Qt::Key_Escape},
                                         NamingEnd{"rename_return", true, Qt::Key_Return},
                                         NamingEnd{"rename_escape", true, Qt::Key_Escape}),
                         [](const testing::TestParamInfo<NamingEnd> &info) {
                             return std::string(info.param.label);
                         });

// Manage Tags in the main window at its smallest, as the application shows it: Tab walks the top card's
// stops in the window's reading order, as the user's Tab does.
class ManageTagsInWindowTest : public ManageTagsSheetTest {
protected:
    void SetUp() override {
        ManageTagsSheetTest::SetUp();
        delete modals; // the plain window's stack gives way to the main window's own
        mainWindow = std::make_unique<MainWindow>(
            MainSplitView::Dependencies{clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
        mainWindow->setSidebarView(new QLabel(QStringLiteral("sidebar")));
        mainWindow->setContentView(new QLabel(QStringLiteral("content")));
        mainWindow->resize(800, 600);
        mainWindow->show();
        QApplication::setActiveWindow(mainWindow.get());
        modals = &mainWindow->modalStack();
        actions = std::make_unique<RootSplitViewActions>(
            RootSplitViewActions::Dependencies{*manager, *modals, sheetScreens()});
    }
    void TearDown() override {
        actions.reset();
        modals = nullptr;
        mainWindow.reset();
        Appearance::shared().setMode(AppearanceMode::light);
        ManageTagsSheetTest::TearDown();
    }

    // Shown and faded in, so that what each stop shows can be seen.
    ManageTagsSheet *showFadedIn() {
        ManageTagsSheet *sheet = show();
        EXPECT_TRUE(sheet &&
                    waitUntil([this] { return !modals->card(manageTagsIdentifier)->graphicsEffect(); }));
        return sheet;
    }

    std::unique_ptr<MainWindow> mainWindow;
};

std::string focusName() {
    QWidget *focused = QApplication::focusWidget();
    return focused ? test::describe({focused}) : std::string("nothing");
}

// A colour picked by the keyboard: Tab to a row's dot, Space opens the colours, Tab and Space pick one.
// The keyboard is back on the dot, ringed, and Space there opens the colours again. The dot used to keep
// the focus with no ring, so the user could not see where the keyboard was.
TEST_F(ManageTagsInWindowTest, a_colour_picked_by_keyboard_leaves_the_ringed_keyboard_on_the_dot) {
    const Tag tag = makeTag(QStringLiteral("Colour"), TagColor::gray);
    makeTag(QStringLiteral("Other"), TagColor::blue);
    ManageTagsSheet *sheet = showFadedIn();
    ASSERT_NE(sheet, nullptr);
    ManageTagRowView *row = sheet->row(tag.id);
    ColorSwatchView *dot = row->colorDot();
    ASSERT_TRUE(test::tabTo(dot));
    EXPECT_TRUE(test::showsFocusRing(dot));
    test::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([row] { return row->colorPicker() && row->colorPicker()->isVisible(); }));
    ColorSwatchView *pink = row->colorPicker()->swatch(TagColor::pink);
    ASSERT_TRUE(test::tabTo(pink)) << "Tab walks the colours";
    EXPECT_TRUE(test::showsFocusRing(pink));
    test::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([row] { return !row->colorPicker(); }));
    EXPECT_EQ(row->tag().color, TagColor::pink);

    EXPECT_EQ(focusName(), test::describe({dot}));
    EXPECT_TRUE(test::showsFocusRing(dot)) << "the ring shows where the keyboard is";
    EXPECT_EQ(test::ringedControls(mainWindow.get()), QList<QWidget *>{dot});
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        test::saveScreenshot(mainWindow->grab().toImage(),
                             QStringLiteral("manage-tags-colour-picked-by-keyboard-%1")
                                 .arg(mode == AppearanceMode::dark ? "dark" : "light"));
    }
    test::pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([row] { return row->colorPicker() && row->colorPicker()->isVisible(); }))
        << "the key works the dot";
    test::pressOnFocus(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([row] { return !row->colorPicker(); }));
}

// Manage Tags with more tags than it shows, in the window at its smallest: the list scrolls with the app's
// own scroller, not the style's grey bar with arrows, in both looks.
TEST_F(ManageTagsInWindowTest, a_long_list_scrolls_with_the_apps_scroller_in_both_looks) {
    const QList<TagColor> colours = tagColorRawValues.cases();
    for (int index = 0; index < 14; ++index)
        makeTag(QStringLiteral("Tag %1").arg(index, 2, 10, QLatin1Char('0')),
                colours[index % colours.size()]);
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        const char *look = mode == AppearanceMode::dark ? "dark" : "light";
        SCOPED_TRACE(look);
        Appearance::shared().setMode(mode);
        ManageTagsSheet *sheet = showFadedIn();
        ASSERT_NE(sheet, nullptr);
        auto *area = sheet->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the list scrolls";
        bool overlayShown = false;
        for (QScrollBar *bar : sheet->findChildren<QScrollBar *>()) {
            if (!bar->isVisible())
                continue;
            EXPECT_NE(qobject_cast<OverlayScrollBar *>(bar), nullptr) << "a plain scroll bar shows";
            overlayShown = true;
        }
        EXPECT_TRUE(overlayShown);

        ASSERT_TRUE(test::tabTo(sheet->rows().last()->deleteButton()));
        EXPECT_TRUE(test::showsFocusRing(QApplication::focusWidget()));
        test::saveScreenshot(mainWindow->grab().toImage(),
                             QStringLiteral("manage-tags-last-row-by-tab-%1").arg(look));
        sheet->dismiss();
        ASSERT_TRUE(waitUntil([this] { return modals->isEmpty(); }));
    }
    Appearance::shared().setMode(AppearanceMode::light);
}

// Manage Tags with more tags than it shows, in the window at its smallest: each control Tab reaches in the
// list brings its whole row into the list's view, ring and all, going down with Tab and back up with
// Shift+Tab. The last row used to stay a third under the list's lower edge: only the focused button was
// brought into view, and the row reaches past it.
TEST_F(ManageTagsInWindowTest, every_row_the_keyboard_reaches_shows_whole_in_the_list) {
    const QList<TagColor> colours = tagColorRawValues.cases();
    for (int index = 0; index < 14; ++index)
        makeTag(QStringLiteral("Tag %1").arg(index, 2, 10, QLatin1Char('0')),
                colours[index % colours.size()]);
    ManageTagsSheet *sheet = showFadedIn();
    ASSERT_NE(sheet, nullptr);
    auto *area = sheet->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    QWidget *viewport = area->viewport();
    const auto expectWhole = [viewport](ManageTagRowView *row, QWidget *control, const char *how) {
        const QRect shown(row->mapTo(viewport, QPoint()), row->size());
        EXPECT_TRUE(viewport->rect().contains(shown))
            << how << " to " << row->tag().name.toStdString() << "'s " << test::describe({control})
            << ": the row lies at " << shown.top() << "–" << shown.bottom() << " in a list "
            << viewport->height() << " high";
        EXPECT_TRUE(test::showsFocusRing(control));
    };
    const QList<ManageTagRowView *> rows = sheet->rows();
    for (ManageTagRowView *row : rows) {
        for (QWidget *control : row->controlsInReadingOrder()) {
            if (!control->isVisibleTo(row))
                continue;
            ASSERT_TRUE(test::tabTo(control)) << "Tab never reaches it";
            expectWhole(row, control, "Tab");
        }
    }
    test::saveScreenshot(mainWindow->grab().toImage(), QStringLiteral("manage-tags-last-row-whole"));
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        for (int press = 0; press < 3 && QApplication::focusWidget() != (*row)->colorDot(); ++press)
            test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), (*row)->colorDot()) << "Shift+Tab walks the rows back";
        expectWhole(*row, (*row)->colorDot(), "Shift+Tab");
    }
    // Shift+Tab on past "Add Tag" and the close button comes round to the last row.
    for (int press = 0; press < 3 && QApplication::focusWidget() != rows.last()->deleteButton(); ++press)
        test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), rows.last()->deleteButton()) << "Shift+Tab comes round";
    expectWhole(rows.last(), rows.last()->deleteButton(), "Shift+Tab round");
}

// A naming the user left by the keyboard ends where the user is: with the new tag's name being typed, Tab
// leaves the row for the next row's dot, and Esc there ends the naming (the unnamed tag goes) with the
// keyboard left on that dot, ringed; it is not taken back to "Add Tag".
TEST_F(ManageTagsInWindowTest, a_naming_ended_after_the_keyboard_left_it_leaves_the_keyboard_where_it_went) {
    makeTag(QStringLiteral("Alpha"));
    makeTag(QStringLiteral("Beta"));
    ManageTagsSheet *sheet = showFadedIn();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::tabTo(sheet->addTagButton()));
    test::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([sheet] { return namingHasTheKeyboard(*sheet); }));
    const Uuid named = *sheet->editingTagID();
    const QList<ManageTagRowView *> rows = sheet->rows();
    ASSERT_EQ(rows.first()->tag().id, named) << "a new tag is named at the top";
    ColorSwatchView *elsewhere = rows.value(1)->colorDot();
    ASSERT_TRUE(test::tabTo(elsewhere));
    EXPECT_TRUE(sheet->editingTagID().has_value()) << "leaving the row does not end the naming";

    test::pressOnFocus(Qt::Key_Escape);
    EXPECT_FALSE(sheet->editingTagID().has_value());
    EXPECT_FALSE(sheet->row(named)) << "the tag that was never named went";
    EXPECT_EQ(focusName(), test::describe({elsewhere}));
    EXPECT_TRUE(test::showsFocusRing(elsewhere));
}

} // namespace
