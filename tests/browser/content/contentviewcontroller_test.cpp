#include "browser/content/contentviewcontroller.h"

#include "browser/grid/gridfixture.h"
#include "library/librarybuildthreads.h"
#include "platform/userdefaults.h"
#include "support/heldthreadpool.h"

#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class ContentViewControllerTest : public GridTest {
protected:
    std::unique_ptr<ContentViewController> makeController() {
        auto controller = std::make_unique<ContentViewController>(*manager, clock, defaults, services());
        controller->resize(720, 480);
        controller->show();
        return controller;
    }

    UserDefaults defaults{root.filePath("defaults.ini")};

    // Lets a ranking arrive, the quiet period pass and the filtering pass finish.
    void reload(ContentViewController &controller) {
        ASSERT_TRUE(waitUntil([&controller] { return !controller.isSemanticSearchRunning(); }));
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([&controller] { return !controller.reloadPipeline().isBusy(); }));
    }
};

TEST_F(ContentViewControllerTest, search_narrows_the_grid_and_an_empty_result_offers_clear_search) {
    const Asset login = addAsset("Login screen", QSize(200, 120));
    const Asset catalog = addAsset("Catalog", QSize(200, 120));
    auto controller = makeController();
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), (QList<Uuid>{catalog.id, login.id}));

    controller->setSearchText("log");
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), QList<Uuid>{login.id});

    controller->setSearchText("qx"); // too short for a ranking
    reload(*controller);
    EXPECT_TRUE(controller->filteredAssetIDs().isEmpty());
    EXPECT_EQ(controller->gridView().emptyStateMode, AssetGridView::EmptyStateMode::noResults);
    EXPECT_EQ(controller->gridView().emptyStateActionTitle, std::optional<QString>("Clear search"));

    controller->gridView().emptyStateActionHandler();
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs().size(), 2);
    controller->grab().save(QDir::temp().filePath("tarvel-contentview.png"));
}

TEST_F(ContentViewControllerTest, a_filter_that_leaves_nothing_offers_clear_filters_and_keeps_the_search) {
    addAsset("Login screen", QSize(200, 120));
    auto controller = makeController();
    controller->setSearchText("login");
    SearchFilter favourites;
    favourites.showFavoritesOnly = true;
    controller->setFilter(favourites);
    reload(*controller);
    EXPECT_EQ(controller->gridView().emptyStateMode, AssetGridView::EmptyStateMode::noResults);

    controller->setSearchText("");
    reload(*controller);
    EXPECT_EQ(controller->gridView().emptyStateMode, AssetGridView::EmptyStateMode::noMatchingAssets);
    EXPECT_EQ(controller->gridView().emptyStateActionTitle, std::optional<QString>("Clear filters"));
}

TEST_F(ContentViewControllerTest, a_semantic_query_shows_the_text_match_until_its_ranking_arrives) {
    const Asset checkout = addAsset("Checkout flow", QSize(200, 120));
    addAsset("Profile", QSize(200, 120));
    auto controller = makeController();
    controller->setSearchText("checkout flow");
    EXPECT_TRUE(controller->isSemanticQuery());
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), QList<Uuid>{checkout.id});

    controller->setSearchText("hero.png"); // a file name: no ranking, the old one is dropped
    EXPECT_FALSE(controller->isSemanticQuery());
    EXPECT_TRUE(controller->semanticSearchResultIDs().isEmpty());
}

