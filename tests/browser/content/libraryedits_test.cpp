// Edits made while the content view (with its grid) and the sidebar show the library, as in the main
// window. The views keep no copy of the library manager's list, so an edit changes the manager's list in
// place: a kept copy would make every edit copy every asset first (most of a second at 100,000 assets).
#include "browser/content/assetfiltering.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/gridfixture.h"
#include "browser/preview/previewcontentview.h"
#include "browser/sidebar/sidebarservices.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "library/searchindex.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QTest>

#include <algorithm>
#include <functional>

namespace tarvel::test {
namespace {

class LibraryEditsWithViewsTest : public GridTest {
protected:
    void SetUp() override {
        // The views observe the default centre, as in the application.
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue,
                                               LibraryServices{}, &NotificationCenter::defaultCenter()));
        loader = std::make_unique<ThumbnailLoader>(cache);
    }

    void TearDown() override {
        content.reset();
        sidebar.reset();
        GridTest::TearDown();
    }

    void openViews() {
        content = std::make_unique<ContentViewController>(*manager, clock, defaults, services());
        content->resize(720, 480);
        content->show();
        sidebar = std::make_unique<SidebarViewController>(
            SidebarServices{*manager, settings, clock, sounds, prompts, nullptr, {}, {}});
        sidebar->resize(240, 480);
        sidebar->show();
        settleViews();
    }

    // Lets the change notification, the ranking and the reload they request, and the database writes run
    // out.
    void settleViews() {
        clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
        ASSERT_TRUE(waitUntil([this] { return !content->isSemanticSearchRunning(); }));
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([this] { return !content->reloadPipeline().isBusy(); }));
        // The manager's search index, updated after the pause, holds the list while it is made.
        const QFuture<std::shared_ptr<const SearchIndex>> index = manager->searchIndex();
        ASSERT_TRUE(waitUntil([&index] { return index.isFinished(); }));
        settle();
    }

    // Where the manager's list keeps its assets (all in its one chunk): an edit that had to copy the chunk,
    // held by a copy of the list, moves them.
    const Asset *listStorage() const { return manager->assets.get().chunk(0).data(); }

    UserDefaults defaults{root.filePath(QStringLiteral("defaults.ini"))};
    AppSettings settings{defaults};
    std::unique_ptr<ContentViewController> content;
    std::unique_ptr<SidebarViewController> sidebar;
};

// What the content view shows while the edits are made.
struct ViewState {
    const char *label;
    std::function<void(ContentViewController &, LibraryManager &)> show;
};

TEST_F(LibraryEditsWithViewsTest, edits_change_the_managers_list_in_place_whatever_the_views_show) {
    const Asset login = addAsset(QStringLiteral("Login screen"), QSize(200, 120));
    addAsset(QStringLiteral("Catalog"), QSize(200, 120));
    addAsset(QStringLiteral("Profile screen"), QSize(120, 200));
    const Uuid tagID = manager->createTag(QStringLiteral("Checkout"), TagColor::blue).id;
    openViews();

    const ViewState states[] = {
        {"everything, unfiltered",
         [](ContentViewController &, LibraryManager &) {
         }},
        {"a search, with its text index",
         [](ContentViewController &view, LibraryManager &) {
             view.setSearchText(QStringLiteral("screen"));
         }},
        {"a collection of its own",
         [](ContentViewController &view, LibraryManager &) {
             view.showSidebarItem(SidebarItem::of(SidebarItem::Kind::untagged));
         }},
        {"the library's list already newest first",
         [](ContentViewController &view, LibraryManager &library) {
             view.setSearchText(QString());
             view.showSidebarItem(SidebarItem::all());
             library.assets.mutate([](AssetList &list) {
                 for (qsizetype position = 0; position < list.size(); ++position)
                     list[position].dateAdded = list[position].dateAdded.addDays(-position);
             });
             library.notifyAssetsDidChange(false);
         }},
    };
    for (const ViewState &state : states) {
        SCOPED_TRACE(state.label);
        state.show(*content, *manager);
        settleViews();

        const bool wasFavorite = asset(login.id).isFavorite;
        const Asset *storage = listStorage();
        content->gridView().contentView().toggleFavorite({login.id});
        EXPECT_EQ(listStorage(), storage) << "favourite toggle";
        EXPECT_NE(asset(login.id).isFavorite, wasFavorite);
        settleViews();

        const QString newName = asset(login.id).name + QStringLiteral(" 2");
        storage = listStorage();
        manager->renameAsset(asset(login.id), newName);
        EXPECT_EQ(listStorage(), storage) << "rename";
        EXPECT_EQ(asset(login.id).name, newName);
        settleViews();

        storage = listStorage();
        content->gridView().contentView().toggleTag({login.id}, tagID);
        EXPECT_EQ(listStorage(), storage) << "tag add";
        EXPECT_TRUE(asset(login.id).tagIDs.contains(tagID));
        settleViews();
        content->gridView().contentView().toggleTag({login.id}, tagID); // off again for the next state
        settleViews();
    }
    EXPECT_EQ(content->filteredAssetIDs().size(), 3) << "the views still show every asset";
}

