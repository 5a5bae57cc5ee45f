// Assets imported while the content view and the sidebar show a large list join what they show in place;
// what they show then must be what a view opened afresh over the same library shows.
#include "browser/content/contentviewcontroller.h"
#include "browser/content/graphkeywordindex.h"
#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/gridfixture.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaritemrules.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "library/assetimportworker.h"
#include "library/importservices.h"
#include "platform/blockingwait.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"

#include <QImage>

#include <functional>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

struct AppendCase {
    const char *name;
    // The dates the assets there before were added, in days from the first import.
    QList<int> existingDays;
    // What the views show: collection, search, filter.
    std::function<void(ContentViewController &)> show;
    // The images imported one after another, by name; each a day later than the one before.
    QStringList imported = {QStringLiteral("Capture")};
    // After the imports, the first asset goes to the trash: a change that is not an append.
    bool trashAfter = false;
    // Then edits through the library manager, given the imported assets' ids; the views take each in
    // before the next, and the imports before the first when `settleBeforeEdits`. Not every edit announces
    // a change of the list: the reload that a later change asks for takes it in.
    QList<std::function<void(LibraryManager &, const QList<Uuid> &imported)>> edits = {};
    bool settleBeforeEdits = false;
};

using Edit = std::function<void(LibraryManager &, const QList<Uuid> &)>;

// The text analysis of the newest import saved, as the capture's analysis saves it.
void analyseNewest(LibraryManager &manager, const QList<Uuid> &imported) {
    blockingWait(
        manager.saveAIData(imported.last(), QStringLiteral("button, form"), QStringLiteral("Pay now")));
}

// The favourite of the asset at `position` in the library's list turned over.
Edit favouriteAt(int position) {
    return [position](LibraryManager &manager, const QList<Uuid> &) {
        manager.toggleFavorite(manager.assets.get().at(position).id);
    };
}

