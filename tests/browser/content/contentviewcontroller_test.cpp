#include "browser/content/contentviewcontroller.h"

#include "browser/grid/gridfixture.h"

#include <QTest>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class ContentViewControllerTest : public GridTest {
protected:
    std::unique_ptr<ContentViewController> makeController() {
        auto controller = std::make_unique<ContentViewController>(*manager, clock, services());
        controller->resize(720, 480);
        controller->show();
        return controller;
    }

    // Lets the quiet period pass and the filtering pass finish.
    void reload(ContentViewController &controller) {
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([&controller] { return !controller.reloadPipeline().isBusy(); }));
    }
};

TEST_F(ContentViewControllerTest, SearchNarrowsTheGridAndAnEmptyResultOffersClearSearch) {
    const Asset login = addAsset("Login screen", QSize(200, 120));
    const Asset catalog = addAsset("Catalog", QSize(200, 120));
    auto controller = makeController();
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), (QList<Uuid>{catalog.id, login.id}));

    controller->setSearchText("log");
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs(), QList<Uuid>{login.id});

    controller->setSearchText("zebra");
    reload(*controller);
    EXPECT_TRUE(controller->filteredAssetIDs().isEmpty());
    EXPECT_EQ(controller->gridView().emptyStateMode, AssetGridView::EmptyStateMode::noResults);
    EXPECT_EQ(controller->gridView().emptyStateActionTitle, std::optional<QString>("Clear search"));

    controller->gridView().emptyStateActionHandler();
    reload(*controller);
    EXPECT_EQ(controller->filteredAssetIDs().size(), 2);
    controller->grab().save(QDir::temp().filePath("tarvel-contentview.png"));
}

TEST_F(ContentViewControllerTest, AFilterThatLeavesNothingOffersClearFiltersAndKeepsTheSearch) {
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

} // namespace
} // namespace tarvel::test
