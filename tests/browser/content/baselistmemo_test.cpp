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

    const QList<Asset> first = assetfiltering::baseAssets(*manager, all, now, memo);
    EXPECT_EQ(first, assetfiltering::baseAssets(*manager, all, now));
    EXPECT_TRUE(assetfiltering::isSameList(assetfiltering::baseAssets(*manager, all, now, memo), first));
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, favorites, now, memo).isEmpty());

    QList<Asset> changed = manager->assets.get();
    changed[0].isFavorite = true;
    manager->assets.set(changed);
    const QList<Asset> favoured = assetfiltering::baseAssets(*manager, favorites, now, memo);
    ASSERT_EQ(favoured.size(), 1);
    EXPECT_TRUE(favoured[0].isFavorite);
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, all, now, memo).contains(favoured[0]));

    // "Recent" moves with the clock: drawn afresh every time.
    const SidebarItem recent = SidebarItem::of(SidebarItem::Kind::recent);
    EXPECT_EQ(assetfiltering::baseAssets(*manager, recent, now, memo).size(), 2);
    EXPECT_TRUE(assetfiltering::baseAssets(*manager, recent, now.addDays(8), memo).isEmpty());
}

} // namespace
} // namespace tarvel::test