// A search typed while the library's search index is still being made, as right after an open, shows the
// word-start matches, newest first, without waiting for the index; the ranking follows once it is made.
TEST_F(ContentViewControllerTest, a_search_typed_before_the_index_is_made_shows_the_text_match_then_the_ranking) {
    const Asset named = addAsset("Zebra stripes", QSize(200, 120)); // the name: ranked first
    clock.advance(1min);
    const Asset noted = addAsset("Poster", QSize(200, 120)); // the notes: ranked last
    manager->editAssetInPlace(noted.id, [](Asset &asset) { asset.notes = QStringLiteral("Zebra stripes board"); });
    clock.advance(1min);
    const Asset summarised = addAsset("Road", QSize(200, 120)); // the summary, which the text match does not read
    manager->editAssetInPlace(summarised.id,
                              [](Asset &asset) { asset.aiSummary = QStringLiteral("Zebra stripes on a road"); });
    auto controller = makeController();
    reload(*controller);

    HeldThreadPool builds(searchIndexBuilds());
    addAsset("Profile", QSize(200, 120)); // the list changed: its index waits for its turn
    controller->setSearchText("zebra stripes");
    ASSERT_TRUE(controller->isSemanticQuery());
    clock.advance(ContentReloadPipeline::quietPeriod);
    EXPECT_TRUE(waitUntil([&] { return controller->filteredAssetIDs() == QList<Uuid>{noted.id, named.id}; }));
    // Shown while the index still waits for its turn. A pass that waited for it would not hang but make it
    // itself: Qt runs a task still queued in the thread that asks for its result.
    EXPECT_FALSE(manager->searchIndex().isFinished()) << "the text match waits for the index";
    EXPECT_TRUE(controller->semanticSearchResultIDs().isEmpty());

    builds.release();
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), (QList<Uuid>{named.id, summarised.id, noted.id}));
}

TEST_F(ContentViewControllerTest, the_thumbnail_size_is_stored_clamped_and_zoomed_from_the_keyboard) {
    const struct {
        double stored;
        double shown;
    } cases[]{{0, 150}, {40, 80}, {500, 300}, {200, 200}};
    for (const auto &c : cases) {
        defaults.set("thumbnailSize", c.stored);
        auto controller = makeController();
        EXPECT_EQ(controller->thumbnailSize(), c.shown) << c.stored;
    }

    defaults.set("thumbnailSize", 290.0);
    auto controller = makeController();
    QTest::keyClick(controller.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(controller->thumbnailSize(), 300);
    QTest::keyClick(controller.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(controller->thumbnailSize(), 280);
    EXPECT_EQ(defaults.number("thumbnailSize"), 280);
    QTest::keyClick(controller.get(), Qt::Key_Minus);
    EXPECT_EQ(controller->thumbnailSize(), 280);
}

TEST_F(ContentViewControllerTest, trashed_assets_are_listed_by_the_trash_alone_whatever_else_they_belong_to) {
    manager->createFolder("Moodboard");
    const Uuid folder = manager->folders.get().last().id;
    const Uuid tag = manager->createTag("Dark", TagColor::blue).id;
    // One asset of each pair is a favourite, in the folder and tagged; the other is in none of them.
    const Asset keptFiled = addAsset("Kept filed", QSize(200, 120));
    const Asset trashedFiled = addAsset("Trashed filed", QSize(200, 120));
    const Asset keptPlain = addAsset("Kept plain", QSize(200, 120));
    const Asset trashedPlain = addAsset("Trashed plain", QSize(200, 120));
    for (const Uuid &id : {keptFiled.id, trashedFiled.id})
        manager->toggleFavorite(id);
    manager->addAssetsToFolder({keptFiled.id, trashedFiled.id}, folder);
    manager->addTagToAssets({keptFiled.id, trashedFiled.id}, tag);
    manager->moveAssetsToTrash({trashedFiled.id, trashedPlain.id});
    settle();

    const struct {
        const char *label;
        SidebarItem item;
        QSet<Uuid> listed;
    } cases[]{
        {"all", SidebarItem::all(), {keptFiled.id, keptPlain.id}},
        {"recent", SidebarItem::of(SidebarItem::Kind::recent), {keptFiled.id, keptPlain.id}},
        {"favourites", SidebarItem::of(SidebarItem::Kind::favorites), {keptFiled.id}},
        {"untagged", SidebarItem::of(SidebarItem::Kind::untagged), {keptPlain.id}},
        {"folder", SidebarItem::folder(folder), {keptFiled.id}},
        {"tag", SidebarItem::tag(tag), {keptFiled.id}},
        {"trash", SidebarItem::of(SidebarItem::Kind::trash), {trashedFiled.id, trashedPlain.id}},
    };
    auto controller = makeController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        controller->showSidebarItem(c.item);
        reload(*controller);
        const QList<Uuid> &shown = controller->filteredAssetIDs();
        EXPECT_EQ(QSet<Uuid>(shown.cbegin(), shown.cend()), c.listed);
    }
}

} // namespace
} // namespace tarvel::test
