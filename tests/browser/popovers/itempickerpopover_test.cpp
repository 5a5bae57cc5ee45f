/*
 * Exercises the tag and folder pickers against a real library manager: what they list, how typing
 * filters the list, and how clicks and keys tick or create items. A picker does not create
 * anything itself; it emits a request, and the list changes once the owner has added the item to
 * the manager. Ticks are kept as a set of ids and reported through itemSelected and
 * itemDeselected. A parameterised suite covers the search field's keys, where a ring marks the row
 * that Return uses.
 */
#include "browser/popovers/itempickerpopover.h"

#include "browser/popovers/popoverrow.h"
#include "design/appearance.h"
#include "popoverfixture.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

class ItemPickerTest : public PopoverTest {
protected:
    // Placeholder and create rows are rows like the others, so they show up in the result at their
    // place in the list.
    static QStringList rowTexts(const ItemPickerPopover &picker) {
        QStringList texts;
        for (const PopoverRow *row : picker.list().rows())
            texts.append(row->text());
        return texts;
    }
    static int bodyHeight(ItemPickerPopover &picker) { return picker.frame().panel().bodyGeometry().height(); }
    // Looks the row up anew on each call, so a test reads the list as it stands after the last
    // change.
    static PopoverRow &row(const ItemPickerPopover &picker, int index) { return *picker.list().rows().at(index); }
};

TEST_F(ItemPickerTest, an_empty_library_shows_no_tags_created_then_the_create_row) {
    TagSearchPopover picker(*manager, {});
    picker.present(anchor);
    EXPECT_EQ(rowTexts(picker), QStringList{"No tags created"});
    EXPECT_EQ(bodyHeight(picker), 72);
    EXPECT_EQ(picker.frame().panel().size(), QSize(295, 152));
    // Typing replaces the placeholder with the create row, because no tag matches the text.
    QTest::keyClicks(&picker.list().searchField(), QStringLiteral("b"));
    EXPECT_EQ(rowTexts(picker), QStringList{"Create \"b\""});
}

TEST_F(ItemPickerTest, the_tag_create_row_asks_the_owner_then_lists_what_the_library_has) {
    TagSearchPopover picker(*manager, {});
    QList<QPair<QString, TagColor>> requests;
    // Plays the owner. It runs during the click, so the new tag is in the library before the
    // checks that follow.
    QObject::connect(&picker, &TagSearchPopover::createTagRequested, [&](const QString &name, TagColor color) {
        requests.append({name, color});
        manager->createTag(name, color);
    });
    picker.present(anchor);
    // The spaces around the name must be gone from both the row text and the request.
    QTest::keyClicks(&picker.list().searchField(), QStringLiteral("  Blue  "));
    EXPECT_EQ(rowTexts(picker), QStringList{"Create \"Blue\""});
    QTest::mouseClick(&row(picker, 0), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first, QStringLiteral("Blue"));
    // The picker chooses the colour; the test asks only that it is one of the known cases, not
    // which one.
    EXPECT_TRUE(tagColorRawValues.cases().contains(requests[0].second));
    EXPECT_EQ(rowTexts(picker), QStringList{"Blue"});
    EXPECT_FALSE(row(picker, 0).isChecked()); // a creation ticks nothing
    // Creating empties the search field, so the list shows the library again without a create row.
    EXPECT_EQ(picker.list().searchField().text(), QString());
}

TEST_F(ItemPickerTest, a_click_toggles_a_tag_and_reports_each_way) {
    const Tag blue = addTag(QStringLiteral("Blue"));
    addTag(QStringLiteral("Lunch"));
    TagSearchPopover picker(*manager, {blue.id});
    QSignalSpy selected(&picker, &ItemPickerPopover::itemSelected);
    QSignalSpy deselected(&picker, &ItemPickerPopover::itemDeselected);
    picker.present(anchor);
    QTest::keyClicks(&picker.list().searchField(), QStringLiteral("lu"));
    // Matching ignores case and looks anywhere in the name: "lu" is inside "Blue" and begins
    // "Lunch". The create row is still offered because no tag is called exactly "lu".
    EXPECT_EQ(rowTexts(picker), (QStringList{"Blue", "Lunch", "Create \"lu\""}));
    EXPECT_TRUE(row(picker, 0).isChecked());

    // Blue was passed in as selected, so the first click takes the tick away and the second puts
    // it back.
    QTest::mouseClick(&row(picker, 0), Qt::LeftButton);
    EXPECT_EQ(deselected.count(), 1);
    EXPECT_FALSE(row(picker, 0).isChecked());
    EXPECT_TRUE(picker.selectedIDs().isEmpty());
    QTest::mouseClick(&row(picker, 0), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<Uuid>(), blue.id);
    EXPECT_EQ(picker.selectedIDs(), QSet<Uuid>{blue.id});
}

