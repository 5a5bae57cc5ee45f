/*
 * Runs the tag filter popover against a tag library and checks the rows it lists, the ticks it
 * keeps and the signals it sends. Tests add tags, present the popover, then type and click as a
 * user would; the result is read from the row texts, from the filter that applyTo() fills, or from
 * signal spies. Tags are usually added before present(), since showing the popover is what reads
 * them. Rows are addressed by their place in the current list, so an index can mean another row
 * once the search text changes.
 */
#include "browser/popovers/tagfilterpopover.h"

#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoversearchlist.h"
#include "model/searchfilter.h"
#include "popoverfixture.h"
#include "support/qtprinters.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {
namespace {

class TagFilterPopoverTest : public PopoverTest {
protected:
    QStringList rowTexts() const {
        QStringList texts;
        for (const PopoverRow *row : popover().list().rows())
            texts.append(row->text());
        return texts;
    }
    // Keys are added to what the field already holds; nothing is cleared first.
    void type(const QString &text) { QTest::keyClicks(&popover().list().searchField(), text); }
    PopoverRow &row(int index) const { return *popover().list().rows().at(index); }
    // Reads m_popover directly, so popover() must have been called before in the same test.
    int bodyHeight() const { return m_popover->frame().panel().bodyGeometry().height(); }
    // Builds the popover on first use and returns the same one afterwards, so ticks and search
    // text carry over between calls within a test. The member is mutable because the const helpers
    // come through here too.
    TagFilterPopover &popover() const {
        if (!m_popover)
            m_popover = std::make_unique<TagFilterPopover>(*manager);
        return *m_popover;
    }

private:
    // As a member of the derived fixture it is destroyed before the base fixture's own members.
    mutable std::unique_ptr<TagFilterPopover> m_popover;
};

// "Alpha" and "ALPHA" are equal when case is ignored, so the one added last, first in the library,
// leads.
TEST_F(TagFilterPopoverTest, lists_the_tags_by_name_in_any_letter_case_keeping_library_order_for_equal_names) {
    addTag(QStringLiteral("gamma"));
    addTag(QStringLiteral("beta"));
    addTag(QStringLiteral("Alpha"));
    addTag(QStringLiteral("ALPHA"));
    // The library lists its newest tag first.
    popover().present(anchor);
    EXPECT_EQ(rowTexts(), (QStringList{"ALPHA", "Alpha", "beta", "gamma"}));
}

struct SearchCase {
    const char *typed;
    // The expected rows from top to bottom, with the create row last where there is one.
    QStringList rows;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TagFilterSearchTest : public TagFilterPopoverTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(TagFilterSearchTest, lists_the_matching_tags_and_offers_to_create_a_new_name) {
    // Newest first, the library holds Green, Lunch box, Fluff, Blue, so the expected rows also
    // prove the sorting by name.
    for (const char *name : {"Blue", "Fluff", "Lunch box", "Green"})
        addTag(QString::fromLatin1(name));
    popover().present(anchor);
    type(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(rowTexts(), GetParam().rows);
}

// "  lu " is trimmed and found inside names in any case. "blue" equals an existing name but for
// case, so nothing is offered for creation, while "Blu" only matches part of one and is. Blank
// text lists everything, and markup is shown as typed. Cases are named by index, 0 to 4, because
// test names cannot hold such texts.
INSTANTIATE_TEST_SUITE_P(
    Texts, TagFilterSearchTest,
    ::testing::Values(SearchCase{"  lu ", {"Blue", "Fluff", "Lunch box", "Create \"lu\""}},
                      SearchCase{"blue", {"Blue"}}, SearchCase{"Blu", {"Blue", "Create \"Blu\""}},
                      SearchCase{"   ", {"Blue", "Fluff", "Green", "Lunch box"}},
                      SearchCase{"\t<b>x</b>", {"Create \"<b>x</b>\""}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::to_string(info.index); });

TEST_F(TagFilterPopoverTest, a_library_without_tags_shows_a_placeholder_that_gives_way_to_the_create_row) {
    QSignalSpy changes(&popover(), &TagFilterPopover::filterChanged);
    popover().present(anchor);
    EXPECT_EQ(rowTexts(), QStringList{"No tags created"});
    // The same height as with one tag: the placeholder takes the place of one row.
    EXPECT_EQ(bodyHeight(), 146);
    QTest::mouseClick(&row(0), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(manager->tags.get().size(), 0);

    type(QStringLiteral("M"));
    EXPECT_EQ(rowTexts(), QStringList{"Create \"M\""});
    EXPECT_EQ(row(0).look(), PopoverRow::Look::accent);
}

TEST_F(TagFilterPopoverTest, the_create_row_makes_an_unticked_tag_of_the_trimmed_name_and_reports_nothing) {
    addTag(QStringLiteral("Zebra"));
    QSignalSpy changes(&popover(), &TagFilterPopover::filterChanged);
    popover().present(anchor);
    type(QStringLiteral("Mood "));
    // No tag contains "Mood", so the create row is the only one and has index 0.
    QTest::mouseClick(&row(0), Qt::LeftButton);
    ASSERT_EQ(manager->tags.get().size(), 2);
    EXPECT_EQ(manager->tags.get().first().name, QStringLiteral("Mood"));
    // Zebra is back because creating the tag also emptied the search.
    EXPECT_EQ(rowTexts(), (QStringList{"Mood", "Zebra"}));
    EXPECT_FALSE(row(0).isChecked());
    EXPECT_EQ(popover().list().searchField().text(), QString());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(popover().isShown());
}

TEST_F(TagFilterPopoverTest, ticking_reports_the_whole_set_and_enables_clear_filter) {
    const Tag blue = addTag(QStringLiteral("Blue"));
    const Tag red = addTag(QStringLiteral("Red"));
    QSignalSpy changes(&popover(), &TagFilterPopover::filterChanged);
    popover().present(anchor);
    EXPECT_FALSE(popover().clearFilterRow().isEnabled());

    QTest::mouseClick(&row(0), Qt::LeftButton);
    QTest::mouseClick(&row(1), Qt::LeftButton);
    SearchFilter filter;
    popover().applyTo(filter);
    EXPECT_EQ(filter.selectedTags, (QSet<Uuid>{blue.id, red.id}));
    EXPECT_TRUE(row(0).isChecked());
    EXPECT_TRUE(popover().clearFilterRow().isEnabled());

    QTest::mouseClick(&row(0), Qt::LeftButton);
    popover().applyTo(filter);
    // The same filter object is filled again and Blue is gone from it, so applyTo() replaces the
    // set instead of adding to it.
    EXPECT_EQ(filter.selectedTags, QSet<Uuid>{red.id});
    // One signal for each click so far: Blue on, Red on, Blue off.
    EXPECT_EQ(changes.count(), 3);

    QTest::mouseClick(&popover().clearFilterRow(), Qt::LeftButton);
    popover().applyTo(filter);
    EXPECT_TRUE(filter.selectedTags.isEmpty());
    EXPECT_EQ(changes.count(), 4);
    EXPECT_FALSE(popover().clearFilterRow().isEnabled());
    EXPECT_TRUE(popover().isShown());
}

TEST_F(TagFilterPopoverTest, ids_of_deleted_tags_stay_ticked_and_count_for_clear_filter) {
    const Tag blue = addTag(QStringLiteral("Blue"));
    const Uuid gone = Uuid::create();
    SearchFilter filter;
    // An id that no tag in the library has, so no row can show it or untick it.
    filter.selectedTags = {gone};
    popover().setFilter(filter);
    popover().present(anchor);
    EXPECT_TRUE(popover().clearFilterRow().isEnabled());
    QTest::mouseClick(&row(0), Qt::LeftButton);
    popover().applyTo(filter);
    EXPECT_EQ(filter.selectedTags, (QSet<Uuid>{gone, blue.id}));
}

TEST_F(TagFilterPopoverTest, manage_tags_closes_the_popover_before_asking_for_the_tag_manager) {
    QStringList order;
    QObject::connect(&popover(), &TagFilterPopover::closed, [&order] { order.append(QStringLiteral("closed")); });
    QObject::connect(&popover(), &TagFilterPopover::manageTagsRequested, [&order, this] {
        // Records the state at the moment of the signal; a check after the click could not tell
        // which came first.
        order.append(popover().isShown() ? QStringLiteral("manage while shown") : QStringLiteral("manage"));
    });
    popover().present(anchor);
    QTest::mouseClick(&popover().manageTagsRow(), Qt::LeftButton);
    EXPECT_EQ(order, (QStringList{"closed", "manage"}));
}

TEST_F(TagFilterPopoverTest, closing_empties_the_search_and_the_next_show_reads_the_tags_again) {
    addTag(QStringLiteral("Blue"));
    popover().present(anchor);
    type(QStringLiteral("zz"));
    // One Escape closes the popover even though the search field still holds text.
    QTest::keyClick(&popover().list().searchField(), Qt::Key_Escape);
    EXPECT_FALSE(popover().isShown());
    addTag(QStringLiteral("Amber"));
    popover().present(anchor);
    EXPECT_EQ(popover().list().searchField().text(), QString());
    EXPECT_EQ(rowTexts(), (QStringList{"Amber", "Blue"}));
}

TEST_F(TagFilterPopoverTest, the_body_grows_with_the_rows_up_to_eight_and_the_list_scrolls_beyond) {
    // Starts from the tags already there and adds only the missing ones, so the counts below must
    // rise.
    const auto fill = [this](int count) {
        for (int i = int(manager->tags.get().size()); i < count; ++i)
            addTag(QStringLiteral("Tag %1").arg(i, 2, 10, QLatin1Char('0')));
    };
    // Each row adds 30 pixels to a fixed 116: 116 + 30 = 146, 116 + 3 * 30 = 206, 116 + 8 * 30 =
    // 356. With 20 tags the body stays at 356.
    const std::vector<std::pair<int, int>> expected{{1, 146}, {3, 206}, {8, 356}, {20, 356}};
    for (const auto &[count, height] : expected) {
        fill(count);
        popover().present(anchor);
        EXPECT_EQ(bodyHeight(), height) << count << " tags";
        popover().dismiss();
    }
    // Still the figures of the last round, 20 * 30 in full and 8 * 30 visible, though the popover
    // is closed by now.
    EXPECT_EQ(popover().list().fullListHeight(), 600);
    EXPECT_EQ(popover().list().visibleListHeight(), 240);
}

TEST_F(TagFilterPopoverTest, looks_right_in_light_and_dark) {
    for (const auto &[name, color] : std::vector<std::pair<const char *, TagColor>>{
             {"Onboarding", TagColor::lime}, {"Dashboards", TagColor::sky}, {"Checkout", TagColor::pink},
             {"A very long tag name that will not fit the row", TagColor::amber}})
        addTag(QString::fromLatin1(name), color);
    popover().present(anchor);
    // By name the long tag comes first, so rows 1 and 3 are Checkout and Onboarding.
    QTest::mouseClick(&row(1), Qt::LeftButton);
    QTest::mouseClick(&row(3), Qt::LeftButton);
    // All four names contain an "o", so the picture keeps every tag and gains the create row.
    // Hovering comes last, on the list as typing left it.
    type(QStringLiteral("o"));
    hover(row(0));
    checkLookInLightAndDark(popover().frame(), QStringLiteral("popover-tags"));
}

} // namespace
} // namespace tarvel::test
