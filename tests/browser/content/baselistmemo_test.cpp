/*
 * Checks that a memo spares drawing a collection's list again while the library revision and the
 * sidebar item stay the same. One memo goes through all the calls, so each step also meets what
 * the earlier ones left in it. isSameList asks for a shared list, where plain equality would also
 * accept a fresh copy.
 */
#include "browser/content/assetfiltering.h"

#include "browser/grid/gridfixture.h"

namespace tarvel::test {
namespace {

using BaseListMemoTest = GridTest;

TEST_F(BaseListMemoTest, snapshots_reuse_the_collections_list_until_the_library_or_the_item_changes) {
    addAsset("Login screen", QSize(200, 120));
    addAsset("Catalog", QSize(200, 120));
    const QDateTime now = clock.now();
    const SidebarItem all = SidebarItem::all();
    const SidebarItem favorites = SidebarItem::of(SidebarItem::Kind::favorites);
    assetfiltering::BaseListMemo memo;
    quint64 revision = 1;

    const AssetList first = assetfiltering::baseAssets(*manager, revision, all, now, memo);
    EXPECT_EQ(first, assetfiltering::baseAssets(*manager, all, now));
    EXPECT_TRUE(
        assetfiltering::isSameList(assetfiltering::baseAssets(*manager, revision, all, now, memo), first));
    EXPECT_TRUE(memo.assets.isEmpty()) << "the library's own list is taken again, never kept";
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, revision, favorites, now, memo).isEmpty());

    AssetList changed = manager->assets.get();
    changed[0].isFavorite = true;
    manager->assets.set(changed);
    // The revision is passed in by hand, so it must be raised along with the change; otherwise the
    // empty favorites list drawn before would still count as current.
    ++revision;
    const AssetList favoured = assetfiltering::baseAssets(*manager, revision, favorites, now, memo);
    ASSERT_EQ(favoured.size(), 1);
    EXPECT_TRUE(favoured[0].isFavorite);
    EXPECT_TRUE(assetfiltering::isSameList(
        assetfiltering::baseAssets(*manager, revision, favorites, now, memo), favoured))
        << "a collection of its own is reused";
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, revision, all, now, memo).toList().contains(favoured[0]));

    // "Recent" moves with the clock: drawn afresh every time.
    const SidebarItem recent = SidebarItem::of(SidebarItem::Kind::recent);
    EXPECT_EQ(assetfiltering::baseAssets(*manager, revision, recent, now, memo).size(), 2);
    // Same revision and item, only eight days later: a list kept from the line above would wrongly
    // still hold both assets.
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, revision, recent, now.addDays(8), memo).isEmpty());
}

} // namespace
} // namespace tarvel::test