TEST_F(ItemPickerTest, twelve_tags_show_eight_rows_and_scroll) {
    for (int i = 0; i < 12; ++i)
        addTag(QStringLiteral("Tag %1").arg(i));
    TagSearchPopover picker(*manager, {});
    picker.present(anchor);
    // Eight rows in 240 make 30 each. The other 42 of the body's 282 match the one-row body, 72 -
    // 30 = 42.
    EXPECT_EQ(picker.list().visibleListHeight(), 240);
    EXPECT_EQ(bodyHeight(picker), 282);
}

TEST_F(ItemPickerTest, reopening_keeps_the_typed_text_and_the_list) {
    addTag(QStringLiteral("Blue"));
    addTag(QStringLiteral("Red"));
    TagSearchPopover picker(*manager, {});
    picker.present(anchor);
    QTest::keyClicks(&picker.list().searchField(), QStringLiteral("re"));
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(picker.isShown());
    picker.present(anchor);
    EXPECT_EQ(picker.list().searchField().text(), QStringLiteral("re"));
    EXPECT_EQ(rowTexts(picker), (QStringList{"Red", "Create \"re\""}));
}

TEST_F(ItemPickerTest, the_folder_picker_lists_every_folder_and_shows_no_placeholder) {
    FolderSearchPopover empty(*manager, {});
    empty.present(anchor);
    EXPECT_TRUE(rowTexts(empty).isEmpty());
    EXPECT_EQ(bodyHeight(empty), 40);
    // Closed before folders are added, so the second picker is opened on its own.
    empty.dismiss();

    const Folder screens = addFolder(QStringLiteral("Screens"));
    addFolder(QStringLiteral("archive"));
    FolderSearchPopover picker(*manager, {screens.id});
    // Nothing here answers the request, so the test sees the signal and its name without a folder
    // being made.
    QSignalSpy created(&picker, &FolderSearchPopover::createFolderRequested);
    picker.present(anchor);
    // The order ignores case and the order of creation: by character code, "Screens" would come
    // before "archive".
    EXPECT_EQ(rowTexts(picker), (QStringList{"archive", "Screens"}));
    EXPECT_TRUE(row(picker, 1).isChecked());
    QTest::keyClicks(&picker.list().searchField(), QStringLiteral("Icons"));
    // "Icons" matches neither folder, which leaves the create row as row 0.
    QTest::mouseClick(&row(picker, 0), Qt::LeftButton);
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created[0][0].toString(), QStringLiteral("Icons"));
}

TEST_F(ItemPickerTest, looks_right_in_light_and_dark) {
    addFolder(QStringLiteral("Onboarding flows"));
    const Folder checkout = addFolder(QStringLiteral("Checkout"));
    addFolder(QStringLiteral("Settings screens"));
    FolderSearchPopover folders(*manager, {checkout.id});
    addTag(QStringLiteral("Mobile"), TagColor::violet);
    const Tag web = addTag(QStringLiteral("Web"), TagColor::emerald);
    TagSearchPopover tags(*manager, {web.id});
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        const char *suffix = mode == AppearanceMode::dark ? "dark" : "light";
        folders.present(anchor);
        QTest::keyClicks(&folders.list().searchField(), QStringLiteral("s"));
        checkLook(folders.frame(), QStringLiteral("popover-folderpicker-%1").arg(suffix));
        // The typed text survives closing, so without this the dark pass would search for "ss"
        // instead of "s".
        folders.list().setSearchText(QString());
        folders.dismiss();
        tags.present(anchor);
        checkLook(tags.frame(), QStringLiteral("popover-tagpicker-%1").arg(suffix));
        tags.dismiss();
    }
}

