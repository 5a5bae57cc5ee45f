// Collections: membership (the recent rule as a table), titles and icons, one-pass counts, the row tree.

#include "sidebarfixture.h"

#include "browser/sidebar/sidebarcounts.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "browser/sidebar/sidebarnode.h"
#include "browser/sidebar/sidebarrowcell.h"

#include <QImage>

namespace tarvel::test {
namespace {

using Kind = SidebarItem::Kind;

struct RecentCase {
    const char *name;
    // The age of the asset when the rule is applied; larger means older.
    qint64 secondsBeforeNow;
    bool isRecent;
};

class RecentRule : public ::testing::TestWithParam<RecentCase> {};

// The cut-off lies 7 * 86400 = 604800 seconds before now and still counts as recent. An asset
// 604801 seconds old is the first to drop out, so the comparison must include equality.
TEST_P(RecentRule, counts_assets_added_in_the_last_seven_calendar_days_cut_off_included) {
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    Asset asset;
    asset.dateAdded = now.addSecs(-GetParam().secondsBeforeNow);
    EXPECT_EQ(SidebarItemRules::contains(SidebarItem::of(Kind::recent), asset, SidebarItemRules::recentCutoff(now)),
              GetParam().isRecent);
}

// The last argument names each case in the test output. GoogleTest accepts only letters, digits
// and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, RecentRule,
                         ::testing::Values(RecentCase{"now", 0, true}, RecentCase{"six_days", 6 * 86400, true},
                                           RecentCase{"exactly_seven_days", 7 * 86400, true},
                                           RecentCase{"a_second_earlier", 7 * 86400 + 1, false},
                                           RecentCase{"a_month", 30 * 86400, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The asset is a favourite, sits in the folder and is given no tags, so it would qualify for those
// collections if it were not trashed. The trash flag has to win over every other rule.
TEST(SidebarItemRulesTest, only_the_trash_holds_trashed_assets) {
    Asset favourite;
    favourite.isFavorite = true;
    favourite.isInTrash = true;
    const Uuid folder = Uuid::create();
    favourite.folderIDs = {folder};
    const QDateTime cutoff = favourite.dateAdded.addDays(-1);
    for (const SidebarItem &item : {SidebarItem::all(), SidebarItem::of(Kind::favorites),
                                    SidebarItem::of(Kind::recent), SidebarItem::of(Kind::untagged),
                                    SidebarItem::folder(folder)})
        EXPECT_FALSE(SidebarItemRules::contains(item, favourite, cutoff));
    EXPECT_TRUE(SidebarItemRules::contains(SidebarItem::of(Kind::trash), favourite, cutoff));
}

// The empty lists stand for a library where the id is no longer found. A folder then gets a
// generic title and keeps its icons, while a tag has no icon name and no colour, so callers must
// cope with an empty optional. The fixed collections need no lookup at all.
TEST(SidebarItemRulesTest, titles_and_icons_fall_back_for_a_folder_or_tag_that_is_gone) {
    const Uuid gone = Uuid::create();
    EXPECT_EQ(SidebarItemRules::title(SidebarItem::folder(gone), {}, {}), QStringLiteral("Folder"));
    EXPECT_EQ(SidebarItemRules::title(SidebarItem::tag(gone), {}, {}), QStringLiteral("Tag"));
    EXPECT_EQ(SidebarItemRules::iconName(SidebarItem::folder(gone)), QStringLiteral("sidebar_folder_default"));
    EXPECT_EQ(SidebarItemRules::activeIconName(SidebarItem::folder(gone)), QStringLiteral("sidebar_folder_active"));
    EXPECT_TRUE(SidebarItemRules::iconName(SidebarItem::tag(gone)).isEmpty());
    EXPECT_FALSE(SidebarItemRules::tagColor(SidebarItem::tag(gone), {}));
    EXPECT_EQ(SidebarItemRules::title(SidebarItem::all(), {}, {}), QStringLiteral("All"));
    EXPECT_EQ(SidebarItemRules::title(SidebarItem::of(Kind::trash), {}, {}), QStringLiteral("Trash"));
}

TEST(SidebarItemRulesTest, items_are_equal_by_kind_and_id) {
    const Uuid id = Uuid::create();
    EXPECT_EQ(SidebarItem::folder(id), SidebarItem::folder(id));
    // The same id under another kind is another item, so the id alone is not enough as a key.
    EXPECT_NE(SidebarItem::folder(id), SidebarItem::tag(id));
    EXPECT_EQ(SidebarItem::all(), SidebarItem::of(Kind::library));
}

// The leftmost column of the count's ink in a row drawn with `count`.
int countInkStart(int count) {
    // Draws a row off screen and scans the count's box column by column from the left. The first
    // column with a pixel of alpha above 60 is the answer; fainter pixels, such as soft glyph
    // edges, are passed over.
    SidebarRowCell cell;
    cell.resize(240, 28);
    cell.configure(SidebarItem::all(), QStringLiteral("All"), count, std::nullopt);
    const QImage row = cell.grab().toImage();
    const QRect box = cell.countRect();
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (row.pixelColor(x, y).alpha() > 60)
                return x;
    // No ink was found, for instance because no count was drawn.
    return -1;
}

// With digits of differing width, the width of 1111 and 1888 would differ, and so could the place
// where the first digit starts.
TEST(SidebarRowCellTest, count_digits_are_all_one_width_so_counts_of_one_length_line_up) {
    const int ones = countInkStart(1111);
    // Without this check three empty rows would all give -1 and compare as equal.
    ASSERT_GE(ones, 0);
    // Both begin with a 1 in the first of four equal digit cells, whatever digits follow.
    EXPECT_EQ(countInkStart(1888), ones);
    EXPECT_EQ(countInkStart(1000), ones);
}

TEST(SidebarNodeTest, sections_come_from_their_raw_values_only) {
    EXPECT_EQ(sidebarSectionFromRaw(2), SidebarSection::folders);
    EXPECT_FALSE(sidebarSectionFromRaw(4));
    EXPECT_FALSE(sidebarSectionFromRaw(-1));
}

// Checks the counts twice: against figures worked out by hand, and against a scan that asks the
// membership rule about each asset. A change to either the counting or the rule alone shows up
// here.
TEST_F(SidebarTest, one_pass_counts_match_the_membership_rule_of_every_row_with_trashed_assets) {
    const Uuid folder = addFolder(QStringLiteral("Type"));
    const Tag tag = manager->createTag(QStringLiteral("red"), TagColor::red);
    Asset a = addAsset(QStringLiteral("a"), 2);
    Asset b = addAsset(QStringLiteral("b"), 20);
    Asset c = addAsset(QStringLiteral("c"), 1);
    addAsset(QStringLiteral("d"), 40);
    // `c` is filed, made a favourite and recent before it is trashed, so it would inflate three
    // other counts if the trash flag were overlooked.
    manager->addAssetsToFolder({a.id, b.id, c.id}, folder);
    manager->addTagToAssets({a.id}, tag.id);
    manager->toggleFavorite(b.id);
    manager->toggleFavorite(c.id);
    manager->moveAssetsToTrash({c.id});

    const QDateTime cutoff = SidebarItemRules::recentCutoff(clock.now());
    const SidebarCounts counts = SidebarCounts::of(manager->assets.get(), cutoff);
    const QList<SidebarItem> items = {SidebarItem::all(),           SidebarItem::of(Kind::favorites),
                                      SidebarItem::of(Kind::recent), SidebarItem::of(Kind::untagged),
                                      SidebarItem::of(Kind::trash),  SidebarItem::folder(folder),
                                      SidebarItem::tag(tag.id),      SidebarItem::folder(Uuid::create())};
    // In the order of `items`: all is a, b, d; favourites b; recent a, at 2 days; untagged b and
    // d; trash c; the folder a and b; the tag a. The last is a folder id nobody uses, which must
    // count as 0.
    const QList<int> expected = {3, 1, 1, 2, 1, 2, 1, 0};
    for (qsizetype i = 0; i < items.size(); ++i) {
        int scanned = 0;
        for (const Asset &asset : manager->assets.get())
            scanned += SidebarItemRules::contains(items[i], asset, cutoff) ? 1 : 0;
        EXPECT_EQ(counts.count(items[i]), expected[i]) << i;
        EXPECT_EQ(counts.count(items[i]), scanned) << i;
    }
}

TEST_F(SidebarTest, the_tree_lists_the_fixed_rows_then_every_folder_flat_in_library_order) {
    SidebarDataSource dataSource(services());
    dataSource.reloadTree();
    using Type = SidebarNode::Type;
    const QList<Type> fixed = {Type::librarySwitcher, Type::spacer, Type::item, Type::item, Type::item,
                               Type::item,            Type::item,   Type::divider, Type::section};
    // Stops the test on a wrong size, because the loop below indexes the nodes by position.
    ASSERT_EQ(dataSource.rootNodes().size(), 9);
    for (qsizetype row = 0; row < fixed.size(); ++row)
        EXPECT_EQ(dataSource.rootNodes()[row].type, fixed[row]) << row;
    EXPECT_EQ(dataSource.rootNodes()[6].item, SidebarItem::of(Kind::trash));

    const Uuid first = addFolder(QStringLiteral("Logos"));
    const Uuid second = addFolder(QStringLiteral("Icons"));
    const Uuid third = addFolder(QStringLiteral("Nested"));
    dataSource.reloadTree();
    ASSERT_EQ(dataSource.rootNodes().size(), 12);
    // Folders start right after the nine fixed rows 0 to 8, so the first is row 9 and three of
    // them make 12 rows.
    EXPECT_EQ(dataSource.rowForItem(SidebarItem::folder(first)), 9);
    EXPECT_EQ(dataSource.rowForItem(SidebarItem::folder(second)), 10);
    EXPECT_EQ(dataSource.rowForItem(SidebarItem::folder(third)), 11);
    EXPECT_EQ(dataSource.rootNodes()[11].height(), 35);
    // A folder's id looked up as a tag finds nothing, and neither does an unknown folder; both
    // give an empty optional, not a row number.
    EXPECT_FALSE(dataSource.rowForItem(SidebarItem::tag(first)));
    EXPECT_FALSE(dataSource.rowForItem(SidebarItem::folder(Uuid::create())));
}

TEST_F(SidebarTest, counts_are_hidden_at_zero_and_when_switched_off) {
    addAsset(QStringLiteral("a"));
    SidebarDataSource dataSource(services());
    dataSource.reloadTree();
    EXPECT_EQ(dataSource.visibleCount(SidebarItem::all()), 1);
    // The trash is empty, and a count of zero comes back as no value, so the row shows no "0".
    EXPECT_FALSE(dataSource.visibleCount(SidebarItem::of(Kind::trash)));
    // The tree is not reloaded by the test after this, yet the next query must already follow the
    // setting.
    settings->showSidebarCounts.set(false);
    EXPECT_FALSE(dataSource.visibleCount(SidebarItem::all()));
}

} // namespace
} // namespace tarvel::test