class AppendedAssetsTest : public GridTest {
protected:
    void SetUp() override {
        // The views hear the manager's notifications, as in the application.
        ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, {},
                                               &NotificationCenter::defaultCenter()));
        loader = std::make_unique<ThumbnailLoader>(cache);
        manager->setImportServices(ImportServices{&worker});
    }

    std::unique_ptr<ContentViewController> makeController(const AppendCase &test) {
        auto controller = std::make_unique<ContentViewController>(*manager, clock, defaults, services());
        controller->resize(720, 480);
        controller->show();
        if (test.show)
            test.show(*controller);
        settleView(*controller);
        return controller;
    }

    // Lets a pending change notification be posted, a ranking arrive, the quiet period pass and the
    // filtering passes finish, until none is asked for.
    void settleView(ContentViewController &controller) {
        const ContentReloadPipeline &pipeline = controller.reloadPipeline();
        do {
            ASSERT_TRUE(waitUntil([&controller] { return !controller.isSemanticSearchRunning(); }));
            clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
            clock.advance(ContentReloadPipeline::quietPeriod);
            ASSERT_TRUE(waitUntil([&] { return !pipeline.isBusy() || pipeline.isWaitingForQuiet(); }));
        } while (pipeline.isBusy() || controller.isSemanticSearchRunning());
    }

    // Existing assets added on the given days (from now), with names that a search may find.
    void addExisting(const QList<int> &days) {
        static const QStringList names = {"Login screen", "Catalog", "Checkout", "Profile", "Settings"};
        for (int index = 0; index < days.size(); ++index) {
            Asset asset = addAsset(names.at(index % names.size()) + QString::number(index),
                                   QSize(120 + 40 * (index % 7), 100 + 30 * (index % 5)));
            asset.dateAdded = clock.now().addDays(days.at(index));
            asset.isFavorite = index % 3 == 0;
            manager->updateAsset(asset);
        }
    }

    Asset importImage(const QString &name, const ImportOptions &options = {}) {
        const QString path = root.filePath(QStringLiteral("imports/%1.png").arg(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(300, 160 + 20 * name.size(), QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        EXPECT_TRUE(image.save(path));
        const Result<Asset> imported =
            blockingWait(manager->importAsset(QUrl::fromLocalFile(path), options, true), std::chrono::seconds(30));
        EXPECT_TRUE(imported) << imported.error().toStdString();
        return imported ? *imported : Asset();
    }

    static QList<Uuid> idsOf(const QList<Asset> &assets) {
        QList<Uuid> ids;
        for (const Asset &asset : assets)
            ids.append(asset.id);
        return ids;
    }

    static void expectSameGrid(ContentViewController &updated, ContentViewController &fresh) {
        EXPECT_EQ(updated.filteredAssetIDs(), fresh.filteredAssetIDs());
        EXPECT_EQ(idsOf(updated.gridView().assets()), idsOf(fresh.gridView().assets()));
        EXPECT_EQ(updated.gridView().assets(), fresh.gridView().assets()) << "the assets as they are now";
        EXPECT_EQ(updated.filteredAssetIDs(), idsOf(updated.gridView().assets()));
        EXPECT_EQ(updated.gridView().layout().items(), fresh.gridView().layout().items());
        EXPECT_EQ(updated.gridView().layout().contentHeight(), fresh.gridView().layout().contentHeight());
        EXPECT_EQ(updated.gridView().emptyStateMode, fresh.gridView().emptyStateMode);
        for (const Asset &asset : fresh.gridView().assets())
            EXPECT_EQ(updated.gridView().indexOf(asset.id), fresh.gridView().indexOf(asset.id));
    }

    static void expectSameCounts(const SidebarCounts &updated, const SidebarCounts &fresh) {
        EXPECT_EQ(updated.all, fresh.all);
        EXPECT_EQ(updated.favorites, fresh.favorites);
        EXPECT_EQ(updated.recent, fresh.recent);
        EXPECT_EQ(updated.untagged, fresh.untagged);
        EXPECT_EQ(updated.trash, fresh.trash);
        EXPECT_EQ(updated.folders, fresh.folders);
        EXPECT_EQ(updated.tags, fresh.tags);
    }

    UserDefaults defaults{root.filePath("defaults.ini")};
    AppSettings settings{defaults};
    AssetImportWorker worker{settings, clock};
};

TEST_F(AppendedAssetsTest, imported_assets_join_the_shown_grid_and_counts_as_a_fresh_view_shows_them) {
    const auto search = [](const char *text) {
        return [text](ContentViewController &controller) { controller.setSearchText(QString::fromUtf8(text)); };
    };
    const auto showing = [](SidebarItem::Kind kind) {
        return [kind](ContentViewController &controller) { controller.showSidebarItem(SidebarItem::of(kind)); };
    };
    const auto favouritesOnly = [](ContentViewController &controller) {
        SearchFilter favourites;
        favourites.showFavoritesOnly = true;
        controller.setFilter(favourites);
    };
    const QList<int> spread = {-30, -20, -12, -5, -3, -2, -1, 0, 5, 9, 14, 20, 26, 31};
    const QList<AppendCase> cases = {
        {"newest: at the start of the order", {-9, -8, -7, -6, -5, -4, -3, -2, -1, -1, -2, -3}, nullptr},
        {"oldest: at the end of the order", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, nullptr},
        {"in the middle of the order", spread, nullptr},
        {"at the same moment as others", {1, 1, 1, 1, 0, 2, 1, 1}, nullptr},
        {"a filter that excludes it", spread, favouritesOnly},
        {"a search it matches", spread, search("lo"), {QStringLiteral("Login flow")}},
        {"a search it does not match", spread, search("lo"), {QStringLiteral("Dashboard")}},
        {"a semantic search, ranked", spread, search("login"), {QStringLiteral("Login flow")}},
        {"a collection it joins", spread, showing(SidebarItem::Kind::untagged)},
        {"a collection it stays out of", spread, showing(SidebarItem::Kind::trash)},
        {"\"Recent\", which moves with the clock", spread, showing(SidebarItem::Kind::recent)},
        {"several imports before one reload",
         spread,
         nullptr,
         {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}},
        {"into an empty library", {}, nullptr},
        {"a removal after the import", spread, nullptr, {QStringLiteral("Capture")}, true},
        {"the import's analysis saved before the views take it in",
         spread,
         nullptr,
         {QStringLiteral("Capture")},
         false,
         {analyseNewest}},
        {"the import's analysis saved after the views took it in",
         spread,
         nullptr,
         {QStringLiteral("Capture")},
         false,
         {analyseNewest},
         true},
        {"the import's analysis making it match the search",
         spread,
         search("pay"),
         {QStringLiteral("Capture")},
         false,
         {analyseNewest},
         true},
        {"an edit that makes a shown asset stop passing the filter",
         spread,
         favouritesOnly,
         {QStringLiteral("Capture")},
         false,
         {favouriteAt(3), favouriteAt(4)},
         true},
        {"the trash, where an edit renews the date it is ordered by",
         spread,
         showing(SidebarItem::Kind::trash),
         {QStringLiteral("Capture")},
         false,
         {[](LibraryManager &manager, const QList<Uuid> &) {
              manager.moveAssetsToTrash({manager.assets.get().at(2).id, manager.assets.get().at(5).id});
          },
          favouriteAt(2)},
         true},
        {"an edit that moves an asset beside others of its date",
         {1, 1, 1, 1, 0, 2, 1, 1},
         nullptr,
         {QStringLiteral("Capture")},
         false,
         {[](LibraryManager &manager, const QList<Uuid> &) {
             Asset asset = manager.assets.get().at(4);
             asset.dateAdded = manager.assets.get().at(0).dateAdded;
             manager.updateAsset(asset);
         }},
         true},
    };
    for (const AppendCase &test : cases) {
        SCOPED_TRACE(test.name);
        for (const Asset &asset : manager->assets.get())
            manager->deleteAssetPermanently(asset.id);
        settle();
        addExisting(test.existingDays);
        auto updated = makeController(test);
        SidebarViewController sidebar(SidebarServices{*manager, settings, clock, sounds, prompts, nullptr, {}, {}});
        sidebar.show();
        ASSERT_TRUE(waitUntil([&sidebar] { return sidebar.dataSource().rootNodes().size() > 0; }));

        QList<Uuid> imported;
        for (const QString &name : test.imported) {
            clock.advance(24h);
            imported.append(importImage(name).id);
        }
        if (test.trashAfter)
            manager->moveAssetsToTrash({manager->assets.get().first().id});
        for (qsizetype step = 0; step < test.edits.size(); ++step) {
            if (step > 0 || test.settleBeforeEdits) {
                ASSERT_NO_FATAL_FAILURE(settleView(*updated));
            }
            test.edits.at(step)(*manager, imported);
            updated->requestReload();
        }
        ASSERT_NO_FATAL_FAILURE(settleView(*updated));

        auto fresh = makeController(test);
        ASSERT_NO_FATAL_FAILURE(expectSameGrid(*updated, *fresh));
        // The search index of the grown list, made from the earlier one, finds what a fresh one finds.
        for (ContentViewController *controller : {updated.get(), fresh.get()}) {
            controller->setSearchText(QStringLiteral("lo"));
            ASSERT_NO_FATAL_FAILURE(settleView(*controller));
        }
        ASSERT_NO_FATAL_FAILURE(expectSameGrid(*updated, *fresh));
        expectSameCounts(sidebar.dataSource().counts(),
                         SidebarCounts::of(manager->assets.get(), SidebarItemRules::recentCutoff(clock.now())));
    }
}

// A capture's analysis is saved moments after its import, before or after the grid took the import in: the
// grid takes in the edited asset alone, as it takes in an import, without filtering and ordering the whole
// library again.
TEST_F(AppendedAssetsTest,
       an_edit_of_an_imported_asset_joins_the_grid_without_a_pass_over_the_whole_library) {
    addExisting({-30, -20, -12, -5, -3, -2, -1, 0, 5, 9, 14, 20, 26, 31});
    auto controller = makeController({});
    auto fresh = [this] {
        return makeController({});
    };
    const ContentReloadPipeline &pipeline = controller->reloadPipeline();
    const quint64 wholePasses = pipeline.wholeListPassCount();

    clock.advance(24h);
    const Uuid first = importImage(QStringLiteral("First")).id;
    analyseNewest(*manager, {first});
    ASSERT_NO_FATAL_FAILURE(settleView(*controller));
    EXPECT_EQ(pipeline.wholeListPassCount(), wholePasses)
        << "an analysis saved before the grid took the import in";
    ASSERT_NO_FATAL_FAILURE(expectSameGrid(*controller, *fresh()));

    clock.advance(24h);
    const Uuid second = importImage(QStringLiteral("Second")).id;
    ASSERT_NO_FATAL_FAILURE(settleView(*controller));
    analyseNewest(*manager, {second});
    manager->toggleFavorite(first);
    controller->requestReload(); // as the next change of the list asks for
    ASSERT_NO_FATAL_FAILURE(settleView(*controller));
    EXPECT_EQ(pipeline.wholeListPassCount(), wholePasses) << "edits after the grid took the imports in";
    ASSERT_NO_FATAL_FAILURE(expectSameGrid(*controller, *fresh()));
}

// A capture's tags reach the similarity graph through the keyword index kept from before the import,
// extended by the new assets: it answers as one built over the whole grown list.
TEST_F(AppendedAssetsTest, imported_assets_join_the_graphs_keyword_index_and_the_graph_finds_them_by_their_tags) {
    const Tag tag = manager->createTag(QStringLiteral("Checkout"), TagColor::gray);
    addExisting({0, -1, -2, -3});
    Asset centre = manager->assets.get().first();
    centre.tagIDs = {tag.id};
    manager->updateAsset(centre);
    auto controller = makeController({});
    SimilarityGraphMode &graph = controller->similarityGraph();
    graph.setServices({{}, [] { return true; }});
    const GraphKeywordIndexCache &cache = graph.keywordIndex();
    clock.advance(GraphKeywordIndexCache::quietPeriod);
    ASSERT_TRUE(waitUntil([&cache] { return cache.hasCurrentIndex(); }));

    ImportOptions tagged;
    tagged.tagIDs = {tag.id};
    const QList<Uuid> imported{importImage(QStringLiteral("First"), tagged).id,
                               importImage(QStringLiteral("Second"), tagged).id};
    analyseNewest(*manager, imported); // an edit in place of an appended asset: read as it is now
    EXPECT_FALSE(cache.hasCurrentIndex());
    clock.advance(GraphKeywordIndexCache::quietPeriod);
    ASSERT_TRUE(waitUntil([&cache] { return cache.hasCurrentIndex(); }));
    const GraphKeywordIndexCache::Snapshot list = cache.snapshot();
    ASSERT_EQ(list.index->size(), list.assets.size());
    const GraphKeywordIndex whole(list.assets, list.revision);
    EXPECT_EQ(list.index->positionsWithTag(tag.id), whole.positionsWithTag(tag.id));
    EXPECT_EQ(list.index->positionsWithTag(tag.id), (GraphKeywordIndex::Positions{0, 4, 5}));
    EXPECT_EQ(list.index->positionsWithWord(QStringLiteral("button")),
              whole.positionsWithWord(QStringLiteral("button")));
    for (const Asset &asset : list.assets)
        EXPECT_EQ(list.index->positionOf(asset.id), whole.positionOf(asset.id));

    controller->gridView().contentView().openGraphPreview({centre.id});
    ASSERT_TRUE(waitUntil([&graph] { return !graph.graphConnections().isEmpty(); }));
    QList<Uuid> firstConnections;
    for (const GraphConnection &connection : graph.graphConnections().first(2))
        firstConnections.append(connection.asset.id);
    EXPECT_EQ(firstConnections, imported);
}

} // namespace
} // namespace tarvel::test