// The grid reads its assets from the library's list at the places they had there, checked by their ids:
// a deletion moves every asset after it, and until the pass without the deleted asset arrives, the grid
// and a preview opened from it still show each asset by its own id.
TEST_F(LibraryEditsWithViewsTest, after_a_deletion_the_grid_shows_each_asset_by_its_id_until_the_new_list_arrives) {
    const Asset first = addAsset(QStringLiteral("First"), QSize(200, 120));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(120, 200));
    addAsset(QStringLiteral("Third"), QSize(200, 200));
    openViews();
    QList<Uuid> remaining = content->filteredAssetIDs();
    ASSERT_EQ(remaining.size(), 3);
    remaining.removeOne(first.id);

    AssetGridView &grid = content->gridView();
    grid.contentView().deletePermanently({first.id}); // confirmed by the recording prompts
    QList<Uuid> shownIDs;
    for (const Asset &asset : grid.assets()) {
        shownIDs.append(asset.id);
        EXPECT_EQ(asset.name, asset.id == second.id ? QStringLiteral("Second") : QStringLiteral("Third"));
    }
    EXPECT_EQ(shownIDs, remaining) << "the deleted asset is gone and no other is read in its place";

    grid.setSelection({second.id});
    QTest::keyClick(&grid.contentView(), Qt::Key_Return);
    ASSERT_TRUE(content->isPreviewMode());
    ASSERT_TRUE(content->previewContentView()->currentAsset());
    EXPECT_EQ(content->previewContentView()->currentAsset()->id, second.id);
    EXPECT_EQ(content->previewContentView()->currentAsset()->name, QStringLiteral("Second"));
    content->exitPreviewMode();

    settleViews();
    EXPECT_EQ(content->filteredAssetIDs(), remaining);
    EXPECT_EQ(grid.shownAssets().size(), 2);
}

// The lists a reload pass hands back and keeps are its own, also when the library's list is shown whole
// in its own order: the grid and the next pass keep them.
TEST(ContentReloadPass, hands_on_and_keeps_no_list_shared_with_the_library) {
    const QDateTime now(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    QList<Asset> library;
    for (const QString name : {"Profile screen", "Settings", "Login screen"}) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = name;
        asset.dateAdded = now.addDays(-library.size()); // newest first: display order already
        library.append(asset);
    }
    AssetReloadSnapshot snapshot;
    snapshot.hasOpenLibrary = true;
    snapshot.now = now;
    snapshot.libraryAssets = library;
    snapshot.libraryRevision = 1;
    snapshot.assets = library;
    snapshot.searchIndex = QtFuture::makeReadyFuture(std::make_shared<const SearchIndex>(library));

    const assetfiltering::FilteredAssets shown = assetfiltering::filterReloadSnapshot(snapshot, {});
    EXPECT_EQ(shown.assets, library);
    snapshot.currentSearchText = QStringLiteral("screen");
    const assetfiltering::FilteredAssets searched =
        assetfiltering::filterReloadSnapshot(snapshot, shown.cache);
    EXPECT_EQ(searched.assets.size(), 2);

    snapshot = {};
    EXPECT_TRUE(library.isDetached()) << "a list handed back or kept shares the library's list";
}

} // namespace
} // namespace tarvel::test