// The keys in the search field with the tags Blue and Lunch: what is typed, the keys pressed after it, and
// the tag ticked or the name whose creation is asked for.
struct SearchKeysCase {
    // Also becomes part of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *label;
    const char *typed;
    QList<Qt::Key> keys;
    const char *ticked;  // empty: none
    const char *created; // empty: none
};

// GoogleTest finds this through the namespace of the type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const SearchKeysCase &keys, std::ostream *out) { *out << keys.label; }

// Uses WithParamInterface because the fixture already brings the test base class; TestWithParam
// would add a second one.
class SearchFieldKeys : public ItemPickerTest, public testing::WithParamInterface<SearchKeysCase> {};

TEST_P(SearchFieldKeys, return_uses_the_ringed_row) {
    const SearchKeysCase &keys = GetParam();
    addTag(QStringLiteral("Blue"));
    addTag(QStringLiteral("Lunch"));
    TagSearchPopover picker(*manager, {});
    QStringList created;
    QObject::connect(&picker, &TagSearchPopover::createTagRequested,
                     [&created](const QString &name, TagColor) { created.append(name); });
    QStringList ticked;
    // The signal carries only an id, so the name is looked up in the manager to compare it with
    // the table.
    QObject::connect(&picker, &ItemPickerPopover::itemSelected, [&](const Uuid &id) {
        for (const Tag &tag : manager->tags.get())
            if (tag.id == id)
                ticked.append(tag.name);
    });
    QApplication::setActiveWindow(&window);
    picker.present(anchor);
    QLineEdit &field = picker.list().searchField();
    // Window activation and focus arrive through events, so the test waits for them before it
    // types.
    ASSERT_TRUE(waitUntil([&field] { return field.hasFocus(); })) << "the keyboard is in the search field";
    QTest::keyClicks(&field, QString::fromUtf8(keys.typed));
    for (const Qt::Key key : keys.keys)
        QTest::keyClick(&field, key);
    // An empty name expects an empty list, so a case also fails if a row was ticked or a creation
    // requested beyond the one named.
    const auto expected = [](const char *name) {
        return *name ? QStringList{QString::fromUtf8(name)} : QStringList();
    };
    EXPECT_EQ(ticked, expected(keys.ticked));
    EXPECT_EQ(created, expected(keys.created));
}

// With "lu" typed the rows are Blue, Lunch and the create row, and the ring starts on Blue. One
// Down reaches Lunch; four Downs stop at the create row instead of wrapping round. With nothing
// typed no row has the ring until Down is pressed.
INSTANTIATE_TEST_SUITE_P(
    Keys, SearchFieldKeys,
    testing::Values(
        SearchKeysCase{"return_on_a_typed_name_ticks_it", "blue", {Qt::Key_Return}, "Blue", ""},
        // Typing rings the first match: Return takes it, not "Create" of the part typed.
        SearchKeysCase{"return_on_part_of_a_name_ticks_the_first_match", "Bl", {Qt::Key_Return}, "Blue", ""},
        SearchKeysCase{"return_on_a_name_in_no_tag_creates_it", "Green", {Qt::Key_Return}, "", "Green"},
        SearchKeysCase{"down_return_ticks_the_second_row", "lu", {Qt::Key_Down, Qt::Key_Return}, "Lunch", ""},
        SearchKeysCase{"down_stops_at_the_create_row",
                       "lu",
                       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
                       "",
                       "lu"},
        SearchKeysCase{"up_stays_on_the_first_row_while_a_name_is_typed",
                       "lu",
                       {Qt::Key_Up, Qt::Key_Return},
                       "Blue",
                       ""},
        SearchKeysCase{"enter_works_as_return", "", {Qt::Key_Down, Qt::Key_Enter}, "Blue", ""},
        SearchKeysCase{"up_from_the_first_row_with_nothing_typed_leaves_none",
                       "",
                       {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
                       "",
                       ""},
        SearchKeysCase{"return_with_nothing_typed_does_nothing", "", {Qt::Key_Return}, "", ""}),
    [](const testing::TestParamInfo<SearchKeysCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace tarvel::test
